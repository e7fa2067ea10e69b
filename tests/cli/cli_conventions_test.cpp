// What every ruvelo-print command shares: --help and -h with the command's own usage, --version,
// --opt=value and "--", and the exit statuses 0 (success), 1 (failure), 2 (bad command line).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

class CliConventionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = fs::temp_directory_path() /
              ("ruvelo-cli-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(Dir);
        ASSERT_TRUE(fs::exists(Exe())) << Exe() << " was not built";
    }
    void TearDown() override {
        for (int i = 0; i < 20; ++i) {  // under wine a finished child's handles may linger
            std::error_code ec;
            fs::remove_all(Dir, ec);
            if (!ec) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static fs::path Exe() {
        fs::path exe = fs::path(RUVELO_BIN_DIR) / "ruvelo-print";
        if (!fs::exists(exe)) exe += ".exe";
        return exe;
    }
    TRun Run(const std::string& args) {
        // Fresh files for every run: under wine the previous child may still hold its own.
        ++FRuns;
        const fs::path out = Dir / ("out-" + std::to_string(FRuns));
        const fs::path err = Dir / ("err-" + std::to_string(FRuns));
        const std::string cmd = "\"" + Exe().string() + "\" " + args + " > \"" + out.string() +
                                "\" 2> \"" + err.string() + "\"";
        TRun run;
#ifdef _WIN32
        // cmd.exe drops the first and the last quote of a line that starts with one. Under wine on
        // a busy machine the shell itself sometimes fails to start (-1: nothing ran), so that one
        // outcome is tried again.
        for (int i = 0; i < 3; ++i) {
            run.Status = std::system(("\"" + cmd + "\"").c_str());
            if (run.Status != -1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
#else
        const int raw = std::system(cmd.c_str());
        run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
        run.Out = ReadFile(out);
        run.Err = ReadFile(err);
        return run;
    }
    // The command names the general help lists ("  name ..." lines).
    std::vector<std::string> ListedCommands() {
        const TRun help = Run("--help");
        EXPECT_EQ(help.Status, 0);
        std::vector<std::string> names;
        std::istringstream in(help.Out);
        for (std::string line; std::getline(in, line);) {
            if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] >= 'a' &&
                line[2] <= 'z') {
                names.push_back(line.substr(2, line.find_first_of(" \r", 2) - 2));
            }
        }
        return names;
    }

    fs::path Dir;
    int FRuns = 0;
};

TEST_F(CliConventionsTest, EveryListedCommandAnswersHelpWithItsOwnUsage) {
    const std::vector<std::string> names = ListedCommands();
    for (const char* required :
         {"run", "configure", "status", "diagnose", "ports", "send", "render", "print"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), required), names.end()) << required;
    }
    // Commands this platform does not build are not offered.
    for (const char* simulatorCommand : {"demo", "simulate", "virtual-printer"}) {
        EXPECT_EQ(std::find(names.begin(), names.end(), simulatorCommand) != names.end(),
                  RUVELO_EXPECT_SIMULATOR == 1)
            << simulatorCommand;
    }
    for (const std::string& name : names) {
        for (const std::string& args :
             {name + " --help", name + " -h", "help " + name, name + " --bogus --help"}) {
            const TRun run = Run(args);
            EXPECT_EQ(run.Status, 0) << args << "\n" << run.Err;
            EXPECT_EQ(run.Out.rfind("uso: ruvelo-print " + name, 0), 0u) << args << "\n" << run.Out;
            EXPECT_EQ(run.Err, "") << args;
        }
    }
}

TEST_F(CliConventionsTest, VersionNamesTheProjectVersionAndRevision) {
    for (const char* flag : {"--version", "-V"}) {
        const TRun run = Run(flag);
        EXPECT_EQ(run.Status, 0) << flag;
        EXPECT_EQ(
            run.Out.rfind(std::string("ruvelo-print ") + RUVELO_PROJECT_VERSION + " (revisão ", 0),
            0u)
            << run.Out;
    }
}

TEST_F(CliConventionsTest, BadCommandLinesExitWithTwoAndSayWhy) {
    const struct {
        const char* Args;
        const char* Message;
    } cases[] = {
        {"", "uso: ruvelo-print"},
        {"imprimir", "comando desconhecido: imprimir"},
        {"run --bogus", "opção desconhecida: --bogus"},
        {"run --interval", "a opção --interval requer um valor"},
        {"run --interval=0", "intervalo inválido"},
        {"run extra", "argumento inesperado: extra"},
        {"render --columns=x", "valor inválido para --columns: x"},
        {"render --base64=1", "a opção --base64 não aceita valor"},
        {"ports extra", "uso: ruvelo-print ports"},
        {"send x.bin", "informe --port PORTA"},
        {"configure --token t", "informe --token e --url"},
        {"status --json=sim", "a opção --json não aceita valor"},
        {"diagnose extra", "argumento inesperado: extra"},
    };
    for (const auto& c : cases) {
        const TRun run = Run(c.Args);
        EXPECT_EQ(run.Status, 2) << c.Args;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << c.Args << "\n" << run.Err;
    }
}

TEST_F(CliConventionsTest, EqualsFormAndDoubleDashReachTheCommand) {
    { std::ofstream(Dir / "doc.txt", std::ios::binary) << "<ce>Mesa 7</ce>\n"; }
    const std::string doc = "\"" + (Dir / "doc.txt").string() + "\"";
    const TRun spaced = Run("render --columns 32 " + doc);
    ASSERT_EQ(spaced.Status, 0) << spaced.Err;
    const TRun joined = Run("render --columns=32 -- " + doc);
    EXPECT_EQ(joined.Status, 0) << joined.Err;
    EXPECT_EQ(joined.Out, spaced.Out);
    // After "--" an option-like word is a file name: a failure (1), not a usage error.
    const TRun file = Run("render -- --columns");
    EXPECT_EQ(file.Status, 1);
    EXPECT_NE(file.Err.find("--columns não encontrado"), std::string::npos) << file.Err;
}

}  // namespace
}  // namespace ruvelo
