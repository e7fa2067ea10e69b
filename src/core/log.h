// The log sink: takes one activity message. The shell's Log implements it; the workflow writes
// through the one it is given.
#pragma once

#include <functional>
#include <string>

namespace ruvelo {

using TLogProc = std::function<void(const std::string& message)>;

}  // namespace ruvelo
