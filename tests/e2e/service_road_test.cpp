// The service as a user runs it: the real ruvelo-print process ("run" with a 2-second interval)
// against the loopback platform, printing the kitchen ticket through a CUPS raw queue and the
// counter receipt over TCP, both into virtual printers. The road of one order, then the failure
// roads: the platform failing, a printer switched off, a confirmation lost, and all of it at once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"
#include "simulator_test_support.h"
#include "workflow/print_history.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kCycleWait = 30s;  // generous: a cycle every 2 s, CUPS delivery, sanitizers

// Runs a shell command line built from fixed words and our own generated names.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The logs folder also holds the print history, the status file and the activity log files;
// only the exchange logs of failed calls are named by the time of the call ("sshhddmmyyyy.txt",
// "-N" before the extension for a second one in the same second).
bool IsExchangeLog(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.size() < 16 || name.compare(name.size() - 4, 4, ".txt") != 0) return false;
    const std::string stem = name.substr(0, name.size() - 4);
    const std::size_t dash = stem.find('-');
    const std::string stamp = stem.substr(0, dash);
    const auto digits = [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return c >= '0' && c <= '9'; });
    };
    return stamp.size() == 12 && digits(stamp) &&
           (dash == std::string::npos || digits(stem.substr(dash + 1)));
}

class ServiceRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = MakeTempDir("e2e");
        static std::atomic<int> serial{0};
        FQueue = Format("rv_e2e_%d_%d", static_cast<int>(::getpid()), serial++);

        FKitchen = std::make_unique<TVirtualPrinter>(
            TVirtualPrinterOptions{"127.0.0.1", 0, FDir / "out", "cozinha", {}});
        FCounter = std::make_unique<TVirtualPrinter>(
            TVirtualPrinterOptions{"127.0.0.1", 0, FDir / "out", "balcao", {}});
        FKitchen->Start();
        FCounter->Start();
        // CUPS is started by tools/test-services.sh; without it this fails here, clearly.
        ASSERT_EQ(Shell(Format("lpadmin -p %s -E -v socket://127.0.0.1:%d", FQueue.c_str(),
                               FKitchen->Port())),
                  0)
            << "lpadmin failed: is CUPS running (tools/test-services.sh)?";
        FQueueCreated = true;

        FPlatform.SetConfiguration(
            {{"printing_configuration",
              {{"printing_service_enabled", true},
               {"indoor_auto_accept", true},
               {"indoor_play_sound", false},
               {"indoor_num_copies", 1},
               {"delivery_auto_accept", true},
               {"delivery_play_sound", false},
               {"delivery_num_copies", 1}}},
             {"printing_groups", nlohmann::json::array({{{"id", 1},
                                                         {"name", "Cozinha"},
                                                         {"printer_path", "RAW:" + FQueue},
                                                         {"columns", 42}},
                                                        {{"id", 2},
                                                         {"name", "Balcão"},
                                                         {"printer_path", CounterPath()},
                                                         {"columns", 48}}})}});
        FPlatform.Start();
        std::ofstream(FDir / "ruvelo.ini", std::ios::binary)
            << "[client]\r\ntoken=e2e-token\r\nurl=" << FPlatform.BaseUrl() << "\r\n";
    }

    void TearDown() override {
        StopService();
        FPlatform.Stop();
        if (FQueueCreated) {
            Shell("cancel -a -x " + FQueue);
            Shell("lpadmin -x " + FQueue);
        }
        FKitchen->Stop();
        FCounter->Stop();
        if (!HasFailure()) fs::remove_all(FDir);
    }

    std::string CounterPath() const { return Format("TCP:127.0.0.1:%d", FCounter->Port()); }

    void StartService() {
        const std::string binary = std::string(RUVELO_BIN_DIR) + "/ruvelo-print";
        ASSERT_TRUE(fs::exists(binary)) << binary;
        FService = std::make_unique<TChildProcess>(
            std::vector<std::string>{binary, "run", "--config", (FDir / "ruvelo.ini").string(),
                                     "--logs", (FDir / "logs").string(), "--interval", "2"},
            (FDir / "stdout.txt").string(), (FDir / "stderr.txt").string());
    }

    // SIGTERM quits like the tray's "Sair"; the process must end by itself with status 0.
    void StopService() {
        if (!FService) return;
        FService->Signal(SIGTERM);
        EXPECT_EQ(FService->WaitExit(15s), 0) << "the service did not end cleanly on SIGTERM";
        FService.reset();
    }

    std::string Activity() const { return ReadFile(FDir / "stdout.txt"); }

    // The activity messages (without the time stamp), in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> out;
        std::istringstream lines(Activity());
        for (std::string line; std::getline(lines, line);) {
            const size_t dash = line.find(" - ");
            if (dash != std::string::npos) out.push_back(line.substr(dash + 3));
        }
        return out;
    }

    bool Logged(const std::string& text) const {
        return Activity().find(text) != std::string::npos;
    }

    // Every order created so far has been confirmed, and every one of its tickets reached its
    // printer at least once (the kitchen ticket through CUPS, the receipt over TCP).
    void ExpectEveryOrderPrintedAndAccepted() {
        ASSERT_TRUE(WaitUntil(
            [&] {
                const TSimulatorState state = FPlatform.State();
                return state.OrdersAccepted == state.OrdersCreated;
            },
            kCycleWait))
            << Activity() << ReadFile(FDir / "stderr.txt");
        const TSimulatorState state = FPlatform.State();
        EXPECT_TRUE(state.New.empty());
        EXPECT_TRUE(state.Queued.empty());
        for (int id : state.Accepted) {
            const std::string barcode = Format("{BPED%06d", id);
            auto printed = [&](TVirtualPrinter& printer, const std::string& mark) {
                for (const TPrintJob& job : printer.Jobs()) {
                    if (job.Bytes.find(barcode) != std::string::npos &&
                        job.Bytes.find(mark) != std::string::npos) {
                        return true;
                    }
                }
                return false;
            };
            EXPECT_TRUE(WaitUntil([&] { return printed(*FKitchen, "COZINHA"); }, 10s))
                << "kitchen ticket of order " << id;
            EXPECT_TRUE(printed(*FCounter, Format("acompanhar/%d", id)))
                << "receipt of order " << id;
        }
    }

    fs::path FDir;
    std::string FQueue;
    bool FQueueCreated = false;
    std::unique_ptr<TVirtualPrinter> FKitchen, FCounter;
    TPlatformSimulator FPlatform{TSimulatorOptions{"127.0.0.1", 0, "e2e-token", {}, 3}};
    std::unique_ptr<TChildProcess> FService;
};

