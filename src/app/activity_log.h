// The activity log's line format: "dd/mm/yyyy hh:MM:ss - message", local time.
#pragma once

#include <string>
#include <string_view>

#include "core/clock.h"

namespace ruvelo {

// The longest message the activity log shows, in characters; longer ones are cut.
inline constexpr size_t kMaxLogMessageChars = 1000;

// A message made safe to show on one line: control characters (C0, DEL, C1) become "\r", "\n",
// "\t" or "\xNN", bytes that are not UTF-8 become "\xNN", and what goes beyond
// kMaxLogMessageChars characters is cut and replaced by "…". Text from outside (platform strings,
// port names, exception messages) reaches the log only through here, so it can neither forge a
// line nor move the terminal's cursor.
std::string SafeLogText(std::string_view message);

// The time stamp, " - " and the message as SafeLogText shows it.
std::string FormatLogLine(TDateTime now, const std::string& message);

}  // namespace ruvelo
