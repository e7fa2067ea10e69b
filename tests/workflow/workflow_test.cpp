// The workflow cycle, new orders and the print queue, driven with a fake clock, a fake platform
// and a recording printer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/stop_token.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_platform.h"
#include "workflow/workflow.h"

namespace ruvelo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClock;
using testing::FakePlatform;

// Writes each configure and print as a line into the shared Calls vector, next to the bell's
// lines, so their order can be checked. It can fail activation for listed ports and fail every
// print.
class RecordingPrinter final : public IDocumentPrinter {
public:
    explicit RecordingPrinter(std::vector<std::string>& calls) : FCalls(calls) {}
    std::set<std::string> FailConfigure;
    bool FailPrint = false;

    void Configure(TPosPrinterModelo model, const std::string& port, int columns) override {
        // Every configure must ask for the Epson ESC/POS model.
        EXPECT_EQ(model, TPosPrinterModelo::ppEscPosEpson);
        FCalls.push_back("configure " + port + " " + std::to_string(columns));
        if (FailConfigure.count(port)) {
            // Uses the same wording as the real printer's activation failure, so the cycle-ending
            // path sees that text.
            throw ERuveloError("Falha ao ativar a impressora " + port + " com a mensagem x");
        }
    }
    void Print(const TBytes& text, int copies) override {
        // Records the decoded text and the copy count before any throw, so a failed print still
        // appears in Calls.
        FCalls.push_back("print " + text + " x" + std::to_string(copies));
        if (FailPrint) throw EPosPrinterException("Impressora Sem Papel");
    }

private:
    std::vector<std::string>& FCalls;
};

class CountingBell final : public IBell {
public:
    explicit CountingBell(std::vector<std::string>& calls) : FCalls(calls) {}
    // Rings into the same Calls vector, so bells interleave with printer calls in order.
    void PlayBell() override { FCalls.push_back("bell"); }

private:
    std::vector<std::string>& FCalls;
};

class WorkflowTest : public ::testing::Test {
protected:
    // Platform and Printer are raw pointers saved before ownership moves into services. The test
    // keeps its own shared pointer to the clock.
    WorkflowTest() {
        auto platform = std::make_unique<FakePlatform>();
        Platform = platform.get();
        auto printer = std::make_unique<RecordingPrinter>(Calls);
        Printer = printer.get();
        TWorkflowServices services;
        services.Api = std::move(platform);
        services.Clock = Clock;
        services.Bell = std::make_unique<CountingBell>(Calls);
        services.Printer = std::move(printer);
        Workflow = std::make_unique<TWorkflow>([this](const std::string& m) { Log.push_back(m); },
                                               std::move(services));
        // Group 1 is "TCP:kitchen" at 48 columns and group 2 is "TCP:counter" at 32. These widths
        // appear in the configure calls.
        Platform->Groups = {{1, "TCP:kitchen", 48}, {2, "TCP:counter", 32}};
    }

    // Base64 of a short text, so printed documents are readable in assertions.
    static std::string B64(const std::string& text) {
        static const char* alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        size_t i = 0;
        // Each full 3-byte group becomes a 24-bit value, emitted 6 bits at a time from the top.
        // Worked: "abc" is 0x616263, which splits into 24, 22, 9, 35, giving "YWJj".
        for (; i + 2 < text.size(); i += 3) {
            const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                               (static_cast<unsigned char>(text[i + 1]) << 8) |
                               static_cast<unsigned char>(text[i + 2]);
            for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
        }
        // One or two leftover bytes give two or three characters, padded with "=" to four. Worked:
        // "a" is 0x610000, which gives indices 24 and 16, so "YQ==".
        if (i < text.size()) {
            unsigned v = static_cast<unsigned char>(text[i]) << 16;
            if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
            out += alphabet[(v >> 18) & 63];
            out += alphabet[(v >> 12) & 63];
            out += i + 1 < text.size() ? alphabet[(v >> 6) & 63] : '=';
            out += '=';
        }
        return out;
    }

    // The clock is shared with the workflow, so Advance and Set here move the workflow's time.
    std::shared_ptr<FakeClock> Clock = std::make_shared<FakeClock>();
    FakePlatform* Platform = nullptr;
    RecordingPrinter* Printer = nullptr;
    std::vector<std::string> Calls;  // bell and printer, in order
    std::vector<std::string> Log;
    std::unique_ptr<TWorkflow> Workflow;
};

