/*
 * Loads a shared library and looks up its functions, keeping the first failure as text for the
 * log.
 */
#include "sound/kit/library.hpp"

#include <dlfcn.h>

namespace soundkit {

Library::Library(const char* file, const char* what) : file_(file), what_(what) {
    // RTLD_NOW makes unresolved symbols fail here, not at some later call.
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        why_ = what_ + ": cannot load " + file_ + ": " + (reason ? reason : "unknown reason");
    }
}

void* Library::find(const char* symbol) {
    void* found = handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
    // After a failed open, why_ already holds the loader's reason, which later lookups must not
    // overwrite.
    if (found == nullptr && why_.empty())
        why_ = what_ + ": " + file_ + " lacks a function the kit uses";
    return found;
}

}  // namespace soundkit
