// The Windows serial transport under wine: two COM ports of the wine prefix are linked to the two
// ends of a socat pseudo-terminal pair (socat is started through wine, which runs Unix programs
// too), and both ends are driven through the Windows communications API.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "device/device_platform.h"
#include "device/pos_device.h"
#include "device/wine_shell.h"

namespace ruvelo {
namespace {

using testing::UnixFileExists;
using testing::UnixShell;

class SerialWineTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_NE(prefix, nullptr) << "WINEPREFIX não definido";
        const unsigned pid = GetCurrentProcessId();
        Number = 100 + static_cast<int>(pid % 120) * 2;
        Dir = "/tmp/ruvelo-device-wine-" + std::to_string(pid);
        LinkA = std::string(prefix) + "/dosdevices/com" + std::to_string(Number);
        LinkB = std::string(prefix) + "/dosdevices/com" + std::to_string(Number + 1);
        // The links are pseudo-terminals, which wine does not stat: the shell waits for them
        // and leaves a plain file as the signal.
        UnixShell("mkdir -p " + Dir + "; (socat pty,raw,echo=0,link=" + Dir +
                  "/a pty,raw,echo=0,link=" + Dir + "/b >/dev/null 2>&1 & echo $! > " + Dir +
                  "/pid); for i in $(seq 1 200); do [ -e " + Dir + "/b ] && [ -e " + Dir +
                  "/a ] && touch " + Dir + "/ready && break; sleep 0.05; done");
        ASSERT_TRUE(UnixFileExists(Dir + "/ready")) << "socat não criou os pseudo-terminais";
        UnixShell("ln -sfn " + Dir + "/a " + LinkA + "; ln -sfn " + Dir + "/b " + LinkB);
        PortA = "COM" + std::to_string(Number);
        PortB = "COM" + std::to_string(Number + 1);
    }
    void TearDown() override {
        UnixShell("rm -f " + LinkA + " " + LinkB + "; kill $(cat " + Dir +
                  "/pid) 2>/dev/null; rm -rf " + Dir);
    }

    int Number = 0;
    std::string Dir, LinkA, LinkB, PortA, PortB;
};

TEST_F(SerialWineTest, BytesAndAnswersCrossTheLine) {
    TPosDevice host;
    TPosDevice printer;
    host.SetPorta(PortA);
    printer.SetPorta(PortB);
    host.Ativar();
    printer.Ativar();

    TBytes all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    host.SetSendBytesCount(64);
    host.EnviaString(all);
    EXPECT_EQ(printer.LeString(5000, 256), all);

    printer.EnviaString(std::string("ID\rZ"));
    EXPECT_EQ(host.LeString(3000, 0, "\r"), "ID");
    EXPECT_EQ(host.LeString(3000), "Z");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host.LeString(500), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));

    std::vector<std::string> ports;
    host.AcharPortasSeriais(ports, Number + 1);
    EXPECT_NE(std::find(ports.begin(), ports.end(), PortB), ports.end());
    printer.Desativar();
    host.Desativar();
}

TEST_F(SerialWineTest, MissingPortFailsWithTheSystemError) {
    TPosDevice device;
    device.SetPorta("COM" + std::to_string(Number + 2));  // no such link
    try {
        device.Ativar();
        ADD_FAILURE() << "opened a missing port";
    } catch (const ECommunicationError& e) {
        EXPECT_EQ(e.Code(), ERROR_FILE_NOT_FOUND) << e.what();
        EXPECT_EQ(std::string(e.what()).rfind("Communication error 2: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(device.Ativo());
}

}  // namespace
}  // namespace ruvelo
