// TWorkflow: one cycle every interval keeps the store's printing configuration fresh, takes new
// orders on and prints the print queue. It talks to the platform only through IRuveloApi, prints
// through an IDocumentPrinter and reports through its log sink; it owns no thread and no timer.
#pragma once

#include <memory>

#include "api/printing_configuration.h"
#include "api/ruvelo_api.h"
#include "core/clock.h"
#include "core/log.h"
#include "workflow/bell.h"
#include "workflow/esc_pos_printer.h"
#include "workflow/print_history.h"
#include "workflow/workflow_interface.h"

namespace ruvelo {

struct TWorkflowServices {
    std::unique_ptr<IRuveloApi> Api;  // required
    std::shared_ptr<const IClock> Clock;
    std::unique_ptr<IBell> Bell;                // may be null: no sound
    std::unique_ptr<IDocumentPrinter> Printer;  // required
    std::unique_ptr<IPrintHistory> History;     // may be null: no print history
};

class TWorkflow final : public IWorkflow {
public:
    // Takes the document printer without activating it; makes no API call. Clock defaults to the
    // system clock.
    TWorkflow(TLogProc log, TWorkflowServices services);
    ~TWorkflow() override;

    void RunCycle() override;
    void ResetPrintingConfiguration() override;
    int DocumentsPrinted() const override { return FDocumentsPrinted; }
    void LoadPrintingConfiguration();

    // Exposed for tests and diagnostics.
    TDateTime LastConfigurationLoad() const { return FLastConfigurationLoad; }
    const TClientConfiguration* Configuration() const { return FConfiguration.get(); }

private:
    void ProcessNewOrders(const TNewOrders& orders);
    void ProcessIndoorOrders(const TNewOrders& orders);
    void ProcessDeliveryOrders(const TNewOrders& orders);
    void ProcessOrdersOfKind(const TNewOrders& orders, bool indoor);
    void SendOrderToPrint(const TNewOrder& order);
    void PlayBell();
    void ProcessPrintQueue(const TPrintQueue& queue);
    void RecordPrint(int orderId, const TPrintingGroupItem& group, int copies, bool printed,
                     const std::string& result);

    TDateTime FLastConfigurationLoad{};
    int FDocumentsPrinted = 0;
    std::unique_ptr<TClientConfiguration> FConfiguration;
    TLogProc FLog;
    TWorkflowServices FServices;
};

}  // namespace ruvelo
