#include "cli/commands.h"
#include "cli/not_built.h"
namespace ruvelo::cli {
RUVELO_NOT_BUILT(RunRender, "render")
RUVELO_NOT_BUILT(RunPrint, "print")
}  // namespace ruvelo::cli
