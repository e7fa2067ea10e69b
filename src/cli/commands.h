// The subcommands of ruvelo-print and the conventions they share. Each takes the arguments after
// its own name and returns the process exit status; messages go to standard error.
//
// Adding a command: write `int RunX(const TArgs&)` in its own cmd_x.cpp, declare it below and add
// one row to kCommands in main.cpp (name, function, usage, summary, option help). main answers
// `ruvelo-print x -h` / `--help` from that row before RunX runs, so RunX never sees them. RunX
// parses with ParseOptions and reports a bad command line with UsageError("x", message), which
// prints the message and the row's usage and returns kExitUsage.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruvelo::cli {

using TArgs = std::vector<std::string>;

// Exit statuses, the same for every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;    // the command ran and failed
inline constexpr int kExitUsage = 2;      // bad command line; nothing was done
inline constexpr int kExitNoService = 3;  // status: no service is running

int RunPorts(const TArgs& args);           // cmd_ports.cpp
int RunSend(const TArgs& args);            // cmd_ports.cpp
int RunRender(const TArgs& args);          // cmd_render.cpp (render and print)
int RunPrint(const TArgs& args);           // cmd_render.cpp
int RunService(const TArgs& args);         // cmd_run.cpp ("run")
int RunConfigure(const TArgs& args);       // cmd_run.cpp
int RunStatus(const TArgs& args);          // cmd_status.cpp
int RunDiagnose(const TArgs& args);        // cmd_diagnose.cpp
int RunSimulate(const TArgs& args);        // cmd_simulate.cpp
int RunVirtualPrinter(const TArgs& args);  // cmd_simulate.cpp
int RunDemo(const TArgs& args);            // cmd_demo.cpp
int RunTags(const TArgs& args);            // cmd_tags.cpp
int RunPreview(const TArgs& args);         // cmd_preview.cpp
int RunHistory(const TArgs& args);         // cmd_history.cpp
int RunReprint(const TArgs& args);         // cmd_history.cpp
// The line "2ª VIA" that a reprint carries on top of the ticket's own bytes.
std::string SecondCopyHeader();

// One row of the command table.
struct TCommandInfo {
    const char* Name;
    int (*Run)(const TArgs&);
    const char* Usage;    // the arguments after the name, e.g. "[--config ARQUIVO]"
    const char* Summary;  // one line for the list of commands
    const char* Help;     // shown by --help below the usage: one option per line; may be ""
    bool Built = true;    // false: this platform lacks it; help does not list it
};

// The command table (main.cpp), in the order help lists it.
const std::vector<TCommandInfo>& Commands();
// The row named `name`, or null.
const TCommandInfo* FindCommand(const std::string& name);

// "ruvelo-print <name>: <message>" and the command's usage on stderr; returns kExitUsage.
int UsageError(const std::string& name, const std::string& message);
// "ruvelo-print <name>: <message>" on stderr; returns kExitFailure.
int Failure(const std::string& name, const std::string& message);

// Shared option parsing: "--name value" or "--name=value" pairs, flags and positional arguments;
// "--" ends the options (everything after it is positional, "-" too). A missing value, a value
// given to a flag or an unknown option is an error message, never an exception.
struct TOptions {
    std::vector<std::pair<std::string, std::string>> Named;
    std::vector<std::string> Positional;
    // The last value given for `name`, or null.
    const std::string* Find(const std::string& name) const;
};
// Parses args; flags (options without a value) are listed in `flags`. Returns false and fills
// `error` on a bad command line.
bool ParseOptions(const TArgs& args, const std::vector<std::string>& withValue,
                  const std::vector<std::string>& flags, TOptions& out, std::string& error);

// True when `args` asks for help ("-h" or "--help" before any "--").
bool AsksForHelp(const TArgs& args);

// Whether two paths name the same file (compared after resolving them as far as they exist).
bool SameFile(const std::string& a, const std::string& b);

// Document text as editors write it: well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF), and text with no byte above 0x7F. cmd_render.cpp.
bool Utf8Valido(std::string_view s);
bool SoAscii(std::string_view s);

}  // namespace ruvelo::cli
