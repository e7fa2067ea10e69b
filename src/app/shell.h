// The shell's control logic: start-up, the settings update, quit and the workflow timer's handler,
// written against IShellView so every front-end shares it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/activity_log_file.h"
#include "app/service_status.h"
#include "app/shell_view.h"
#include "core/clock.h"
#include "core/log.h"
#include "workflow/workflow_interface.h"

namespace ruvelo {

// The printer port strings to offer: "RAW:<printer>" for each installed printer, then the serial
// ports. Raises on failure.
using TListPorts = std::function<std::vector<std::string>()>;

// The device layer's list (installed printers, then serial ports COM1..COM64).
TListPorts SystemListPorts();

// "ruvelo.ini" in the executable's folder.
std::string DefaultConfigFile();

inline constexpr int kDefaultWorkflowIntervalSeconds = 30;
// The longest interval a front-end accepts: a day.
inline constexpr int kMaxWorkflowIntervalSeconds = 24 * 60 * 60;

// Reads an --interval value: whole seconds from 1 to kMaxWorkflowIntervalSeconds, digits only.
// Leaves `seconds` unspecified and returns false otherwise.
bool ParseIntervalSeconds(const std::string& text, int& seconds);

// One per window. Every operation runs on the user-interface thread, one at a time; none is
// reentrant. Failures of the settings store, the port list or the workflow factory leave the
// operation where it failed and propagate to the caller (the front-end shows them); the shell
// stays usable. `view` and `clock` must outlive the shell.
class TShell final {
public:
    TShell(IShellView& view, const IClock& clock, TWorkflowFactory workflowFactory,
           TListPorts listPorts, std::string configFile,
           int intervalSeconds = kDefaultWorkflowIntervalSeconds);
    ~TShell();
    TShell(const TShell&) = delete;
    TShell& operator=(const TShell&) = delete;

    // Start-up: lists the ports, finds or creates the settings file, loads it and, when token and
    // URL are both present, creates the workflow, enables the workflow timer, logs "Serviço
    // iniciado" and enables the hide timer (Running). Otherwise the shell stays Idle.
    void FormCreate();
    // Saves the token text and the selected URL, reloads them, logs the new values (token masked)
    // and makes a running workflow reload its printing configuration at the next cycle.
    void btnUpdateClick();
    // Quit: disables the workflow timer, destroys the workflow, ends the event loop.
    void MenuItem2Click();
    // The workflow timer fired: runs one cycle with the timer disabled. Never throws.
    void tmrWorkflowTimer();

    // Where the activity log files ("atividade-AAAAMMDD.txt") and the status file ("estado.json")
    // go. Call once, before FormCreate; without it the shell writes neither. `version` is shown
    // in the status file.
    void SetLogsFolder(const std::string& folder, const std::string& version);
    // Re-reads the settings file when its content changed since the last load, or whenever
    // `force` (SIGHUP) is set, and applies it as the update does: logs the new values (token
    // masked) and makes a running workflow reload its printing configuration. An Idle shell whose
    // settings became valid starts the workflow as start-up does. A missing file is left alone
    // (the loaded values stay). Returns true when the settings were reloaded; raises as
    // LoadSettings does.
    bool ReloadSettings(bool force);
    // The result of one document on `port`, for the status file (the workflow's document printer
    // reports it; `error` is the failure's message).
    void NoteDocument(const std::string& port, bool ok, const std::string& error);

    // Appends "dd/mm/yyyy hh:MM:ss - message" to the view.
    void Log(const std::string& message);
    // A log sink bound to this shell, valid while it lives.
    TLogProc LogProc();

    std::vector<std::string> ListPorts() const;
    bool Running() const { return FWorkflow != nullptr; }
    const std::string& ConfigFile() const { return FConfigFile; }

private:
    IShellView& FView;
    const IClock& FClock;
    TWorkflowFactory FWorkflowFactory;
    TListPorts FListPorts;
    std::string FConfigFile;
    int FIntervalSeconds;
    std::unique_ptr<IWorkflow> FWorkflow;

    void StartWorkflow();
    void RememberSettingsText();
    // Reads the settings file into the view and the environment and logs the new values; a
    // running workflow is told to fetch the printing configuration again. False when none runs.
    bool ApplySettingsFile();
    void PublishState();

    std::string FLoadedSettings;  // the settings file's text at the last load
    std::unique_ptr<TActivityLogFile> FActivityFile;
    bool FActivityFileFailed = false;
    std::unique_ptr<TStatusBoard> FStatusBoard;
};

}  // namespace ruvelo
