// The service's real workflow: the platform API client, the system clock, the given bell and the
// document printer on the POS printing engine.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/log.h"
#include "workflow/bell.h"
#include "workflow/workflow_interface.h"

namespace ruvelo {

// One document's outcome on a printer port: `error` is the failure's message ("" on success).
using TDocumentObserver =
    std::function<void(const std::string& port, bool ok, const std::string& error)>;

struct TServiceWorkflowOptions {
    // Receives the exchange log of every failed API call.
    std::string LogsDir;
    // May be null (no sound).
    std::unique_ptr<IBell> Bell;
    // "" or a file that receives the engine's and the device's trace (every byte sent and
    // received) and the reason of every failed document.
    std::string TraceFile;
    // Called after every document the printer was asked to print or could not be activated for;
    // may be empty.
    TDocumentObserver OnDocument;
};

std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, TServiceWorkflowOptions options);

// `logsDir` receives the exchange log of every failed API call. `bell` may be null (no sound).
std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, const std::string& logsDir,
                                              std::unique_ptr<IBell> bell);

}  // namespace ruvelo
