// The headless front-end of the service: start-up, the workflow timer loop and quit, without a
// window. The "run" command and the demo command both use it.
#pragma once

#include <string>

#include "app/shell.h"
#include "console/console_view.h"
#include "console/stop_token.h"
#include "core/clock.h"

namespace ruvelo {

struct TServiceOptions {
    // The settings file; "" means "ruvelo.ini" next to the executable.
    std::string ConfigFile;
    // Where failed API calls leave their exchange logs, and where the activity log files and the
    // status file go; "" means "logs" next to the executable.
    std::string LogsDir;
    // "" or the file that receives the printer trace (engine and device) and the reason of each
    // failed document. Used with the service's real workflow only.
    std::string TraceFile;
    // Shown in the status file.
    std::string Version;
    // Seconds from the end of one cycle to the start of the next (also the time the error line
    // announces). Must be positive.
    int IntervalSeconds = kDefaultWorkflowIntervalSeconds;
    // The workflow; empty means the service's real one (API client, printing engine, the system's
    // bell, exchange logs in LogsDir).
    TWorkflowFactory Workflow;
    // The port list of start-up; empty means the device layer's.
    TListPorts ListPorts;
    // Each time-stamped activity line; empty means standard output (one line, flushed).
    TTextSink Activity;
    // The printer list and messages for the operator; empty means standard error.
    TTextSink Notices;
    // The clock of the log and of the workflow's error line; null means the system's. Must
    // outlive the call.
    const IClock* Clock = nullptr;
};

// Runs start-up, then one workflow cycle each time IntervalSeconds have passed since the previous
// cycle ended, until `stop` is requested. `stop` is the watched token (TStopScope) for the whole
// call, so a stop requested during a cycle cuts short the HTTP exchange or printer wait in
// progress and the cycle ends soon after; one requested during the wait ends the wait at once. Then
// it quits as the tray's "Sair" does (timer off, workflow destroyed) and returns 0.
//
// Another service (a window or a headless one) already running with the same settings file is
// reported through Notices and the call returns 1 at once.
//
// Before each cycle the settings file is read again when it changed, and at once when a reload is
// requested (SIGHUP), through TShell::ReloadSettings. Invalid settings or a failure during
// start-up (reported through Notices) leave the service Idle: no cycle runs, but the settings file
// is still checked every IntervalSeconds, and the service starts as soon as it holds valid
// settings. Raises only for invalid options (ERuveloError). Runs on the calling thread; `stop` may
// be requested from any thread.
// TEnvironment is process-wide, so only one service may run in a process at a time.
int RunHeadlessService(const TServiceOptions& options, TStopToken& stop);

// The default folder of exchange logs: "logs" next to the executable.
std::string DefaultLogsDir();

}  // namespace ruvelo
