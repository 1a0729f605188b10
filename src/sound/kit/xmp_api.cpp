/*
 * Binds the libxmp functions that test, load and play a module held in memory into one table of
 * pointers, by name at run time.
 */
#include "sound/kit/xmp_api.hpp"

#include <string>

#include "sound/kit/library.hpp"

namespace soundkit::xmp {

const Api* api(std::string* why) {
    return loaded_api<Api>(
        "libxmp.so.4", "no music",
        [](Library& lib, Api& a) {
            // One missing name fails the whole set: if only xmp_play_buffer is absent, the eight
            // binds before it succeed and the result is still false.
            return lib.bind("xmp_test_module_from_memory", a.test_module_from_memory) &&
                   lib.bind("xmp_create_context", a.create_context) &&
                   lib.bind("xmp_free_context", a.free_context) &&
                   lib.bind("xmp_load_module_from_memory", a.load_module_from_memory) &&
                   lib.bind("xmp_release_module", a.release_module) &&
                   lib.bind("xmp_get_module_info", a.get_module_info) &&
                   lib.bind("xmp_start_player", a.start_player) &&
                   lib.bind("xmp_end_player", a.end_player) &&
                   lib.bind("xmp_play_buffer", a.play_buffer);
        },
        why);
}

}  // namespace soundkit::xmp
