/*
 * Looks up the SDL2 functions the kit uses by name at run time and gathers their pointers in one
 * table, so calls made through it need no link against SDL.
 */
#include "sound/kit/sdl_api.hpp"

#include <string>

#include "sound/kit/library.hpp"

namespace soundkit::sdl {

const Api* api(std::string* why) {
    return loaded_api<Api>(
        "libSDL2-2.0.so.0", "no audio output",
        [](Library& lib, Api& a) {
            // The chain stops at the first name that fails to bind and yields false, leaving the
            // later fields untouched. A function added to Api needs its own line here too.
            return lib.bind("SDL_InitSubSystem", a.InitSubSystem) &&
                   lib.bind("SDL_QuitSubSystem", a.QuitSubSystem) &&
                   lib.bind("SDL_OpenAudioDevice", a.OpenAudioDevice) &&
                   lib.bind("SDL_CloseAudioDevice", a.CloseAudioDevice) &&
                   lib.bind("SDL_PauseAudioDevice", a.PauseAudioDevice) &&
                   lib.bind("SDL_LockAudioDevice", a.LockAudioDevice) &&
                   lib.bind("SDL_UnlockAudioDevice", a.UnlockAudioDevice) &&
                   lib.bind("SDL_LogSetOutputFunction", a.LogSetOutputFunction) &&
                   lib.bind("SDL_GetError", a.GetError) &&
                   lib.bind("SDL_GetCurrentAudioDriver", a.GetCurrentAudioDriver);
        },
        why);
}

}  // namespace soundkit::sdl
