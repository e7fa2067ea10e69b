// The bell on Windows: sndPlaySoundA plays asynchronously, never substitutes the system's default
// sound, and a new call stops the sound still playing.
#include <windows.h>
// After windows.h, which defines its types.
#include <mmsystem.h>

#include <exception>
#include <string>

#include "app/platform_files.h"
#include "app/system_bell.h"
#include "core/paths.h"

namespace ruvelo {
namespace {

class TWindowsBell final : public IBell {
public:
    void PlayBell() override {
        if (FileExists("bell.wav")) {
            sndPlaySoundA("bell.wav", SND_ASYNC | SND_NODEFAULT);
            return;
        }
        // Started from the Start menu or at logon the current folder is elsewhere; the installer
        // puts the sound beside the programs.
        try {
            const std::wstring installed = PathFromUtf8(ExecutableDir() + "bell.wav").wstring();
            sndPlaySoundW(installed.c_str(), SND_ASYNC | SND_NODEFAULT);
        } catch (const std::exception&) {
        }
    }
};

}  // namespace

std::unique_ptr<IBell> NewSystemBell() { return std::make_unique<TWindowsBell>(); }

}  // namespace ruvelo