// Counts exact, whole-string matches only.
int CountOf(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<int>(std::count(v.begin(), v.end(), s));
}

TEST_F(WorkflowTest, FirstCycleLoadsTheConfigurationThenReloadsOnlyAfterSixWholeMinutes) {
    struct Step {
        std::chrono::milliseconds advance;
        bool reload;
    };
    // Loaded at 10:00:00; cycles at 10:05:45 (5 whole minutes), 10:06:00 (6), then the clock
    // moved back an hour (absolute difference) and a cycle right after that.
    const std::vector<Step> steps = {
        {0ms, true}, {345s, false}, {15s, true}, {-1h, true}, {10s, false}};
    // For each step: move the clock, clear both records, run one cycle and count the configuration
    // loads.
    for (const Step& step : steps) {
        Clock->Advance(step.advance);
        Platform->Calls.clear();
        Log.clear();
        Workflow->RunCycle();
        EXPECT_EQ(CountOf(Platform->Calls, "configuration"), step.reload ? 1 : 0)
            << "after advancing " << step.advance.count() << " ms";
        // Every cycle logs "Verificando pedidos" first. A reload adds its own line right after.
        ASSERT_FALSE(Log.empty());
        EXPECT_EQ(Log[0], "Verificando pedidos");
        if (step.reload) {
            EXPECT_EQ(Log[1], "Carregando configurações de impressão");
        }
    }
}

TEST_F(WorkflowTest, ResetAndFailedLoadMakeTheNextCycleLoadAgain) {
    Workflow->RunCycle();
    // Reset drops the held configuration, so the next cycle loads it even though no time has
    // passed.
    Workflow->ResetPrintingConfiguration();
    Platform->Calls.clear();
    Workflow->RunCycle();
    EXPECT_EQ(CountOf(Platform->Calls, "configuration"), 1);

    Clock->Advance(7min);
    Platform->FailConfiguration = true;
    const TDateTime loadedAt = Workflow->LastConfigurationLoad();
    // After 7 minutes a reload is due. Its failure throws out of RunCycle, leaves no configuration
    // held, and keeps the earlier load time.
    EXPECT_THROW(Workflow->RunCycle(), ERuveloError);
    EXPECT_EQ(Workflow->Configuration(), nullptr);
    EXPECT_EQ(Workflow->LastConfigurationLoad(), loadedAt);

    Platform->FailConfiguration = false;
    Platform->Calls.clear();
    Clock->Advance(30s);
    // Only 30 s later the cycle still loads first, because there is no configuration to use.
    Workflow->RunCycle();
    EXPECT_EQ(Platform->Calls.front(), "configuration");
}

TEST_F(WorkflowTest, PrintingSwitchedOffEndsTheCycleAfterTheConfiguration) {
    // With the service disabled, the cycle logs that and stops before asking for new orders.
    Platform->Config.printing_service_enabled = false;
    Workflow->RunCycle();
    EXPECT_EQ(Log, (std::vector<std::string>{"Verificando pedidos",
                                             "Carregando configurações de impressão",
                                             "O serviço de impressão está desabilitado"}));
    EXPECT_EQ(Platform->Calls, std::vector<std::string>{"configuration"});
}

TEST_F(WorkflowTest, MixedNewOrdersAreHandledIndoorFirstWithBellsAndRequests) {
    // Each pair is an order ID and a kind value. The log shows 1 counted as indoor, and 2 and 0 as
    // delivery. Order 12's print request will fail.
    Platform->NewOrders = {{10, 2}, {11, 1}, {12, 0}, {13, 1}};
    Platform->FailRequestPrint = {12};
    Workflow->RunCycle();
    // Indoor orders are sent first, in the order listed, then delivery. A failed request is logged
    // and the rest carry on, and the queue is still read.
    EXPECT_EQ(Log, (std::vector<std::string>{
                       "Verificando pedidos", "Carregando configurações de impressão",
                       "Novos pedidos indoor: 2", "Enviando order 11 para impressão",
                       "Enviando order 13 para impressão", "Novos pedidos delivery: 2",
                       "Enviando order 10 para impressão", "Enviando order 12 para impressão",
                       "Erro ao enviar order 12 para impressão"}));
    // One bell per kind that had new orders, not one per order: four requests, two bells.
    EXPECT_EQ(Calls, (std::vector<std::string>{"bell", "bell"}));
    EXPECT_EQ(Platform->Calls, (std::vector<std::string>{"configuration", "new", "request-print 11",
                                                         "request-print 13", "request-print 10",
                                                         "request-print 12", "queue"}));
}

