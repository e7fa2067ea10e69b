#include "cli/commands.h"

namespace ruvelo::cli {

int RunStatus(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--config", "--logs"}, {"--json"}, options, error)) {
        return UsageError("status", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("status", "argumento inesperado: " + options.Positional.front());
    }
    return Failure("status", "em construção");
}

}  // namespace ruvelo::cli
