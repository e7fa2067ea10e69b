// One window per settings file: a lock file beside the settings file, held open for the life of
// the program, with the window's handle in it so a second start can bring that window forward.
#pragma once

#include <windows.h>

#include <string>

namespace ruvelo::gui {

class TSingleInstance final {
public:
    // Takes the lock "<settings file>.lock". Throws ERuveloError when the lock file cannot be
    // created for another reason than a running instance.
    explicit TSingleInstance(const std::string& configFile);
    ~TSingleInstance();  // releases and removes the lock file
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // False when another program holds the lock.
    bool Acquired() const { return FFile != INVALID_HANDLE_VALUE; }
    // Records our window for a later second start.
    void Publish(HWND window);
    // The window the holder published; nullptr when it published none (yet).
    HWND HolderWindow() const;
    const std::string& LockFile() const { return FLockFile; }

private:
    std::string FLockFile;
    HANDLE FFile = INVALID_HANDLE_VALUE;
};

}  // namespace ruvelo::gui
