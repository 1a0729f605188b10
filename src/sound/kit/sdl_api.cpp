/*
 * Opens the SDL2 shared library at run time and gathers the functions the kit calls into one
 * table. The first api() call does the loading through load(); later calls hand out the same table
 * or report the same failure, so a failed load is not retried.
 */
#include "sound/kit/sdl_api.hpp"

#include <dlfcn.h>

#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit::sdl {
namespace {

// A missing symbol leaves fn null and returns false, which ends the && chain in load() at that
// name.
template <typename Fn> bool bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

struct Loaded {
    Api api{};
    std::string why;  // when it could not be loaded
};

Loaded load() {
    Loaded loaded;
    Api& a = loaded.api;
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        // dlerror() may return null, which must not be appended to a string.
        const char* why = dlerror();
        loaded.why = std::string("no audio output: cannot load ") + kLibrary + ": " +
                     (why ? why : "unknown reason");
        return loaded;
    }
    const bool ok = bind(lib, "SDL_InitSubSystem", a.InitSubSystem) &&
                    bind(lib, "SDL_QuitSubSystem", a.QuitSubSystem) &&
                    bind(lib, "SDL_OpenAudioDevice", a.OpenAudioDevice) &&
                    bind(lib, "SDL_CloseAudioDevice", a.CloseAudioDevice) &&
                    bind(lib, "SDL_PauseAudioDevice", a.PauseAudioDevice) &&
                    bind(lib, "SDL_LockAudioDevice", a.LockAudioDevice) &&
                    bind(lib, "SDL_UnlockAudioDevice", a.UnlockAudioDevice) &&
                    bind(lib, "SDL_LogSetOutputFunction", a.LogSetOutputFunction) &&
                    bind(lib, "SDL_GetError", a.GetError) &&
                    bind(lib, "SDL_GetCurrentAudioDriver", a.GetCurrentAudioDriver);
    if (!ok) {
        // Wipes a partly bound table: api() tests only InitSubSystem, which is bound first and
        // would pass although a later function is null.
        a = Api{};
        loaded.why = std::string("no audio output: ") + kLibrary + " lacks a function the kit uses";
    }
    // The library stays loaded for the rest of the run: the audio thread lives in it.
    return loaded;
}

}  // namespace

const Api* api(std::string* why) {
    static const Loaded loaded = load();  // once per process, as the library is
    if (loaded.api.InitSubSystem == nullptr) {
        fail(why, loaded.why);
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace soundkit::sdl
