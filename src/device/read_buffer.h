// The read rules shared by the transports that can answer (serial, TCP): by count, up to a
// terminator, or whatever arrives, within one time-out.
#pragma once

#include <functional>

#include "core/errors.h"

namespace ruvelo::device {

// Waits at most `timeoutMs` for input and puts up to `capacity` bytes into `buffer`; returns 0 on
// time-out and throws on a failure of the line.
using TRecvSome = std::function<int(char* buffer, int capacity, int timeoutMs)>;

// NumBytes > 0: that many bytes; else a non-empty Terminador: the bytes before it (the terminator
// is consumed, not returned); else what arrives first. Bytes beyond the answer stay in `pending`
// for the next read. When the time-out passes first, whatever arrived is returned.
TBytes ReadAnswer(TBytes& pending, int timeoutMs, int NumBytes, const TBytes& Terminador,
                  const TRecvSome& recvSome);

}  // namespace ruvelo::device
