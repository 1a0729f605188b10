#include "sound/kit/sdl_api.hpp"

#include <dlfcn.h>

#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit::sdl {
namespace {

template <typename Fn> bool bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

constexpr const char* kLibrary = "libSDL2-2.0.so.0";

Api load() {
    Api a{};
    void* lib = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        const char* why = dlerror();
        note_failure(std::string("no audio output: cannot load ") + kLibrary + ": " +
                     (why ? why : "unknown reason"));
        return a;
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
        a = Api{};
        note_failure(std::string("no audio output: ") + kLibrary +
                     " lacks a function the kit uses");
    }
    // The library stays loaded for the rest of the run: the audio thread lives in it.
    return a;
}

}  // namespace

const Api* api() {
    static const Api loaded = load();
    if (loaded.InitSubSystem == nullptr) {
        static const std::string why = last_failure();  // noted once, by the first load
        note_failure(why);
        return nullptr;
    }
    return &loaded;
}

}  // namespace soundkit::sdl
