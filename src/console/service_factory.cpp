/*
 * Returns a factory holding its own copy of logsDir; each call builds a service workflow with a
 * new system bell.
 */
#include "console/service_factory.h"

#include "app/system_bell.h"
#include "workflow/service_workflow.h"

namespace ruvelo {

TWorkflowFactory ServiceWorkflowFactory(const std::string& logsDir) {
    return [logsDir](TLogProc log) {
        return NewServiceWorkflow(std::move(log), logsDir, NewSystemBell());
    };
}

}  // namespace ruvelo
