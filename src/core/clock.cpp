/*
 * Reads the system time as local fields and packs them into a TDateTime, treating local time as if
 * it were UTC. Split reads those fields back with std::chrono calendar types, and the two
 * formatters print them. The local-time call lives behind LocalTimeFields.
 */
#include "core/clock.h"

#include <cstdio>

#include "core/local_time.h"

namespace ruvelo {
namespace {

struct TFields {
    int Day, Month, Year, Hour, Minute, Second;
};

// The whole days give the date and the rest gives the time of day, so 14:07:09.250 splits into
// hour 14, minute 7 and second 9, with the milliseconds dropped.
TFields Split(TDateTime t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{t - day};
    return {static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(ymd.year()),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

class TSystemClock final : public IClock {
public:
    TDateTime Now() const override {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const struct tm local = LocalTimeFields(system_clock::to_time_t(now));
        // to_time_t drops the fraction of a second, so the milliseconds come from the raw count.
        const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        // tm_year counts from 1900 and tm_mon from 0, so both are shifted back to calendar values.
        const sys_days day = year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday;
        return TDateTime{day} + hours{local.tm_hour} + minutes{local.tm_min} +
               seconds{local.tm_sec} + milliseconds{millis};
    }
};

}  // namespace

std::unique_ptr<IClock> NewSystemClock() { return std::make_unique<TSystemClock>(); }

std::string FormatLogTimestamp(TDateTime t) {
    const TFields f = Split(t);
    char buffer[40];
    // Prints the fields in day, month, year order. snprintf truncates rather than overflows if a
    // field is unusually wide.
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d %02d:%02d:%02d", f.Day, f.Month, f.Year,
                  f.Hour, f.Minute, f.Second);
    return buffer;
}

std::string FormatLongTime(TDateTime t) {
    const TFields f = Split(t);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", f.Hour, f.Minute, f.Second);
    return buffer;
}

}  // namespace ruvelo
