#include "sound/kit/sdl_api.hpp"

#include <dlfcn.h>

namespace soundkit::sdl {
namespace {

template <typename Fn>
bool bind(void* lib, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(lib, name));
    return fn != nullptr;
}

Api load() {
    Api a{};
    void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) return a;
    const bool ok = bind(lib, "SDL_InitSubSystem", a.InitSubSystem) &&
                    bind(lib, "SDL_QuitSubSystem", a.QuitSubSystem) &&
                    bind(lib, "SDL_OpenAudioDevice", a.OpenAudioDevice) &&
                    bind(lib, "SDL_CloseAudioDevice", a.CloseAudioDevice) &&
                    bind(lib, "SDL_PauseAudioDevice", a.PauseAudioDevice) &&
                    bind(lib, "SDL_LockAudioDevice", a.LockAudioDevice) &&
                    bind(lib, "SDL_UnlockAudioDevice", a.UnlockAudioDevice) &&
                    bind(lib, "SDL_LogSetOutputFunction", a.LogSetOutputFunction);
    if (!ok) a = Api{};
    // The library stays loaded for the rest of the run: the audio thread lives in it.
    return a;
}

}  // namespace

const Api* api() {
    static const Api loaded = load();
    return loaded.InitSubSystem != nullptr ? &loaded : nullptr;
}

}  // namespace soundkit::sdl