TEST_F(WorkflowTest, AutoAcceptOffLeavesThatKindAloneAndSoundFlagOnlyRings) {
    Platform->Config.indoor_auto_accept = false;
    Platform->Config.delivery_play_sound = false;
    // Order 1 is indoor with auto-accept off, so it gets no request. Order 2, with kind value 3,
    // is still requested. Neither one rings.
    Platform->NewOrders = {{1, 1}, {2, 3}};
    Workflow->RunCycle();
    EXPECT_TRUE(Calls.empty());  // no bell at all
    EXPECT_EQ(CountOf(Platform->Calls, "request-print 1"), 0);
    EXPECT_EQ(CountOf(Platform->Calls, "request-print 2"), 1);
}

TEST_F(WorkflowTest, NewOrdersFailureEndsTheCycleBeforeTheQueue) {
    Platform->FailNewOrders = true;
    // The failed new-orders call goes out of RunCycle as an exception.
    EXPECT_THROW(Workflow->RunCycle(), ERuveloError);
    EXPECT_EQ(CountOf(Platform->Calls, "queue"), 0);
}

TEST_F(WorkflowTest, QueueIsPrintedPerDocumentWithTheKindsCopiesAndAcceptedOncePerDocument) {
    // Two copies for indoor documents and zero for delivery.
    Platform->Config.indoor_num_copies = 2;
    Platform->Config.delivery_num_copies = 0;
    // Order 42 has documents for groups 1, 2 and the unconfigured 9. Order 43, with kind value 5,
    // takes the delivery count of zero. Order 44 has no documents.
    Platform->Queue = {{42, 1, {{B64("kitchen"), 1}, {B64("counter"), 2}, {B64("lost"), 9}}},
                       {43, 5, {{B64("zero"), 1}}},
                       {44, 1, {}}};
    Workflow->RunCycle();
    // The document for group 9 causes no printer call. Zero copies still reaches Print as "x0".
    EXPECT_EQ(Calls, (std::vector<std::string>{"configure TCP:kitchen 48", "print kitchen x2",
                                               "configure TCP:counter 32", "print counter x2",
                                               "configure TCP:kitchen 48", "print zero x0"}));
    EXPECT_EQ(Platform->Calls, (std::vector<std::string>{"configuration", "new", "queue",
                                                         "accept 42", "accept 42", "accept 43"}));
    EXPECT_EQ(Log[2], "Pedidos na fila para impressão: 3");
    EXPECT_EQ(Log[3], "Grupo de impressora 9 não foi encontrado");
    // Worked: two documents of order 42 plus one of order 43 give 3.
    EXPECT_EQ(Workflow->DocumentsPrinted(), 3);
}

TEST_F(WorkflowTest, PrintOrAcceptFailureIsLoggedAndTheQueueGoesOn) {
    Platform->Queue = {{1, 1, {{B64("a"), 1}}}, {2, 1, {{B64("b"), 1}}}};
    Platform->FailAccept = {1};
    Workflow->RunCycle();
    EXPECT_EQ(CountOf(Calls, "print a x1"), 1);  // printed although its confirmation failed
    EXPECT_EQ(CountOf(Log, "Falha ao imprimir e/ou confirmar a ordem 1"), 1);
    EXPECT_EQ(CountOf(Platform->Calls, "accept 2"), 1);
    EXPECT_EQ(Workflow->DocumentsPrinted(), 1);  // only what the platform took

    // With every print failing, no order is accepted. Each failure is logged with its order.
    Printer->FailPrint = true;
    Platform->Calls.clear();
    Workflow->RunCycle();
    EXPECT_EQ(CountOf(Platform->Calls, "accept 1") + CountOf(Platform->Calls, "accept 2"), 0);
    EXPECT_EQ(CountOf(Log, "Falha ao imprimir e/ou confirmar a ordem 2"), 1);
}

