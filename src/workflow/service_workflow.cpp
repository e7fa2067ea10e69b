#include "workflow/service_workflow.h"

#include "api/ruvelo_api.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/workflow.h"

namespace ruvelo {

std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, const std::string& logsDir,
                                              std::unique_ptr<IBell> bell) {
    TRuveloApi::SetLogFolder(logsDir);
    TWorkflowServices services;
    services.Api = NewRuveloApi();
    services.Clock = NewSystemClock();
    services.Bell = std::move(bell);
    services.Printer = std::make_unique<TEscPosPrinter>(log);
    return std::make_unique<TWorkflow>(std::move(log), std::move(services));
}

}  // namespace ruvelo
