// The spooler transport against the real CUPS: raw queues created by the test (one sending to a
// loopback listener, one to the "rvcapture:" backend that records each job's bytes and title).
// CUPS is started by tools/test-services.sh; without it these tests fail.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "device/device_test_support.h"
#include "device/pos_device.h"

namespace ruvelo {
namespace {

using namespace std::string_literals;
using testing::TLoopbackListener;
using testing::TTempDir;

bool CupsRunning() { return std::system("lpstat -r 2>/dev/null | grep -q 'is running'") == 0; }

// A raw CUPS queue with a unique name, removed (with its jobs) by the destructor.
class TCupsQueue {
public:
    explicit TCupsQueue(const std::string& deviceUri) {
        static std::atomic<int> counter{0};
        Name = "rvdev_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
        Created =
            std::system(
                ("lpadmin -p " + Name + " -E -v '" + deviceUri + "' >/dev/null 2>&1").c_str()) == 0;
    }
    ~TCupsQueue() {
        std::system(("cancel -a -x " + Name + " >/dev/null 2>&1").c_str());
        std::system(("lpadmin -x " + Name + " >/dev/null 2>&1").c_str());
    }
    TCupsQueue(const TCupsQueue&) = delete;
    TCupsQueue& operator=(const TCupsQueue&) = delete;
    std::string Name;
    bool Created = false;
};

// Waits for the capture backend's "<base>.<n>.bin" files; returns how many complete jobs exist.
size_t WaitForCapturedJobs(const std::string& base, size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    size_t found = 0;
    while (std::chrono::steady_clock::now() < end) {
        found = 0;
        while (std::filesystem::exists(base + "." + std::to_string(found + 1) + ".bin")) ++found;
        if (found >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return found;
}

class SpoolerCupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CupsRunning()) << "CUPS não está rodando: execute tools/test-services.sh";
    }
};

TEST_F(SpoolerCupsTest, RawJobReachesThePrinterByteForByte) {
    TLoopbackListener printer;
    TCupsQueue queue("socket://127.0.0.1:" + std::to_string(printer.Port()));
    ASSERT_TRUE(queue.Created);
    TBytes ticket;
    for (int i = 0; i < 256; ++i) ticket += static_cast<char>(i);
    ticket += "\x1b@\x00\x00 fim\n"s;

    std::string upper = queue.Name;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    TPosDevice device;
    device.SetPorta("raw:" + upper);  // any letter case
    ASSERT_EQ(device.DeviceType(), TPosDeviceType::dtRawPrinter);
    device.Ativar();
    device.EnviaString(ticket);
    device.Desativar();
    EXPECT_EQ(printer.WaitFor(ticket.size()), ticket);
}

TEST_F(SpoolerCupsTest, EachSendIsOneJobTitledTPosDevice) {
    TTempDir dir;
    const std::string base = dir.File("job");
    TCupsQueue queue("rvcapture:" + base);
    ASSERT_TRUE(queue.Created);
    TPosDevice device;
    device.SetPorta(queue.Name);  // a bare installed name is a spooler port too
    ASSERT_EQ(device.DeviceType(), TPosDeviceType::dtRawPrinter);
    device.Ativar();
    const TBytes first = "primeira\x00via\n"s;
    const TBytes second = "\x1dV\x00segunda"s;
    device.EnviaString(first);
    device.EnviaString(second);
    device.Desativar();

    ASSERT_EQ(WaitForCapturedJobs(base, 2), 2u) << "a CUPS não entregou os dois trabalhos";
    EXPECT_EQ(testing::ReadFileBytes(base + ".1.bin"), first);
    EXPECT_EQ(testing::ReadFileBytes(base + ".2.bin"), second);
    EXPECT_EQ(testing::ReadFileBytes(base + ".1.title"), "TPosDevice");
    EXPECT_EQ(testing::ReadFileBytes(base + ".2.title"), "TPosDevice");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(base + ".3.bin"));
}

