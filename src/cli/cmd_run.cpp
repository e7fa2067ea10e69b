#include "cli/commands.h"
#include "cli/not_built.h"
namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunService, "run")
RUVELO_NOT_BUILT(RunConfigure, "configure")
}  // namespace ruvelo::cli
