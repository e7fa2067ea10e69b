#include "core/errors.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ruvelo {

// Measures the output first, then formats into a buffer of that size plus room for the terminator.
std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // A va_list can be walked only once, so the measuring pass uses a copy.
    va_copy(copy, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string result;
    // When nothing is written or formatting fails, the result stays "".
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), fmt, args);
        result.assign(buffer.data(), static_cast<size_t>(needed));
    }
    va_end(args);
    return result;
}

}  // namespace ruvelo
