// A clock the test moves by hand.
#pragma once

#include <chrono>

#include "core/clock.h"

namespace ruvelo::testing {

class FakeClock final : public IClock {
public:
    // 10:00:00 on 3 February 2025 unless set otherwise.
    FakeClock() { Set(2025, 2, 3, 10, 0, 0); }
    TDateTime Now() const override { return FNow; }
    void Set(int y, unsigned mo, unsigned d, int h, int mi, int s) {
        using namespace std::chrono;
        FNow =
            TDateTime{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi} + seconds{s};
    }
    void Advance(std::chrono::milliseconds by) { FNow += by; }

private:
    TDateTime FNow{};
};

}  // namespace ruvelo::testing
