// A shared library opened at run time. For libraries that only some commands or some cycles need:
// linked, they and everything they pull in would be loaded into every process at start-up.
// POSIX only; included by POSIX files only.
#pragma once

#include <dlfcn.h>

namespace ruvelo {

class TSharedLibrary final {
public:
    // Opens the library by its soname (binding every symbol now, so that a missing one shows
    // here and not in the middle of a call). IsOpen() tells whether it was found. The library is
    // never unmapped, not even by the destructor at exit: a window that gives up a cycle on
    // "Sair" leaves its worker thread running inside it, and the libraries it pulls in register
    // their own exit handlers.
    explicit TSharedLibrary(const char* soname)
        : FHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
    ~TSharedLibrary() {
        if (FHandle != nullptr) dlclose(FHandle);
    }
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    bool IsOpen() const { return FHandle != nullptr; }

    // The function `name` with the type of `Function`, or null when the library or the name is
    // missing.
    template <typename Function>
    Function* Find(const char* name) const {
        return FHandle == nullptr ? nullptr : reinterpret_cast<Function*>(dlsym(FHandle, name));
    }

private:
    void* FHandle;
};

}  // namespace ruvelo
