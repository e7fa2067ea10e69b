// ruvelo-tray's program: options, the demonstration platform, one window per settings file.
#pragma once

#include <string>
#include <vector>

namespace ruvelo::gui {

struct TTrayOptions {
    std::string ConfigFile;   // --config FILE
    std::string LogsDir;      // --logs DIR
    int IntervalSeconds = 0;  // --interval S (1 to 86400); 0: the default
    bool Demo = false;        // --demo
};

// Parses the arguments after the program name. Returns false with `error` set on a bad command
// line.
bool ParseTrayOptions(const std::vector<std::string>& args, TTrayOptions& options,
                      std::string& error);

// The whole program; returns the exit status.
int RunTrayApp(int argc, char** argv);

}  // namespace ruvelo::gui
