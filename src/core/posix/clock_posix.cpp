// Local time on POSIX (thread-safe localtime_r).
#include <time.h>

#include "core/local_time.h"

namespace ruvelo {

struct tm LocalTimeFields(time_t stamp) {
    struct tm local {};
    localtime_r(&stamp, &local);
    return local;
}

}  // namespace ruvelo
