// The render and print subcommands as a user runs them: a real ruvelo-print process, a golden
// receipt using every simple tag, and its bytes worked out by hand.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;
using testing::Hex;

std::string LerArquivo(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RenderCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              (std::string("ruvelo-render-") + info->name() + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
        ASSERT_TRUE(fs::exists(Exe())) << Exe() << " was not built";
    }
    void TearDown() override { fs::remove_all(dir); }

    static fs::path Exe() {
        fs::path exe = fs::path(RUVELO_BIN_DIR) / "ruvelo-print";
        if (!fs::exists(exe)) exe += ".exe";
        return exe;
    }
    static fs::path Fixture(const char* name) {
        return fs::path(RUVELO_FIXTURES_DIR) / "engine" / name;
    }
    // Runs ruvelo-print with `args`; returns whether it exited with 0.
    bool Run(const std::string& args) {
        const std::string cmd = "\"" + Exe().string() + "\" " + args + " > \"" +
                                (dir / "out").string() + "\" 2> \"" + (dir / "err").string() + "\"";
#ifdef _WIN32
        // cmd.exe drops the first and the last quote of a line that starts with one.
        const int rc = std::system(("\"" + cmd + "\"").c_str());
#else
        const int rc = std::system(cmd.c_str());
#endif
        out = LerArquivo(dir / "out");
        err = LerArquivo(dir / "err");
        return rc == 0;
    }
    static TBytes Expected() { return Hex(LerArquivo(Fixture("receipt.expected.hex"))); }

    fs::path dir;
    std::string out;
    std::string err;
};

TEST_F(RenderCliTest, GoldenReceiptMatchesByteForByte) {
    ASSERT_TRUE(Run("render --columns 32 \"" + Fixture("receipt.txt").string() + "\"")) << err;
    EXPECT_HEX_EQ(Expected(), out);
    EXPECT_EQ("", err);
}

TEST_F(RenderCliTest, CopiesFromWrappedBase64OnStandardInput) {
    ASSERT_TRUE(Run("render --base64 --copies 2 --columns 32 < \"" +
                    Fixture("receipt.b64").string() + "\""))
        << err;
    // The receipt's own "</zera>" carries the initialisation sequence, so no copy gets a prefix.
    const TBytes uma = Expected();
    EXPECT_HEX_EQ(uma + uma, out);

    ASSERT_TRUE(Run("render --copies 0 - < \"" + Fixture("receipt.txt").string() + "\""));
    EXPECT_EQ("", out);
}

TEST_F(RenderCliTest, BadInputGivesAnErrorAndNoBytes) {
    struct Row {
        const char* args;
        const char* message;
    };
    const std::string missing = (dir / "nao-existe.txt").string();
    std::ofstream(dir / "bmp.txt") << "antes<bmp>" << (dir / "sem.bmp").string() << "</bmp>";
    const Row rows[] = {
        {"render --columns abc", "valor inválido para --columns: abc"},
        {"render --copies -1", "valor inválido para --copies: -1"},
        {"render --bogus", "opção desconhecida: --bogus"},
        {"print", "informe --port PORTA"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        EXPECT_FALSE(Run(std::string(r.args) + " < \"" + Fixture("receipt.txt").string() + "\""));
        EXPECT_EQ("", out);
        EXPECT_NE(std::string::npos, err.find(r.message)) << err;
    }
    EXPECT_FALSE(Run("render \"" + missing + "\""));
    EXPECT_NE(std::string::npos, err.find("não encontrado")) << err;
    EXPECT_FALSE(Run("render \"" + (dir / "bmp.txt").string() + "\""));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos,
              err.find("Arquivo: " + (dir / "sem.bmp").string() + " não encontrado"))
        << err;
}

TEST_F(RenderCliTest, PrintToAFilePortWritesTheSameBytes) {
    const fs::path prn = dir / "saida.prn";
    ASSERT_TRUE(Run("print --port \"FILE:" + prn.string() + "\" --columns 32 \"" +
                    Fixture("receipt.txt").string() + "\""))
        << err;
    EXPECT_EQ("", out);
    EXPECT_HEX_EQ(Expected(), LerArquivo(prn));
}

}  // namespace
}  // namespace ruvelo
