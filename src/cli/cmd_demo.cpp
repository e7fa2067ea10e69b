#include "cli/commands.h"
#include "cli/not_built.h"
namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunDemo, "demo")
}  // namespace ruvelo::cli
