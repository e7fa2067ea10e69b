/*
 * Runs the print service's cycle: each RunCycle reloads the printing configuration when it is
 * missing or more than five minutes old, stops if printing is disabled, asks the platform to print
 * new orders of each kind set to auto-accept, then prints every queued document on its group's
 * printer and confirms its order. Every step after the load reads the shared configuration
 * pointer, so the load must come first. A failed print request, or a failed print-and-confirm, is
 * logged and skipped; any other exception leaves RunCycle. RunWorkflowTick wraps one cycle,
 * turning any exception into log lines and a false result.
 */
#include "workflow/workflow.h"

#include <chrono>
#include <exception>
#include <set>
#include <string>
#include <tuple>

#include "core/base64.h"
#include "core/stop_token.h"

namespace ruvelo {
namespace {

// Service type id that marks an order as indoor; every other id, such as 2, counts as delivery.
constexpr int kIndoorServiceType = 1;

bool IsIndoor(int serviceTypeId) { return serviceTypeId == kIndoorServiceType; }

}  // namespace

TWorkflow::TWorkflow(TLogProc log, TWorkflowServices services)
    : FLog(std::move(log)), FServices(std::move(services)) {
    // Only the clock gets a default. A missing printer or API fails construction, so no cycle can
    // reach a null pointer.
    if (!FServices.Clock) FServices.Clock = NewSystemClock();
    if (!FServices.Printer || !FServices.Api) {
        throw ERuveloError("TWorkflow: a plataforma e a impressora são obrigatórias");
    }
}

TWorkflow::~TWorkflow() = default;

// The default time makes the next cycle's elapsed time huge, so that cycle reloads; until then the
// current configuration stays in place.
void TWorkflow::ResetPrintingConfiguration() { FLastConfigurationLoad = TDateTime{}; }

void TWorkflow::RunCycle() {
    // Reset first so DocumentsPrinted reports only this cycle, even when the cycle ends with an
    // exception.
    FDocumentsPrinted = 0;
    FLog("Verificando pedidos");

    // Whole minutes, absolute: a clock moved back or forward also triggers a reload.
    const auto elapsed = FServices.Clock->Now() - FLastConfigurationLoad;
    const auto absolute = elapsed < elapsed.zero() ? -elapsed : elapsed;
    // duration_cast truncates, so half a millisecond is added first: 5 min 59.9996 s counts as 6
    // minutes. With 5 min 30 s elapsed, 5 is not more than 5 and there is no reload; at 6 minutes
    // there is one. The first cycle always loads because the configuration is still null.
    const auto wholeMinutes =
        std::chrono::duration_cast<std::chrono::minutes>(absolute + std::chrono::microseconds(500));
    if (wholeMinutes.count() > 5 || !FConfiguration) LoadPrintingConfiguration();

    // Reaching here means the load, if one ran, succeeded, so FConfiguration is not null.
    if (!FConfiguration->printing_configuration.printing_service_enabled) {
        FLog("O serviço de impressão está desabilitado");
        return;
    }

    {
        // Each answer lives in its own block and is freed before the next API call.
        const std::unique_ptr<TNewOrders> orders = FServices.Api->GetNewOrders();
        if (orders->orders.Count() > 0) ProcessNewOrders(*orders);
    }
    {
        const std::unique_ptr<TPrintQueue> queue = FServices.Api->GetPrintQueue();
        if (queue->orders.Count() > 0) ProcessPrintQueue(*queue);
    }
}

void TWorkflow::LoadPrintingConfiguration() {
    FLog("Carregando configurações de impressão");
    // Dropped before the call and the timestamp set only after it, so a failed load leaves no
    // configuration and the next cycle retries instead of keeping old settings.
    FConfiguration.reset();
    FConfiguration = FServices.Api->GetPrintingConfiguration();
    FLastConfigurationLoad = FServices.Clock->Now();
}

void TWorkflow::ProcessNewOrders(const TNewOrders& orders) {
    ProcessIndoorOrders(orders);
    ProcessDeliveryOrders(orders);
}

void TWorkflow::ProcessIndoorOrders(const TNewOrders& orders) { ProcessOrdersOfKind(orders, true); }

void TWorkflow::ProcessDeliveryOrders(const TNewOrders& orders) {
    ProcessOrdersOfKind(orders, false);
}

void TWorkflow::ProcessOrdersOfKind(const TNewOrders& orders, bool indoor) {
    const TPrintingConfiguration& config = FConfiguration->printing_configuration;
    const bool autoAccept = indoor ? config.indoor_auto_accept : config.delivery_auto_accept;
    const bool playSound = indoor ? config.indoor_play_sound : config.delivery_play_sound;
    // Orders of a kind that is not auto-accepted stay untouched at the platform.
    if (!autoAccept) return;

    // Counted first so the bell and the log line come only when an order of this kind exists; for
    // types 1, 2, 1 this gives 2 indoor and 1 delivery.
    int count = 0;
    for (const TNewOrder& order : orders.orders) {
        if (IsIndoor(order.service_type_id) == indoor) ++count;
    }
    if (count == 0) return;

    if (playSound) PlayBell();
    FLog(Format(indoor ? "Novos pedidos indoor: %d" : "Novos pedidos delivery: %d", count));
    for (const TNewOrder& order : orders.orders) {
        if (IsIndoor(order.service_type_id) == indoor) SendOrderToPrint(order);
    }
}

void TWorkflow::SendOrderToPrint(const TNewOrder& order) {
    FLog(Format("Enviando order %d para impressão", order.id));
    try {
        FServices.Api->RequestPrint(order.id);
    } catch (const std::exception&) {
        // The order stays new at the platform and is sent again next cycle.
        FLog(Format("Erro ao enviar order %d para impressão", order.id));
    }
}

void TWorkflow::PlayBell() {
    // The bell is optional; without one, new orders make no sound.
    if (FServices.Bell) FServices.Bell->PlayBell();
}

void TWorkflow::ProcessPrintQueue(const TPrintQueue& queue) {
    FLog(Format("Pedidos na fila para impressão: %d", queue.orders.Count()));
    const TPrintingConfiguration& config = FConfiguration->printing_configuration;
    // What this cycle already put on paper: an answer that lists an order twice must not print
    // its tickets twice. A failed confirmation still prints again in a later cycle, as it must.
    std::set<std::tuple<int, int, std::string>> printed;
    for (const TOrderItem& order : queue.orders) {
        // The copy count follows the order's kind, the same indoor test used for new orders.
        const int copies =
            IsIndoor(order.service_type_id) ? config.indoor_num_copies : config.delivery_num_copies;
        for (const TDocumentItem& document : order.documents) {
            // A quit cuts the queue short; what is left waits for the next start.
            if (StopRequested()) return;
            TPrintingGroupItem group;
            // A document whose group is missing from the current configuration is skipped and gets
            // no history record.
            if (!FConfiguration->FindPrintingGroup(document.printing_group_id, group)) {
                FLog(Format("Grupo de impressora %d não foi encontrado",
                            document.printing_group_id));
                continue;
            }
            // The Base64 text is part of the key, so two different documents of one order for the
            // same group both print.
            auto key = std::make_tuple(order.id, document.printing_group_id, document.document);
            if (printed.count(key) > 0) {
                FLog(Format("Documento da ordem %d repetido na fila: já impresso neste ciclo",
                            order.id));
                continue;
            }
            // A document damaged on the way would print as junk and be confirmed as printed.
            TBytes text;
            if (!DecodeBase64Strict(document.document, text)) {
                FLog(Format("Documento da ordem %d com Base64 inválido: não impresso", order.id));
                continue;
            }
            // Not guarded: a printer that cannot be activated ends the cycle.
            FServices.Printer->Configure(TPosPrinterModelo::ppEscPosEpson, group.printer_path,
                                         group.columns);
            // `sent` tells a print failure apart from a confirmation that failed after the paper
            // came out.
            bool sent = false;
            std::string result = "impresso";
            try {
                FServices.Printer->Print(text, copies);
                sent = true;
                // Inserted before AcceptOrder, so a document whose confirmation throws is still
                // not printed twice in this cycle.
                printed.insert(std::move(key));
                FServices.Api->AcceptOrder(order.id);
                // Counted only once the platform has accepted the confirmation.
                ++FDocumentsPrinted;
            } catch (const std::exception& e) {
                // Not confirmed: the platform keeps the order queued and it prints again.
                FLog(Format("Falha ao imprimir e/ou confirmar a ordem %d", order.id));
                result = (sent ? "impresso, não confirmado: " : "falha: ") + std::string(e.what());
            }
            // Every attempt that reached Print is recorded, failures included; skipped documents
            // are not.
            RecordPrint(order.id, group, copies, sent, result);
        }
    }
}

void TWorkflow::RecordPrint(int orderId, const TPrintingGroupItem& group, int copies, bool printed,
                            const std::string& result) {
    if (!FServices.History) return;
    TPrintRecord record;
    record.OrderId = orderId;
    record.PrintingGroupId = group.id;
    record.Port = group.printer_path;
    record.Columns = group.columns;
    record.Time = FServices.Clock->Now();
    record.Copies = copies;
    record.Printed = printed;
    record.Result = result;
    // Taken from the printer after the attempt: whatever it reports as the bytes of its last
    // document.
    record.Bytes = FServices.Printer->LastDocumentBytes();
    FServices.History->Record(std::move(record));
}

bool RunWorkflowTick(IWorkflow& workflow, const TLogProc& log, const IClock& clock,
                     int intervalSeconds, std::string* error) {
    bool failed = false;
    std::string message;
    try {
        workflow.RunCycle();
    } catch (const std::exception& e) {
        message = e.what();
        failed = true;
    } catch (...) {
        message = "Erro desconhecido";
        failed = true;
    }
    if (failed) {
        log(message);
        if (error != nullptr) *error = message;
    }
    if (failed) {
        // The next run time is only reported here; the caller's timer decides when the next cycle
        // actually runs.
        const TDateTime next = clock.Now() + std::chrono::seconds(intervalSeconds);
        log("Erro [Próxima execução " + FormatLongTime(next) + "]");
    }
    return !failed;
}

}  // namespace ruvelo
