// The process's arguments as UTF-8, whatever the platform's own argument encoding is.
#pragma once

#include <string>
#include <vector>

namespace ruvelo::cli {

// All arguments, the program name first. On Windows they are read from the wide command line, so a
// folder or printer name with accents arrives intact.
std::vector<std::string> CommandLineUtf8(int argc, char** argv);

}  // namespace ruvelo::cli