TEST_F(ServiceRoadTest, RoadOfOneOrder) {
    const int id = FPlatform.CreateOrder(1);
    StartService();
    ExpectEveryOrderPrintedAndAccepted();

    const std::vector<std::string> expected = {
        "Serviço iniciado",
        "Verificando pedidos",
        "Carregando configurações de impressão",
        "Novos pedidos indoor: 1",
        Format("Enviando order %d para impressão", id),
        "Pedidos na fila para impressão: 1",
    };
    const std::vector<std::string> messages = Messages();
    auto at = messages.begin();
    for (const std::string& line : expected) {
        at = std::find(at, messages.end(), line);
        ASSERT_NE(at, messages.end()) << "missing or out of order: " << line << "\n" << Activity();
    }
    const TSimulatorState state = FPlatform.State();
    EXPECT_EQ(state.RequestPrintCalls, 1);
    EXPECT_EQ(state.AcceptCalls, 2);  // once per printed document
    EXPECT_EQ(state.Unauthorized, 0);

    // The kitchen ticket went through the spooler byte for byte as the engine made it: the
    // initialisation, the accented text in Windows-1252, the cut.
    ASSERT_TRUE(FKitchen->WaitForJobs(1, 10s, true));
    const std::string kitchen = ReadFile(FKitchen->Jobs()[0].TxtPath);
    EXPECT_NE(kitchen.find("[SPACING 5][CODEPAGE 16]"), std::string::npos) << kitchen;
    EXPECT_NE(kitchen.find("[IMAGE 48×24]"), std::string::npos) << kitchen;
    EXPECT_NE(kitchen.find("[CUT]"), std::string::npos) << kitchen;
    StopService();
    // No call failed, so no exchange log.
    for (const auto& entry : fs::directory_iterator(FDir / "logs")) {
        EXPECT_FALSE(IsExchangeLog(entry.path())) << entry.path();
    }
}

