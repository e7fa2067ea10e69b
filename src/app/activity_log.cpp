#include "app/activity_log.h"

namespace ruvelo {

std::string FormatLogLine(TDateTime now, const std::string& message) {
    return FormatLogTimestamp(now) + " - " + message;
}

}  // namespace ruvelo
