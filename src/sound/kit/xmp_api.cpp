#include "sound/kit/xmp_api.hpp"

#include <string>

#include "sound/kit/failure.hpp"
#include "sound/kit/library.hpp"

namespace soundkit::xmp {
namespace {

struct Loaded {
    Api api{};
    std::string why;  // when it could not be loaded
};

Loaded load() {
    Loaded loaded;
    Api& a = loaded.api;
    Library lib("libxmp.so.4", "no music");
    const bool ok = lib.bind("xmp_test_module_from_memory", a.test_module_from_memory) &&
                    lib.bind("xmp_create_context", a.create_context) &&
                    lib.bind("xmp_free_context", a.free_context) &&
                    lib.bind("xmp_load_module_from_memory", a.load_module_from_memory) &&
                    lib.bind("xmp_release_module", a.release_module) &&
                    lib.bind("xmp_get_module_info", a.get_module_info) &&
                    lib.bind("xmp_start_player", a.start_player) &&
                    lib.bind("xmp_end_player", a.end_player) &&
                    lib.bind("xmp_play_buffer", a.play_buffer);
    if (!ok) {
        a = Api{};
        loaded.why = lib.why();
    }
    return loaded;
}

}  // namespace

const Api* api(std::string* why) {
    static const Loaded loaded = load();  // once per process, as the library is
    if (loaded.api.create_context == nullptr) {
        fail(why, loaded.why);
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace soundkit::xmp
