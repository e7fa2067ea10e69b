// "ruvelo-print diagnose" as a support technician runs it: the loopback platform, one working
// virtual printer and one printer nobody listens on.
#include <gtest/gtest.h>

#include <regex>

#include "child_process.h"
#include "core/errors.h"
#include "simulator/platform_simulator.h"
#include "simulator/virtual_printer.h"
#include "simulator_test_support.h"

namespace ruvelo::simulator {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A loopback port with nobody behind it: bound, then closed.
int DeadPort() {
    // Port 0 lets the system pick a free port; once the probe has stopped nothing listens there,
    // so connections to the returned port go unanswered or are refused.
    TVirtualPrinter probe({"127.0.0.1", 0, {}, "", {}});
    probe.Start();
    const int port = probe.Port();
    probe.Stop();
    return port;
}

// Each test gets a fresh temporary folder, a running virtual printer and a platform simulator that
// accepts only the token "diag-token-1234". The simulator serves two printing groups: group 1 on
// the working printer and group 2 on a dead port.
class DiagnoseCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = MakeTempDir("diagnose");
        // The printer must be started before its Port() is read for group 1's printer_path below.
        FPrinter.Start();
        TSimulatorOptions options;
        options.Token = "diag-token-1234";
        FPlatform = std::make_unique<TPlatformSimulator>(options);
        nlohmann::json configuration = TPlatformSimulator::DefaultConfiguration();
        configuration["printing_groups"] = nlohmann::json::array(
            {{{"id", 1},
              {"name", "Cozinha"},
              {"printer_path", "TCP:127.0.0.1:" + std::to_string(FPrinter.Port())},
              {"columns", 42},
              {"template", ""},
              {"default", true}},
             {{"id", 2},
              {"name", "Balcão"},
              {"printer_path", "TCP:127.0.0.1:" + std::to_string(DeadPort())},
              {"columns", 48},
              {"template", ""},
              {"default", false}}});
        FPlatform->SetConfiguration(configuration);
        FPlatform->Start();
    }
    void TearDown() override {
        FPlatform->Stop();
        // A failed test keeps its folder, so out.txt, err.txt and the settings file can still be
        // inspected.
        if (!HasFailure()) fs::remove_all(FDir);
    }
    void WriteSettings(const std::string& token, const std::string& url) {
        // Writes the settings file with CRLF line ends. An empty token still writes the "token="
        // key, which the "Token e URL" case relies on.
        std::ofstream(FDir / "ruvelo.ini", std::ios::binary)
            << "[client]\r\ntoken=" << token << "\r\nurl=" << url << "\r\n";
    }
    // Runs ruvelo-print with its output redirected, then loads stdout into Out for Row. It returns
    // the exit status, or -1 when the run took longer than 60 s and was killed. Arguments in
    // `extra`, such as "--test-print", go after the fixed ones.
    int Diagnose(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {std::string(RUVELO_BIN_DIR) + "/ruvelo-print",
                                         "diagnose",
                                         "--config",
                                         (FDir / "ruvelo.ini").string(),
                                         "--logs",
                                         (FDir / "logs").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        TChildProcess process(args, (FDir / "out.txt").string(), (FDir / "err.txt").string());
        const int status = process.WaitExit(60s);
        Out = ReadFile(FDir / "out.txt");
        return status;
    }
    // The table row that starts with `name`, or "".
    std::string Row(const std::string& name) const {
        std::istringstream in(Out);
        // Only the prefix is compared and the first match wins. Indented sub-rows such as "
        // estado" therefore come from the earliest group printed.
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(name, 0) == 0) return line;
        }
        return "";
    }

    fs::path FDir;
    TVirtualPrinter FPrinter{{"127.0.0.1", 0, {}, "", {}}};
    std::unique_ptr<TPlatformSimulator> FPlatform;
    std::string Out;
};

