#include "cli/commands.h"
#include "cli/not_built.h"
namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunSimulate, "simulate")
RUVELO_NOT_BUILT(RunVirtualPrinter, "virtual-printer")
}  // namespace ruvelo::cli
