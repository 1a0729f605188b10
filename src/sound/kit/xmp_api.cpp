#include "sound/kit/xmp_api.hpp"

#include <dlfcn.h>

#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit::xmp {
namespace {

template <typename Fn> bool bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

constexpr const char* kLibrary = "libxmp.so.4";

struct Loaded {
    Api api{};
    std::string why;  // when it could not be loaded
};

Loaded load() {
    Loaded loaded;
    Api& a = loaded.api;
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* why = dlerror();
        loaded.why = std::string("no music: cannot load ") + kLibrary + ": " +
                     (why ? why : "unknown reason");
        return loaded;
    }
    const bool ok = bind(lib, "xmp_test_module_from_memory", a.test_module_from_memory) &&
                    bind(lib, "xmp_create_context", a.create_context) &&
                    bind(lib, "xmp_free_context", a.free_context) &&
                    bind(lib, "xmp_load_module_from_memory", a.load_module_from_memory) &&
                    bind(lib, "xmp_release_module", a.release_module) &&
                    bind(lib, "xmp_get_module_info", a.get_module_info) &&
                    bind(lib, "xmp_start_player", a.start_player) &&
                    bind(lib, "xmp_end_player", a.end_player) &&
                    bind(lib, "xmp_play_buffer", a.play_buffer);
    if (!ok) {
        a = Api{};
        loaded.why = std::string("no music: ") + kLibrary + " lacks a function the kit uses";
    }
    // The library stays loaded for the rest of the run: the audio callback renders in it.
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
