// The window operations the shell logic uses. The console front-end, the tests and a graphical
// window each implement them; the shell never touches a toolkit.
#pragma once

#include <string>
#include <vector>

#include "app/settings_store.h"

namespace ruvelo {

// Called only from the thread that runs the shell (the user-interface thread); implementations
// need no lock. Operations may raise; the shell lets the exception pass to its caller.
class IShellView : public ISettingsView {
public:
    // Appends one activity line, already time-stamped.
    virtual void AppendLog(const std::string& line) = 0;
    // Appends one entry ("1 - RAW:EPSON TM-T20") to the printer list.
    virtual void AddPrinter(const std::string& entry) = 0;
    // The token field's text exactly as typed.
    virtual std::string TokenText() const = 0;
    // Fills the URL choice list (once, before start-up).
    virtual void SetUrlChoices(const std::vector<std::string>& choices) = 0;
    // The selected URL choice's text, "" when nothing is selected.
    virtual std::string SelectedUrl() const = 0;
    // The workflow timer: while enabled it fires its interval after it was last enabled.
    virtual void SetWorkflowTimerEnabled(bool enabled) = 0;
    // Hides the window one second from now.
    virtual void EnableHideTimer() = 0;
    // Ends the event loop; the program exits once the current handler returns.
    virtual void EndEventLoop() = 0;
};

}  // namespace ruvelo
