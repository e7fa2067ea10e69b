#include "cli/commands.h"
#include "cli/not_built.h"
namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunPorts, "ports")
RUVELO_NOT_BUILT(RunSend, "send")
}  // namespace ruvelo::cli
