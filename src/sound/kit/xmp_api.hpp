#pragma once
// libxmp's functions, loaded the first time a module is loaded. A reader who answers
// "no" at the prompt never maps libxmp: the start-up is spared its loading and
// relocation, as it is SDL's.
#include <xmp.h>

#include <string>

namespace soundkit::xmp {

struct Api {
    decltype(&::xmp_test_module_from_memory) test_module_from_memory;
    decltype(&::xmp_create_context) create_context;
    decltype(&::xmp_free_context) free_context;
    decltype(&::xmp_load_module_from_memory) load_module_from_memory;
    decltype(&::xmp_release_module) release_module;
    decltype(&::xmp_get_module_info) get_module_info;
    decltype(&::xmp_start_player) start_player;
    decltype(&::xmp_end_player) end_player;
    decltype(&::xmp_play_buffer) play_buffer;
};

// The loaded functions; nullptr, and why, when libxmp is not installed, which means no
// music.
const Api* api(std::string* why = nullptr);

}  // namespace soundkit::xmp
