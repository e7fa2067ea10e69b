// The one platform call behind the system clock: the local date and time fields of a moment.
#pragma once

#include <ctime>

namespace ruvelo {

struct tm LocalTimeFields(time_t stamp);

}  // namespace ruvelo
