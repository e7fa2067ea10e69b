// What the shell needs of the order workflow: run a cycle, forget the printing configuration.
// TWorkflow implements it; shell tests use a fake.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/clock.h"
#include "core/log.h"

namespace ruvelo {

class IWorkflow {
public:
    virtual ~IWorkflow() = default;
    // One cycle; raises the exception of the step that ended it.
    virtual void RunCycle() = 0;
    // The next cycle reloads the printing configuration.
    virtual void ResetPrintingConfiguration() = 0;
    // Documents printed and confirmed to the platform by the last RunCycle, also when it ended by a
    // failure (for the tray's summary of the cycle).
    virtual int DocumentsPrinted() const { return 0; }
};

// Creates the service's workflow with its log sink (the shell's Log).
using TWorkflowFactory = std::function<std::unique_ptr<IWorkflow>(TLogProc log)>;

// The body of the workflow timer's handler (the caller disables the timer before and enables it
// after): runs one cycle; a failure logs the exception's message and then
// "Erro [Próxima execução hh:mm:ss]" with the time `intervalSeconds` from now. Never throws.
// Returns false when the cycle failed, and then puts the message it logged in `error` (if given).
bool RunWorkflowTick(IWorkflow& workflow, const TLogProc& log, const IClock& clock,
                     int intervalSeconds, std::string* error = nullptr);

}  // namespace ruvelo