TEST_F(DiagnoseCommandTest, ReportsTheWorkingAndTheDeadPrinterAndFails) {
    WriteSettings("diag-token-1234", FPlatform->BaseUrl());
    // The exit status is 1 because group 2 cannot be activated, even though group 1 works.
    EXPECT_EQ(Diagnose({"--test-print"}), 1) << Out;
    EXPECT_NE(Row("Plataforma").find("OK    HTTP 200"), std::string::npos) << Out;
    EXPECT_NE(Row("Configuração de impressão").find("2 grupo(s)"), std::string::npos) << Out;
    EXPECT_NE(Row("Grupo 1 Cozinha").find("OK"), std::string::npos) << Out;
    EXPECT_NE(Row("  estado").find("OK    pronta"), std::string::npos) << Out;
    EXPECT_NE(Row("  informações").find("Modelo=Impressora Virtual"), std::string::npos) << Out;
    EXPECT_NE(Row("  ticket de teste").find("OK    impresso"), std::string::npos) << Out;
    const std::string dead = Row("Grupo 2 Balcão");
    EXPECT_NE(dead.find("FALHA Falha ao ativar a impressora TCP:127.0.0.1:"), std::string::npos)
        << Out;
    // The test ticket reached the working printer; the token never reaches the output.
    ASSERT_TRUE(FPrinter.WaitForJobs(1, 10s, true));
    EXPECT_NE(FPrinter.Jobs().front().Bytes.find("TESTE DE IMPRESS"), std::string::npos);
    // The output must name the platform's state without ever echoing the token from the settings
    // file.
    EXPECT_EQ(Out.find("diag-token-1234"), std::string::npos);
    // Diagnose writes nothing: no exchange log, no status, the settings file untouched.
    EXPECT_FALSE(fs::exists(FDir / "logs"));
}

// With only the working printer configured the run succeeds. Without "--test-print" no test ticket
// reaches it, and paper out on the same printer then turns the next run into a failure.
TEST_F(DiagnoseCommandTest, OnlyPrintersThatWorkGiveSuccess) {
    nlohmann::json configuration = TPlatformSimulator::DefaultConfiguration();
    configuration["printing_groups"] = nlohmann::json::array(
        {{{"id", 1},
          {"name", "Cozinha"},
          {"printer_path", "TCP:127.0.0.1:" + std::to_string(FPrinter.Port())},
          {"columns", 42},
          {"template", ""},
          {"default", true}}});
    FPlatform->SetConfiguration(configuration);
    WriteSettings("diag-token-1234", FPlatform->BaseUrl());
    EXPECT_EQ(Diagnose(), 0) << Out;
    for (const TPrintJob& job : FPrinter.Jobs()) {  // status requests only
        EXPECT_EQ(job.Bytes.find("TESTE"), std::string::npos) << "printed without --test-print";
    }
    // The fixture printer stays up between runs, so this flag only affects the second Diagnose
    // call.
    FPrinter.SetPaperOut(true);
    EXPECT_EQ(Diagnose(), 1) << Out;
    EXPECT_NE(Row("  estado").find("FALHA sem papel"), std::string::npos) << Out;
}

TEST_F(DiagnoseCommandTest, PlatformProblemsAreNamed) {
    // Each case rewrites the settings, expects exit status 1 and checks the text in the named row.
    // For example, "wrong-token" against the simulator expects "FALHA HTTP 401" in the
    // "Plataforma" row.
    const struct {
        std::string Token, Url, Row, Expected;
    } cases[] = {
        {"wrong-token", FPlatform->BaseUrl(), "Plataforma", "FALHA HTTP 401"},
        {"diag-token-1234", "http://127.0.0.1:" + std::to_string(DeadPort()), "Plataforma",
         "FALHA conexão recusada"},
        {"", FPlatform->BaseUrl(), "Token e URL", "FALHA Url ou Token inválido"},
    };
    for (const auto& c : cases) {
        WriteSettings(c.Token, c.Url);
        EXPECT_EQ(Diagnose(), 1) << c.Url;
        EXPECT_NE(Row(c.Row).find(c.Expected), std::string::npos) << Out;
    }
    // Without a settings file the check must fail, and diagnose must not create the file.
    fs::remove(FDir / "ruvelo.ini");
    EXPECT_EQ(Diagnose(), 1);
    EXPECT_NE(Row("Arquivo de configurações").find("não existe"), std::string::npos) << Out;
    EXPECT_FALSE(fs::exists(FDir / "ruvelo.ini")) << "diagnose created the settings file";
}

}  // namespace
}  // namespace ruvelo::simulator
