// The subcommands of ruvelo-print. Each takes the arguments after its own name and returns the
// process exit status; errors are written to standard error.
#pragma once

#include <string>
#include <vector>

namespace ruvelo::cli {

using TArgs = std::vector<std::string>;

int RunPorts(const TArgs& args);           // cmd_ports.cpp
int RunSend(const TArgs& args);            // cmd_send.cpp
int RunRender(const TArgs& args);          // cmd_render.cpp (render and print)
int RunPrint(const TArgs& args);           // cmd_render.cpp
int RunService(const TArgs& args);         // cmd_run.cpp ("run")
int RunConfigure(const TArgs& args);       // cmd_run.cpp
int RunSimulate(const TArgs& args);        // cmd_simulate.cpp
int RunVirtualPrinter(const TArgs& args);  // cmd_simulate.cpp
int RunDemo(const TArgs& args);            // cmd_demo.cpp
int RunTags(const TArgs& args);            // cmd_tags.cpp

// Shared option parsing: "--name value" pairs and positional arguments. A missing value or an
// unknown option is an error message, never an exception that escapes main.
struct TOptions {
    std::vector<std::pair<std::string, std::string>> Named;
    std::vector<std::string> Positional;
    const std::string* Find(const std::string& name) const;
};
// Parses args; flags (options without a value) are listed in `flags`. Returns false and fills
// `error` on a bad command line.
bool ParseOptions(const TArgs& args, const std::vector<std::string>& withValue,
                  const std::vector<std::string>& flags, TOptions& out, std::string& error);

}  // namespace ruvelo::cli
