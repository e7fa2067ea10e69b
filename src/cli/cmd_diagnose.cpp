#include "cli/commands.h"

namespace ruvelo::cli {

int RunDiagnose(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--config", "--logs"}, {"--test-print"}, options, error)) {
        return UsageError("diagnose", error);
    }
    if (!options.Positional.empty()) {
        return UsageError("diagnose", "argumento inesperado: " + options.Positional.front());
    }
    return Failure("diagnose", "em construção");
}

}  // namespace ruvelo::cli
