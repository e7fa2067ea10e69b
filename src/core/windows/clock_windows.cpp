// Local time on Windows (localtime_s, with its arguments the other way round).
#include <time.h>

#include "core/local_time.h"

namespace ruvelo {

struct tm LocalTimeFields(time_t stamp) {
    struct tm local {};
    localtime_s(&local, &stamp);
    return local;
}

}  // namespace ruvelo
