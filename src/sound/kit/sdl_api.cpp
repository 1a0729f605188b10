#include "sound/kit/sdl_api.hpp"

#include <string>

#include "sound/kit/failure.hpp"
#include "sound/kit/library.hpp"

namespace soundkit::sdl {
namespace {

struct Loaded {
    Api api{};
    std::string why;  // when it could not be loaded
};

Loaded load() {
    Loaded loaded;
    Api& a = loaded.api;
    Library lib("libSDL2-2.0.so.0", "no audio output");
    const bool ok = lib.bind("SDL_InitSubSystem", a.InitSubSystem) &&
                    lib.bind("SDL_QuitSubSystem", a.QuitSubSystem) &&
                    lib.bind("SDL_OpenAudioDevice", a.OpenAudioDevice) &&
                    lib.bind("SDL_CloseAudioDevice", a.CloseAudioDevice) &&
                    lib.bind("SDL_PauseAudioDevice", a.PauseAudioDevice) &&
                    lib.bind("SDL_LockAudioDevice", a.LockAudioDevice) &&
                    lib.bind("SDL_UnlockAudioDevice", a.UnlockAudioDevice) &&
                    lib.bind("SDL_LogSetOutputFunction", a.LogSetOutputFunction) &&
                    lib.bind("SDL_GetError", a.GetError) &&
                    lib.bind("SDL_GetCurrentAudioDriver", a.GetCurrentAudioDriver);
    if (!ok) {
        a = Api{};
        loaded.why = lib.why();
    }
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
