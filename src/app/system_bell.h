// The new-order bell of this platform: libcanberra on Linux, the multimedia API on Windows.
#pragma once

#include <memory>

#include "workflow/bell.h"

namespace ruvelo {

// Plays "bell.wav" looked up in the current directory, then beside the executable (where the
// installers put it), then, on Linux, in ../share/ruvelo/ from the executable's folder. Never
// blocks, never raises: a missing file, no sound device or an unplayable file is silent. A bell
// started while one is playing stops it.
std::unique_ptr<IBell> NewSystemBell();

}  // namespace ruvelo