TEST_F(WorkflowTest, DocumentListedTwiceInOneAnswerPrintsOnceAndAFailedConfirmationRetriesLater) {
    // Order 7 appears twice in one answer. Its "a" document is printed once, while "b", only in
    // the second entry, prints as well.
    Platform->Queue = {{7, 1, {{B64("a"), 1}}}, {7, 1, {{B64("a"), 1}, {B64("b"), 1}}}};
    // Accept fails for order 7, so neither of its documents is confirmed in this cycle.
    Platform->FailAccept = {7};
    Workflow->RunCycle();
    EXPECT_EQ(CountOf(Calls, "print a x1"), 1);
    EXPECT_EQ(CountOf(Calls, "print b x1"), 1);
    EXPECT_EQ(CountOf(Log, "Documento da ordem 7 repetido na fila: já impresso neste ciclo"), 1);

    // Still unconfirmed at the platform: the next cycle must print it again.
    Platform->FailAccept.clear();
    Workflow->RunCycle();
    EXPECT_EQ(CountOf(Calls, "print a x1"), 2);
    // Worked: the first cycle tried 2 accepts that failed, and the second prints "a" and "b" again
    // and accepts both, so Calls, never cleared, holds 2 + 2.
    EXPECT_EQ(CountOf(Platform->Calls, "accept 7"), 2 + 2);
}

TEST_F(WorkflowTest, DamagedBase64IsNeitherPrintedNorConfirmed) {
    // B64 of these 13 bytes is 20 characters. Dropping one leaves 19, which is not a whole number
    // of 4-character groups.
    std::string cut = B64("<n>pedido</n>");
    cut.erase(5, 1);
    Platform->Queue = {{9, 1, {{cut, 1}}}, {10, 1, {{B64("ok"), 1}}}};
    Workflow->RunCycle();
    // Order 10 still prints after the damaged one.
    EXPECT_EQ(Calls, (std::vector<std::string>{"configure TCP:kitchen 48", "print ok x1"}));
    EXPECT_EQ(CountOf(Platform->Calls, "accept 9"), 0);
    EXPECT_EQ(CountOf(Log, "Documento da ordem 9 com Base64 inválido: não impresso"), 1);
}

TEST_F(WorkflowTest, QuitRequestedDuringTheCycleLeavesTheRestOfTheQueue) {
    TStopToken stop;
    // With the scope active and stop already requested before the cycle, nothing in the queue is
    // printed or accepted.
    const TStopScope scope(stop);
    Platform->Queue = {{1, 1, {{B64("a"), 1}}}};
    stop.RequestStop();
    Workflow->RunCycle();
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(CountOf(Platform->Calls, "accept 1"), 0);
}

TEST_F(WorkflowTest, PrinterThatCannotBeActivatedEndsTheCycle) {
    // Order 1's document goes to group 2, whose port fails to activate. The error ends the cycle
    // before order 2 is configured or printed.
    Platform->Queue = {{1, 1, {{B64("a"), 2}}}, {2, 1, {{B64("b"), 1}}}};
    Printer->FailConfigure = {"TCP:counter"};
    try {
        Workflow->RunCycle();
        FAIL() << "expected the activation failure";
    } catch (const ERuveloError& e) {
        EXPECT_STREQ(e.what(), "Falha ao ativar a impressora TCP:counter com a mensagem x");
    }
    EXPECT_EQ(CountOf(Platform->Calls, "accept 2"), 0);
    EXPECT_EQ(Calls, std::vector<std::string>{"configure TCP:counter 32"});
}

TEST_F(WorkflowTest, TickLogsTheFailureAndTheNextRunTime) {
    // Fixes the time at 14:00:00, so the next run time in the log is known.
    Clock->Set(2025, 2, 3, 14, 0, 0);
    Platform->FailNewOrders = true;
    const TLogProc log = [this](const std::string& m) { Log.push_back(m); };
    // On failure the tick returns false, logs the platform's message, then logs an error line with
    // the next run 30 s later: 14:00:30.
    EXPECT_FALSE(RunWorkflowTick(*Workflow, log, *Clock, 30));
    ASSERT_GE(Log.size(), 2u);
    EXPECT_EQ(Log[Log.size() - 2], "Http Code: 503 Msg: Service Unavailable");
    EXPECT_EQ(Log.back(), "Erro [Próxima execução 14:00:30]");

    Platform->FailNewOrders = false;
    Log.clear();
    // On success it returns true. The configuration loaded during the failed tick is still held,
    // so only the start line is logged.
    EXPECT_TRUE(RunWorkflowTick(*Workflow, log, *Clock, 30));
    EXPECT_EQ(Log, std::vector<std::string>{"Verificando pedidos"});
}

}  // namespace
}  // namespace ruvelo
