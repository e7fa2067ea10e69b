// The system clock on Windows: localtime_s gives the local fields, re-encoded as a TDateTime.
#include <time.h>

#include "core/clock.h"

namespace ruvelo {
namespace {

class TSystemClock final : public IClock {
public:
    TDateTime Now() const override {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const time_t stamp = system_clock::to_time_t(now);
        struct tm local {};
        localtime_s(&local, &stamp);
        const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        const sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
        return TDateTime{day} + hours{local.tm_hour} + minutes{local.tm_min} +
               seconds{local.tm_sec} + milliseconds{millis};
    }
};

}  // namespace

std::unique_ptr<IClock> NewSystemClock() { return std::make_unique<TSystemClock>(); }

}  // namespace ruvelo
