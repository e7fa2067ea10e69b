// POSIX hands arguments over as the bytes that were typed; they are taken as they are.
#include "cli/command_line.h"

namespace ruvelo::cli {

std::vector<std::string> CommandLineUtf8(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace ruvelo::cli
