// The activity log's line format: "dd/mm/yyyy hh:MM:ss - message", local time.
#pragma once

#include <string>

#include "core/clock.h"

namespace ruvelo {

// The time stamp, " - " and the message, unchanged (line breaks in it are kept; the display
// shows them as further lines without a stamp).
std::string FormatLogLine(TDateTime now, const std::string& message);

}  // namespace ruvelo
