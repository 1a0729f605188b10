// Audio libraries that would write to the terminal behind the presenter's back.
#include <dlfcn.h>

#include "sound/kit/output.hpp"
#include "sound/kit/sdl_api.hpp"

namespace soundkit {
namespace {

void SDLCALL no_sdl_log(void*, int, SDL_LogPriority, const char*) {}
void no_alsa_error(const char*, int, const char*, int, const char*, ...) {}
void no_jack_message(const char*) {}

// Loads the library (SDL would load the same one when it tries that driver) and hands
// its message hook a function that says nothing.
template <typename Hook, typename Fn> void silence(const char* library, const char* setter, Fn fn) {
    void* lib = dlopen(library, RTLD_LAZY | RTLD_GLOBAL);
    if (lib == nullptr) return;
    if (void* sym = dlsym(lib, setter)) reinterpret_cast<Hook>(sym)(fn);
    // The library stays loaded: the hook must outlive every later use of it.
}

void silence_all() {
    if (const sdl::Api* sdl = sdl::api()) sdl->LogSetOutputFunction(no_sdl_log, nullptr);
    using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    silence<int (*)(AlsaHandler)>("libasound.so.2", "snd_lib_error_set_handler", &no_alsa_error);
    using JackHandler = void (*)(const char*);
    silence<void (*)(JackHandler)>("libjack.so.0", "jack_set_error_function", &no_jack_message);
    silence<void (*)(JackHandler)>("libjack.so.0", "jack_set_info_function", &no_jack_message);
}

}  // namespace

// Once per process: the hooks belong to the libraries, which stay loaded.
void quiet_audio_libraries() {
    [[maybe_unused]] static const bool silenced = (silence_all(), true);
}

}  // namespace soundkit