TEST_F(SpoolerCupsTest, UnknownPrinterFailsAtActivation) {
    const std::string name = "rvdev_inexistente_" + std::to_string(::getpid());
    TPosDevice device;
    device.SetPorta("RAW:" + name);
    try {
        device.Ativar();
        ADD_FAILURE() << "activated a missing printer";
    } catch (const ERuveloError& e) {
        EXPECT_EQ(std::string(e.what()), "Impressora não encontrada [" + name + "]");
    }
    EXPECT_FALSE(device.Ativo());
}

TEST_F(SpoolerCupsTest, RefusedJobIsAnError) {
    TTempDir dir;
    TCupsQueue queue("rvcapture:" + dir.File("job"));
    ASSERT_TRUE(queue.Created);
    ASSERT_EQ(std::system(("cupsreject " + queue.Name + " >/dev/null 2>&1").c_str()), 0);
    TPosDevice device;
    device.SetPorta("RAW:" + queue.Name);
    device.Ativar();
    try {
        device.EnviaString("pedido 42");
        ADD_FAILURE() << "a queue that rejects jobs reported the ticket printed";
    } catch (const ERuveloError& e) {
        EXPECT_NE(std::string(e.what()).find(queue.Name), std::string::npos) << e.what();
    }
}

TEST_F(SpoolerCupsTest, DefaultPrinterPortFollowsADefaultInstanceToItsQueue) {
    // The user's default is an instance of a queue; "*" must print on that queue, not on
    // whichever printer comes first in the list. Of two queues, the later one in the list is
    // made the default, so the first printer is never the right answer.
    TTempDir dir;
    TCupsQueue one("rvcapture:" + dir.File("one"));
    TCupsQueue two("rvcapture:" + dir.File("two"));
    ASSERT_TRUE(one.Created && two.Created);
    const std::vector<std::string> printers = ListarImpressoras();
    const auto at = [&](const std::string& name) {
        return std::find(printers.begin(), printers.end(), name) - printers.begin();
    };
    const bool twoLater = at(two.Name) > at(one.Name);
    const std::string target = twoLater ? two.Name : one.Name;
    const std::string base = dir.File(twoLater ? "two" : "one");
    std::filesystem::create_directories(dir.File(".cups"));
    {
        std::ofstream options(dir.File(".cups/lpoptions"));
        options << "Dest " << target << "/ticket\nDefault " << target << "/ticket\n";
    }
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", dir.Path().c_str(), 1);
    // CUPS reads HOME once per thread, so the printing runs on a thread of its own.
    std::string error;
    std::thread([&] {
        try {
            TPosDevice device;
            device.SetPorta("*");
            device.Ativar();
            device.EnviaString("padrao");
            device.Desativar();
        } catch (const std::exception& e) {
            error = e.what();
        }
    }).join();
    if (oldHome != nullptr) {
        ::setenv("HOME", savedHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
    ASSERT_EQ(error, "");
    ASSERT_EQ(WaitForCapturedJobs(base, 1), 1u) << "the ticket went to another printer";
    EXPECT_EQ(testing::ReadFileBytes(base + ".1.bin"), "padrao");
}

TEST_F(SpoolerCupsTest, PortListStartsWithThePrintersInCupsOrder) {
    TTempDir dir;
    TCupsQueue queue("rvcapture:" + dir.File("job"));
    ASSERT_TRUE(queue.Created);
    const std::vector<std::string> printers = ListarImpressoras();
    EXPECT_NE(std::find(printers.begin(), printers.end(), queue.Name), printers.end());
    // Other tests may add queues meanwhile, so only the shape of the list is compared.
    const std::vector<std::string> ports = ListarPortas();
    EXPECT_NE(std::find(ports.begin(), ports.end(), "RAW:" + queue.Name), ports.end());
    const auto firstSerial = std::find_if(
        ports.begin(), ports.end(), [](const std::string& p) { return p.rfind("RAW:", 0) != 0; });
    for (auto it = firstSerial; it != ports.end(); ++it) {
        EXPECT_TRUE(it->rfind("COM", 0) == 0 || it->rfind("/dev/tty", 0) == 0) << *it;
    }
}

}  // namespace
}  // namespace ruvelo