// A ticket lost at the printer is printed again from the history, without the platform.
TEST_F(ServiceRoadTest, PrintedOrderIsInTheHistoryAndReprintsAsSecondCopy) {
    const int id = FPlatform.CreateOrder(2);
    StartService();
    ExpectEveryOrderPrintedAndAccepted();
    StopService();
    const int acceptsBefore = FPlatform.State().AcceptCalls;
    const std::string binary = std::string(RUVELO_BIN_DIR) + "/ruvelo-print";
    const std::string logs = (FDir / "logs").string();
    auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin(), binary);
        TChildProcess child(words, (FDir / "cmd-out.txt").string(),
                            (FDir / "cmd-err.txt").string());
        return child.WaitExit(20s);
    };

    // Both documents of the order are listed, each line starting with its ID.
    ASSERT_EQ(run({"history", "--logs", logs, "--order", std::to_string(id)}), 0)
        << ReadFile(FDir / "cmd-err.txt");
    std::string receiptId;
    int lines = 0;
    std::istringstream listing(ReadFile(FDir / "cmd-out.txt"));
    for (std::string line; std::getline(listing, line); ++lines) {
        EXPECT_NE(line.find(Format("pedido %d ", id)), std::string::npos) << line;
        if (line.find(CounterPath()) != std::string::npos)
            receiptId = line.substr(0, line.find(' '));
    }
    EXPECT_EQ(lines, 2) << ReadFile(FDir / "cmd-out.txt");
    ASSERT_FALSE(receiptId.empty()) << ReadFile(FDir / "cmd-out.txt");
    const std::optional<TPrintRecord> entry =
        TPrintHistory(HistoryFolder(FDir / "logs"), {}).Find(receiptId);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->OrderId, id);
    EXPECT_TRUE(entry->Printed);
    EXPECT_NE(FCounter->Jobs().back().Bytes.find(entry->Bytes), std::string::npos)
        << "the history keeps the bytes the printer received";

    // The reprint reaches another loopback printer: the "2ª VIA" line, then the same bytes.
    TVirtualPrinter spare({"127.0.0.1", 0, FDir / "spare", "spare", {}});
    spare.Start();
    ASSERT_EQ(run({"reprint", receiptId, "--logs", logs, "--port",
                   Format("TCP:127.0.0.1:%d", spare.Port())}),
              0)
        << ReadFile(FDir / "cmd-err.txt");
    ASSERT_TRUE(spare.WaitForJobs(1, 10s, true));
    const std::string header = std::string(
        "\x1B\x74\x10\x1B\x61\x01\x1B\x21\x38"
        "2\xAA VIA"
        "\x1B\x21\x00\x1B\x61\x00\n\n",
        23);
    EXPECT_EQ(spare.Jobs()[0].Bytes, header + entry->Bytes);
    EXPECT_TRUE(fs::exists(FDir / "spare" / "spare-0001.png")) << "a picture beside .bin and .txt";
    EXPECT_EQ(FPlatform.State().AcceptCalls, acceptsBefore) << "nothing confirmed again";

    // The same ticket drawn from the history.
    const fs::path picture = FDir / "receipt.png";
    ASSERT_EQ(run({"preview", "--history", receiptId, "--logs", logs, "--out", picture.string()}),
              0)
        << ReadFile(FDir / "cmd-err.txt");
    EXPECT_EQ(ReadFile(picture).substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_NE(run({"reprint", "../../etc/passwd", "--logs", logs}), 0);
}

