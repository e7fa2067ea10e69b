/*
 * Builds the production workflow from an ESC/POS document printer, the API client, the system
 * clock, the caller's bell and a print history in the logs folder's "historico" subfolder. The
 * printer is wrapped in TObservedPrinter, which remembers the port given to Configure so that a
 * later Print reports under that port. Each outcome goes to the caller's observer. A failure is
 * also written to the engine's trace and then rethrown unchanged, so the workflow still sees it.
 * The shorter overload only fills the options with a logs folder and a bell.
 */
#include "workflow/service_workflow.h"

#include <exception>

#include "api/ruvelo_api.h"
#include "core/paths.h"
#include "posprinter/pos_printer.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/print_history.h"
#include "workflow/workflow.h"

namespace ruvelo {
namespace {

// Reports each document's outcome and writes the reason of a failure to the trace, while the
// workflow itself logs only the fixed activity line for it.
class TObservedPrinter final : public IDocumentPrinter {
public:
    TObservedPrinter(std::unique_ptr<TEscPosPrinter> inner, TDocumentObserver observer)
        : FInner(std::move(inner)), FObserver(std::move(observer)) {}

    void Configure(TPosPrinterModelo model, const std::string& port, int columns) override {
        // Stored before configuring, so a failed Configure is reported under the port it was
        // trying to open.
        FPort = port;
        try {
            FInner->Configure(model, port, columns);
        } catch (const std::exception& e) {
            Report(false, e.what());
            throw;
        }
    }
    void Print(const TBytes& text, int copies) override {
        try {
            FInner->Print(text, copies);
        } catch (const std::exception& e) {
            Report(false, e.what());
            throw;
        }
        // Success is reported only after Print returns; an exception skips this line and is
        // reported above instead.
        Report(true, "");
    }
    // The print history keeps these bytes for a reprint; a wrapper that hid them would leave
    // every history entry without its ticket.
    TBytes LastDocumentBytes() const override { return FInner->LastDocumentBytes(); }

private:
    void Report(bool ok, const std::string& error) {
        if (!ok) {
            FInner->PosPrinter().GravarLog("Falha ao imprimir em " + FPort + ": " + error, false,
                                           true);
        }
        // The observer is optional; the trace line above is written even without it.
        if (FObserver) FObserver(FPort, ok, error);
    }

    std::unique_ptr<TEscPosPrinter> FInner;
    TDocumentObserver FObserver;
    std::string FPort;
};

}  // namespace

std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, TServiceWorkflowOptions options) {
    // Set before NewRuveloApi below creates the client.
    TRuveloApi::SetLogFolder(options.LogsDir);
    auto printer = std::make_unique<TEscPosPrinter>(log);
    // The same trace file goes to both the engine and its device, so their lines end up in one
    // file; an empty name leaves both unchanged.
    if (!options.TraceFile.empty()) {
        printer->PosPrinter().SetArqLOG(options.TraceFile);
        printer->PosPrinter().Device().SetArqLOG(options.TraceFile);
    }
    TWorkflowServices services;
    services.Api = NewRuveloApi();
    services.Clock = NewSystemClock();
    services.Bell = std::move(options.Bell);
    services.Printer =
        std::make_unique<TObservedPrinter>(std::move(printer), std::move(options.OnDocument));
    services.History =
        std::make_unique<TPrintHistory>(HistoryFolder(PathFromUtf8(options.LogsDir)), log);
    // `log` is copied into the printer and the history before this move; moving it any earlier
    // would leave them with an empty log.
    return std::make_unique<TWorkflow>(std::move(log), std::move(services));
}

std::unique_ptr<IWorkflow> NewServiceWorkflow(TLogProc log, const std::string& logsDir,
                                              std::unique_ptr<IBell> bell) {
    // Every option not set here keeps its default.
    TServiceWorkflowOptions options;
    options.LogsDir = logsDir;
    options.Bell = std::move(bell);
    return NewServiceWorkflow(std::move(log), std::move(options));
}

}  // namespace ruvelo
