// The render and print subcommands as a user runs them: a real ruvelo-print process, a golden
// receipt using every simple tag, and its bytes worked out by hand.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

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
    void TearDown() override {
        // Under Windows the finished child's handles may linger for a moment.
        for (int i = 0; i < 20; ++i) {
            std::error_code ec;
            fs::remove_all(dir, ec);
            if (!ec) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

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
        {"render --columns 0", "valor inválido para --columns: 0"},
        {"render --columns 99999999", "valor inválido para --columns: 99999999"},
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

// A network printer on 127.0.0.1: answers the real-time status and information requests and
// keeps every other byte as printed data.
class TImpressoraTcp {
public:
    explicit TImpressoraTcp(unsigned char papel) : FPapel(papel) {
        FAcceptor.open(asio::ip::tcp::v4());
        FAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        FAcceptor.listen();
        FThread = std::thread([this] { Servir(); });
    }
    ~TImpressoraTcp() {
        if (!FAceito) {
            // Nobody came (the command failed early): a connection of our own ends the wait.
            asio::io_context io;
            asio::ip::tcp::socket wake(io);
            asio::error_code ec;
            wake.connect({asio::ip::make_address("127.0.0.1"), Porta()}, ec);
        }
        FThread.join();
    }
    TImpressoraTcp(const TImpressoraTcp&) = delete;
    TImpressoraTcp& operator=(const TImpressoraTcp&) = delete;
    unsigned short Porta() const { return FAcceptor.local_endpoint().port(); }
    TBytes Impresso() {
        FThread.join();
        FThread = std::thread([] {});
        return FImpresso;
    }

private:
    void Servir() {
        asio::error_code ec;
        asio::ip::tcp::socket socket(FIo);
        FAcceptor.accept(socket, ec);
        FAceito = true;
        if (ec) return;
        TBytes pendente;
        char buf[4096];
        for (;;) {
            const std::size_t n = socket.read_some(asio::buffer(buf), ec);
            if (ec) return;
            pendente.append(buf, n);
            std::size_t i = 0;
            while (i < pendente.size()) {
                const TBytes resto = pendente.substr(i);
                TBytes resposta;
                std::size_t usado = 0;
                if (resto.size() >= 3 && resto.compare(0, 2, "\x10\x04") == 0) {
                    const char pedido = resto[2];
                    // 1: drawer closed, nothing else; 2: no off-line cause; 4: the paper sensor.
                    resposta = TBytes(1, pedido == 4   ? static_cast<char>(FPapel)
                                         : pedido == 1 ? '\x04'
                                                       : '\x00');
                    usado = pedido == 8 ? 4 : 3;
                } else if (resto.size() >= 3 && resto.compare(0, 2, "\x1D\x49") == 0) {
                    resposta = resto[2] == '2' ? TBytes("\x02") : TBytes("_X\0", 3);
                    usado = 3;
                } else if ((resto[0] == '\x10' || resto[0] == '\x1D') && resto.size() < 3) {
                    break;  // the rest of a request is still on its way
                } else {
                    FImpresso += resto[0];
                    usado = 1;
                }
                if (!resposta.empty()) asio::write(socket, asio::buffer(resposta), ec);
                i += usado;
            }
            pendente.erase(0, i);
        }
    }

    unsigned char FPapel;
    asio::io_context FIo;
    asio::ip::tcp::acceptor FAcceptor{FIo};
    TBytes FImpresso;
    std::atomic<bool> FAceito{false};
    std::thread FThread;
};

TEST_F(RenderCliTest, PrintOverTcpChecksTheStatusFirst) {
    {
        TImpressoraTcp semPapel(0x60);
        EXPECT_FALSE(Run("print --port TCP:127.0.0.1:" + std::to_string(semPapel.Porta()) + " \"" +
                         Fixture("receipt.txt").string() + "\""));
        EXPECT_NE(std::string::npos, err.find("Impressora Sem Papel")) << err;
        EXPECT_EQ("", semPapel.Impresso());
    }
    TImpressoraTcp ok(0x00);
    ASSERT_TRUE(Run("print --port TCP:127.0.0.1:" + std::to_string(ok.Porta()) +
                    " --columns 32 \"" + Fixture("receipt.txt").string() + "\""))
        << err;
    EXPECT_HEX_EQ(Expected(), ok.Impresso());
}

}  // namespace
}  // namespace ruvelo
