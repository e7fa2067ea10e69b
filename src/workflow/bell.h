// The new-order bell: plays "bell.wav" from the working directory, asynchronously. Implementations
// never block and never fail (a missing or unplayable file is silent); a new bell stops the one
// still playing.
#pragma once

#include <memory>

namespace ruvelo {

class IBell {
public:
    virtual ~IBell() = default;
    virtual void PlayBell() = 0;
};

}  // namespace ruvelo
