// The bell on Windows: sndPlaySoundA plays asynchronously, never substitutes the system's default
// sound, and a new call stops the sound still playing.
#include <windows.h>
// After windows.h, which defines its types.
#include <mmsystem.h>

#include "app/system_bell.h"

namespace ruvelo {
namespace {

class TWindowsBell final : public IBell {
public:
    void PlayBell() override { sndPlaySoundA("bell.wav", SND_ASYNC | SND_NODEFAULT); }
};

}  // namespace

std::unique_ptr<IBell> NewSystemBell() { return std::make_unique<TWindowsBell>(); }

}  // namespace ruvelo
