// The shell's window operations for a process without a window: activity lines go to one sink
// (standard output), everything meant for the person at the console to another (standard error).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shell_view.h"

namespace ruvelo {

using TTextSink = std::function<void(const std::string& text)>;

// Not thread-safe: used from the service loop's thread only.
class TConsoleView final : public IShellView {
public:
    // `activity` receives each time-stamped log line; `notices` each printer entry.
    TConsoleView(TTextSink activity, TTextSink notices);

    void AppendLog(const std::string& line) override;
    void AddPrinter(const std::string& entry) override;
    void SetTokenText(const std::string& token) override { FToken = token; }
    std::string TokenText() const override { return FToken; }
    void SetUrlChoices(const std::vector<std::string>& choices) override { FChoices = choices; }
    void SelectUrl(int index) override;
    std::string SelectedUrl() const override { return FSelectedUrl; }
    void SetWorkflowTimerEnabled(bool enabled) override { FTimerEnabled = enabled; }
    void EnableHideTimer() override {}  // nothing to hide
    void EndEventLoop() override { FEnded = true; }

    // A URL typed on the command line, which need not be one of the choices.
    void SetUrlText(const std::string& url) { FSelectedUrl = url; }
    bool WorkflowTimerEnabled() const { return FTimerEnabled; }
    bool EventLoopEnded() const { return FEnded; }

private:
    TTextSink FActivity;
    TTextSink FNotices;
    std::string FToken;
    std::vector<std::string> FChoices;
    std::string FSelectedUrl;
    bool FTimerEnabled = false;
    bool FEnded = false;
};

// Writers for the process's own streams: one line each, flushed at once.
TTextSink StdoutLineSink();
TTextSink StderrLineSink();

}  // namespace ruvelo
