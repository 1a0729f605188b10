#pragma once
// SDL2's audio functions, loaded the first time sound is wanted. A reader who answers
// "no" at the prompt never maps SDL and the dozens of libraries it brings with it.
#include <SDL2/SDL.h>

#include <string>

namespace soundkit::sdl {

struct Api {
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&::SDL_LockAudioDevice) LockAudioDevice;
    decltype(&::SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
};

// The loaded functions; nullptr, and why, when SDL2 is not installed, which means no
// sound card.
const Api* api(std::string* why = nullptr);

}  // namespace soundkit::sdl
