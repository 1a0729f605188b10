#pragma once
// A shared library the kit opens at run time, only when music is wanted (libxmp, SDL2),
// so that a reader without music never maps it. Once opened it stays for the rest of
// the run: the audio callback renders in it.
#include <string>

#include "sound/kit/failure.hpp"

namespace soundkit {

class Library {
public:
    // Opens `file`; `what` names what is lost without it, for the reason given when it
    // cannot be opened or lacks a function ("no music", "no audio output").
    Library(const char* file, const char* what);

    bool opened() const { return handle_ != nullptr; }
    // Binds `fn` to the library's `symbol`; false (and the reason kept) when it lacks it.
    template <typename Fn> bool bind(const char* symbol, Fn& fn) {
        fn = reinterpret_cast<Fn>(find(symbol));
        return fn != nullptr;
    }
    // Why the library cannot serve: not opened, or a function missing; "" when it can.
    const std::string& why() const { return why_; }

private:
    void* find(const char* symbol);

    void* handle_ = nullptr;
    std::string file_, what_, why_;
};

// The functions of `file`, bound once per process by `bind(lib, api)` (true when all
// were found); null, with the reason in `why`, when the library or a function is
// missing.
template <typename Api, typename Bind>
const Api* loaded_api(const char* file, const char* what, Bind bind, std::string* why) {
    struct Loaded {
        Api api{};
        bool ok = false;
        std::string why;
    };
    static const Loaded loaded = [&] {
        Loaded l;
        Library lib(file, what);
        l.ok = bind(lib, l.api);
        if (!l.ok) l.why = lib.why();
        return l;
    }();
    if (!loaded.ok) {
        fail(why, loaded.why);
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace soundkit