TEST_F(ServiceRoadTest, PlatformErrorIsLoggedAndTheNextCycleRetries) {
    FPlatform.InjectFault({kOpNewOrders, 500, 1, 0, false, false});
    FPlatform.CreateOrder(2);
    StartService();
    ExpectEveryOrderPrintedAndAccepted();
    EXPECT_TRUE(Logged("Http Code: 500 Msg: File ")) << Activity();
    EXPECT_TRUE(Logged("Erro [Próxima execução ")) << Activity();
    // The failed cycle fetched nothing after the failing call: one more new-orders call than
    // print-queue calls (two while a cycle is between them).
    const TSimulatorState state = FPlatform.State();
    const int gap = state.Calls.at(kOpNewOrders) - state.Calls.at(kOpPrintQueue);
    EXPECT_TRUE(gap == 1 || gap == 2) << gap;
    ASSERT_TRUE(fs::exists(FDir / "logs"));
    int logs = 0;
    for (const auto& entry : fs::directory_iterator(FDir / "logs")) {
        if (!IsExchangeLog(entry.path())) continue;
        ++logs;
        const std::string dump = ReadFile(entry.path());
        EXPECT_NE(dump.find("HTTP Code: 500"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("e2e-token"), std::string::npos) << "the token reached the log";
    }
    EXPECT_EQ(logs, 1);
}

TEST_F(ServiceRoadTest, PrinterDownIsRetriedUntilItIsBack) {
    FCounter->Stop();
    const int id = FPlatform.CreateOrder(2);
    StartService();
    const std::string activation = "Falha ao ativar a impressora " + CounterPath();
    ASSERT_TRUE(WaitUntil([&] { return Logged(activation); }, kCycleWait)) << Activity();
    // The kitchen ticket printed and was confirmed; the receipt waits in the queue.
    EXPECT_EQ(FPlatform.State().Queued, std::vector<int>{id});
    EXPECT_EQ(FPlatform.State().OrdersAccepted, 0);
    EXPECT_EQ(FPlatform.State().AcceptCalls, 1);  // the kitchen ticket only
    FCounter->Start();
    ExpectEveryOrderPrintedAndAccepted();
    EXPECT_EQ(FCounter->JobCount(), 1u);
}

// The printer answers that it has no paper: the engine refuses to print, nothing is confirmed for
// that ticket, and it prints once the paper is back.
TEST_F(ServiceRoadTest, PaperOutIsRetriedOnceRefilled) {
    FCounter->SetPaperOut(true);
    const int id = FPlatform.CreateOrder(1);
    StartService();
    const std::string failure = Format("Falha ao imprimir e/ou confirmar a ordem %d", id);
    ASSERT_TRUE(WaitUntil([&] { return Logged(failure); }, kCycleWait)) << Activity();
    EXPECT_EQ(FPlatform.State().Queued, std::vector<int>{id});
    for (const TPrintJob& job : FCounter->Jobs()) {
        EXPECT_EQ(job.Bytes.find("acompanhar"), std::string::npos) << "printed without paper";
    }
    FCounter->SetPaperOut(false);
    ExpectEveryOrderPrintedAndAccepted();
}

TEST_F(ServiceRoadTest, FailedConfirmationPrintsAgainAndIsNeverLost) {
    FPlatform.InjectFault({kOpAccept, 500, 2, 0, false, false});
    const int id = FPlatform.CreateOrder(1);
    StartService();
    ExpectEveryOrderPrintedAndAccepted();
    EXPECT_TRUE(Logged(Format("Falha ao imprimir e/ou confirmar a ordem %d", id))) << Activity();
    EXPECT_EQ(FPlatform.State().FaultsServed, 2);
}

// Every kind of fault at once, a printer switched off and on, and orders arriving meanwhile:
// every order still ends printed and confirmed.
TEST_F(ServiceRoadTest, EveryOrderEndsPrintedAndAcceptedWhateverTheFaults) {
    const std::vector<TSimulatorFault> faults = {
        {kOpConfiguration, 503, 1, 0, false, false},
        {kOpNewOrders, 500, 2, 0, false, false},
        {kOpNewOrders, 0, 1, 0, true, false},
        {kOpPrintQueue, 0, 1, 0, false, true},
        {kOpPrintQueue, 0, 1, 0, true, false},
        {kOpPrintQueue, 502, 1, 0, false, false},
        {kOpRequestPrint, 500, 2, 0, false, false},
        {kOpAccept, 500, 3, 0, false, false},
        {"*", 0, 2, 400, false, false},
    };
    int injected = 0;
    for (const TSimulatorFault& fault : faults) {
        FPlatform.InjectFault(fault);
        injected += fault.Count;
    }
    for (int type : {1, 2, 1}) FPlatform.CreateOrder(type);
    StartService();
    ASSERT_TRUE(WaitUntil([&] { return FPlatform.State().AcceptCalls > 0; }, kCycleWait))
        << Activity();
    FCounter->Stop();
    FPlatform.CreateOrder(2);
    std::this_thread::sleep_for(3s);
    FCounter->Start();
    FPlatform.CreateOrder(3);
    ExpectEveryOrderPrintedAndAccepted();
    EXPECT_EQ(FPlatform.State().OrdersCreated, 5);
    EXPECT_TRUE(WaitUntil([&] { return FPlatform.State().FaultsServed == injected; }, kCycleWait))
        << FPlatform.State().FaultsServed << " of " << injected << " faults served";
}

}  // namespace
}  // namespace ruvelo::simulator
