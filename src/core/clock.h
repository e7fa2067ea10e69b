// Local wall-clock time for the activity log and the workflow's timing, behind a seam so tests can
// move the clock.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace ruvelo {

// Local wall-clock time encoded as if it were UTC (so the fields read back as the local date and
// time without any time-zone lookup). Moving the system clock or a daylight-saving change shows up
// as a jump, which is what the configuration-reload rule wants. The epoch (0) means "never".
using TDateTime = std::chrono::sys_time<std::chrono::milliseconds>;

class IClock {
public:
    virtual ~IClock() = default;
    virtual TDateTime Now() const = 0;
};

// The system's clock, read as local time.
std::unique_ptr<IClock> NewSystemClock();

// "dd/mm/yyyy hh:MM:ss" (day, month, year, 24-hour time).
std::string FormatLogTimestamp(TDateTime t);
// "hh:mm:ss", the long time format of a Brazilian-Portuguese system.
std::string FormatLongTime(TDateTime t);

}  // namespace ruvelo
