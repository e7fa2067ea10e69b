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

#include "posprinter/escpos_stream.h"
#include "posprinter/hex_helpers.h"
#include "posprinter/pos_printer.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;
using testing::Hex;

// Opens in binary mode so CR/LF bytes reach the comparisons unchanged, which matters because every
// check below compares output byte for byte.
std::string LerArquivo(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each test gets a private temporary directory. Run sends the child's stdout and stderr into files
// there, then loads them into out and err.
class RenderCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Adding steady-clock ticks to the test name makes a leftover directory from an earlier
        // run unlikely to be reused.
        dir = fs::temp_directory_path() /
              (std::string("ruvelo-render-") + info->name() + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(dir);
        // An ASSERT in SetUp stops the test with a clear message when the binary is missing,
        // instead of every Run failing through the shell.
        ASSERT_TRUE(fs::exists(Exe())) << Exe() << " was not built";
    }
    void TearDown() override {
        // Under Windows the finished child's handles may linger for a moment.
        for (int i = 0; i < 20; ++i) {
            // The error_code overload never throws. Twenty tries 50 ms apart give the directory
            // about one second to free up before it is left behind.
            std::error_code ec;
            fs::remove_all(dir, ec);
            if (!ec) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    static fs::path Exe() {
        // RUVELO_BIN_DIR comes from the build. When the bare name is absent, the ".exe" name is
        // used.
        fs::path exe = fs::path(RUVELO_BIN_DIR) / "ruvelo-print";
        if (!fs::exists(exe)) exe += ".exe";
        return exe;
    }
    static fs::path Fixture(const char* name) {
        return fs::path(RUVELO_FIXTURES_DIR) / "engine" / name;
    }
    // Runs ruvelo-print with `args`; returns whether it exited with 0.
    bool Run(const std::string& args) {
        // The executable and both redirect targets are quoted so paths with spaces work. The args
        // are inserted as they are, so callers quote their own paths and may add their own
        // redirection, such as "< file".
        const std::string cmd = "\"" + Exe().string() + "\" " + args + " > \"" +
                                (dir / "out").string() + "\" 2> \"" + (dir / "err").string() + "\"";
#ifdef _WIN32
        // cmd.exe drops the first and the last quote of a line that starts with one.
        const int rc = std::system(("\"" + cmd + "\"").c_str());
#else
        // A nonzero result can mean either that the shell failed or that the program exited with
        // an error; both count as failure.
        const int rc = std::system(cmd.c_str());
#endif
        // Both files are read only after the child ends, so out and err always describe the latest
        // Run.
        out = LerArquivo(dir / "out");
        err = LerArquivo(dir / "err");
        return rc == 0;
    }
    // The golden receipt is stored as hex text and turned into bytes by Hex.
    static TBytes Expected() { return Hex(LerArquivo(Fixture("receipt.expected.hex"))); }

    fs::path dir;
    std::string out;
    std::string err;
};

TEST_F(RenderCliTest, GoldenReceiptMatchesByteForByte) {
    // 32 columns is the width the golden bytes were worked out for. An empty stderr also proves
    // this fixture triggers no encoding note.
    ASSERT_TRUE(Run("render --columns 32 \"" + Fixture("receipt.txt").string() + "\"")) << err;
    EXPECT_HEX_EQ(Expected(), out);
    EXPECT_EQ("", err);
}

// The benchmarks' 40-line ticket: the engine's fast paths (tag lookup, line ends, aligned blocks)
// must not change a byte of what it prints.
TEST_F(RenderCliTest, GoldenReferenceTicketMatchesByteForByte) {
    // Two ".." steps lead from the fixtures directory to the bench directory.
    const fs::path ticket =
        fs::path(RUVELO_FIXTURES_DIR) / ".." / ".." / "bench" / "reference-ticket.txt";
    // With --encoding cp1252 the document's bytes go out as they are (see EncodingOfTheDocument),
    // so no conversion can hide a changed byte.
    ASSERT_TRUE(Run("render --encoding cp1252 \"" + ticket.string() + "\"")) << err;
    EXPECT_HEX_EQ(Hex(LerArquivo(Fixture("reference-ticket.expected.hex"))), out);
}

TEST_F(RenderCliTest, CopiesFromWrappedBase64OnStandardInput) {
    ASSERT_TRUE(Run("render --base64 --copies 2 --columns 32 < \"" +
                    Fixture("receipt.b64").string() + "\""))
        << err;
    // The receipt's own "</zera>" carries the initialisation sequence, so no copy gets a prefix.
    const TBytes uma = Expected();
    // Two copies are exactly two receipts back to back, with nothing between or around them.
    EXPECT_HEX_EQ(uma + uma, out);

    // "-" reads the document from standard input. Zero copies is accepted as success and writes no
    // byte.
    ASSERT_TRUE(Run("render --copies 0 - < \"" + Fixture("receipt.txt").string() + "\""));
    EXPECT_EQ("", out);
}

TEST_F(RenderCliTest, BadInputGivesAnErrorAndNoBytes) {
    struct Row {
        const char* args;
        const char* message;
    };
    // This path is never created, so it gives the file-not-found case.
    const std::string missing = (dir / "nao-existe.txt").string();
    // This document is valid up to its picture tag, which names a BMP that does not exist. The
    // failure therefore happens while decoding, after the arguments were accepted, and must still
    // leave stdout empty.
    std::ofstream(dir / "bmp.txt") << "antes<bmp>" << (dir / "sem.bmp").string() << "</bmp>";
    // Each row pairs arguments with a fragment of stderr. A columns value of 0 or 99999999 is
    // rejected, and so is -1 copies, while 0 copies passes in the previous test.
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
        // Standard input is fed a valid receipt, so a failure can only come from the arguments.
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
    // A "FILE:" port sends the printed bytes to that file; stdout stays empty.
    const fs::path prn = dir / "saida.prn";
    ASSERT_TRUE(Run("print --port \"FILE:" + prn.string() + "\" --columns 32 \"" +
                    Fixture("receipt.txt").string() + "\""))
        << err;
    EXPECT_EQ("", out);
    EXPECT_HEX_EQ(Expected(), LerArquivo(prn));
}

TEST_F(RenderCliTest, EncodingOfTheDocument) {
    struct Row {
        const char* name;
        const char* options;
        TBytes file;
        TBytes printed;        // empty with a message: the command fails
        std::string mensagem;  // a part of stderr; empty: nothing at all
    };
    // This note is expected only when no encoding is asked and the file is UTF-8 with non-ASCII
    // bytes. ASCII-only and CP1252 files pass silently, and an explicit --encoding utf-8 converts
    // without the note. In the last row the four-byte character is dropped, the two-byte one
    // becomes the single byte 0xE7, and stderr counts one character lost.
    const std::string nota = "nota: documento em UTF-8 convertido para Windows-1252";
    const Row rows[] = {
        {"utf8_file_is_converted", "", "P\xC3\xA3o", "P\xE3o", nota},
        {"cp1252_file_goes_as_it_is", "", "P\xE3o", "P\xE3o", ""},
        {"ascii_file_needs_no_note", "", "Pao", "Pao", ""},
        {"cp1252_asked_sends_utf8_bytes", "--encoding cp1252", "P\xC3\xA3o", "P\xC3\xA3o", ""},
        {"utf8_asked", "--encoding utf-8", "P\xC3\xA3o", "P\xE3o", ""},
        {"utf8_asked_for_a_cp1252_file", "--encoding utf-8", "P\xE3o", "",
         "o documento não é UTF-8 válido"},
        {"unknown_encoding", "--encoding latin1", "Pao", "",
         "valor inválido para --encoding: latin1"},
        {"character_without_cp1252_byte", "", "a\xF0\x9F\x98\x80\xC3\xA7", "a\xE7",
         "1 caractere(s) sem equivalente em Windows-1252"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Binary mode writes the row's bytes exactly, with no newline translation.
        std::ofstream(dir / "doc.txt", std::ios::binary) << r.file;
        const bool ok =
            Run("render " + std::string(r.options) + " \"" + (dir / "doc.txt").string() + "\"");
        if (r.printed.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ("", out);
        } else {
            ASSERT_TRUE(ok) << err;
            // Every successful render starts with these six bytes. They equal what "</zera>"
            // yields in the tag tests after its first two bytes.
            EXPECT_HEX_EQ(Hex("1B 33 05 1B 74 10") + r.printed, out);
        }
        if (r.mensagem.empty()) {
            EXPECT_EQ("", err);
        } else {
            EXPECT_NE(std::string::npos, err.find(r.mensagem)) << err;
        }
    }
    // A Base64 document is decoded first, then read like a file.
    std::ofstream(dir / "doc.b64", std::ios::binary) << "UMOjbw==";  // "Pão" in UTF-8
    ASSERT_TRUE(Run("render --base64 \"" + (dir / "doc.b64").string() + "\"")) << err;
    EXPECT_HEX_EQ(Hex("1B 33 05 1B 74 10") + "P\xE3o", out);
}

TEST_F(RenderCliTest, TagsListsTheWholeTagLanguage) {
    ASSERT_TRUE(Run("tags")) << err;
    // A default component holds the same tag registry that the "tags" command lists.
    TPosPrinter registro;
    const TPosTags& tags = registro.TagProcessor().Tags;
    for (std::size_t i = 0; i < tags.Count(); ++i) {
        SCOPED_TRACE(tags[i].Nome());
        // A block tag is shown as its opening name, "...", and a closer built from the name
        // without its '<'. For example, "<ce>" becomes "<ce>...</ce>".
        const std::string uso =
            tags[i].EhBloco ? tags[i].Nome() + "...</" + tags[i].Nome().substr(1) : tags[i].Nome();
        // Each usage must start a line indented by two spaces and be followed by a space, so a
        // name cannot match inside a longer one.
        const std::size_t linha = out.find("\n  " + uso + " ");
        ASSERT_NE(std::string::npos, linha) << out;
        // Only single-line help texts are searched for, and only from the tag's own line onward.
        if (!tags[i].Ajuda.empty() && tags[i].Ajuda.find('\n') == std::string::npos) {
            EXPECT_NE(std::string::npos, out.find(tags[i].Ajuda, linha)) << out;
        }
    }
    // The command takes no arguments, so an extra one must fail.
    EXPECT_FALSE(Run("tags extra"));
}

TEST_F(RenderCliTest, SampleTicketIsTheReadmesTestPrint) {
    // Two parent_path steps from the fixtures directory give the project root.
    const fs::path raiz = fs::path(RUVELO_FIXTURES_DIR).parent_path().parent_path();
    // The README must still show the very command this test runs against the example ticket.
    EXPECT_NE(
        std::string::npos,
        LerArquivo(raiz / "README.md").find("ruvelo-print print --port PORT examples/pedido.txt"));
    const fs::path prn = dir / "teste.prn";
    ASSERT_TRUE(Run("print --port \"FILE:" + prn.string() + "\" \"" +
                    (raiz / "examples" / "pedido.txt").string() + "\""))
        << err;
    const TBytes impresso = LerArquivo(prn);
    std::string erro;
    // The printed file must parse as an ESC/POS stream; any parse error text comes back in erro.
    EXPECT_TRUE(testing::ParseEscPosStream(impresso, nullptr, &erro)) << erro;
    // The file is UTF-8 as an editor writes it; the printer gets Windows-1252.
    EXPECT_NE(std::string::npos, impresso.find("Pagamento: cart\xE3o na entrega"));
    // The example is UTF-8 with accents, so the conversion note is expected on stderr.
    EXPECT_NE(std::string::npos, err.find("nota: documento em UTF-8")) << err;
}

// A network printer on 127.0.0.1: answers the real-time status and information requests and
// keeps every other byte as printed data.
class TImpressoraTcp {
public:
    // Binding port 0 lets the system choose a free port, read back through Porta. listen runs
    // before the thread starts, so a client may connect as soon as the constructor returns. The
    // server handles a single connection.
    explicit TImpressoraTcp(unsigned char papel) : FPapel(papel) {
        FAcceptor.open(asio::ip::tcp::v4());
        FAcceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        FAcceptor.listen();
        FThread = std::thread([this] { Servir(); });
    }
    // With no client, accept would block forever and join would hang. A throwaway connection of
    // our own releases it.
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
    // Joining waits until the client has closed its connection, which ends Servir's read loop.
    // Only then is FImpresso read, so no race is possible. The no-op thread keeps FThread joinable
    // for the destructor's join.
    TBytes Impresso() {
        FThread.join();
        FThread = std::thread([] {});
        return FImpresso;
    }

private:
    // Accepts one connection and sets FAceito even when accept failed, so the destructor never
    // connects again. Bytes gather in pendente because a request can arrive split across reads.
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
                // A status request takes three bytes, except with the argument 8, which consumes
                // four. Argument 4 is answered with FPapel, argument 1 with 0x04, and anything
                // else with 0x00.
                if (resto.size() >= 3 && resto.compare(0, 2, "\x10\x04") == 0) {
                    const char pedido = resto[2];
                    // 1: drawer closed, nothing else; 2: no off-line cause; 4: the paper sensor.
                    resposta = TBytes(1, pedido == 4   ? static_cast<char>(FPapel)
                                         : pedido == 1 ? '\x04'
                                                       : '\x00');
                    usado = pedido == 8 ? 4 : 3;
                } else if (resto.size() >= 3 && resto.compare(0, 2, "\x1D\x72") == 0) {
                    resposta = TBytes(1, '\0');  // the after-ticket status: paper present
                    usado = 3;
                } else if (resto.size() >= 3 && resto.compare(0, 2, "\x1D\x49") == 0) {
                    // The argument '2' gets one byte back; any other argument gets the three bytes
                    // "_X" and NUL.
                    resposta = resto[2] == '2' ? TBytes("\x02") : TBytes("_X\0", 3);
                    usado = 3;
                } else if ((resto[0] == '\x10' || resto[0] == '\x1D') && resto.size() < 3) {
                    break;  // the rest of a request is still on its way
                } else {
                    // Any byte that starts none of the requests above counts as printed data. This
                    // includes a prefix byte followed by unknown bytes.
                    FImpresso += resto[0];
                    usado = 1;
                }
                if (!resposta.empty()) asio::write(socket, asio::buffer(resposta), ec);
                i += usado;
            }
            // Consumed bytes are dropped, and any incomplete request stays at the front.
            pendente.erase(0, i);
        }
    }

    // The byte given back for the paper-sensor request.
    unsigned char FPapel;
    asio::io_context FIo;
    // Members are constructed in declaration order, so FIo already exists when the acceptor is
    // built on it.
    asio::ip::tcp::acceptor FAcceptor{FIo};
    TBytes FImpresso;
    // Atomic because it is written on the server thread and read in the destructor on the test
    // thread.
    std::atomic<bool> FAceito{false};
    std::thread FThread;
};

TEST_F(RenderCliTest, PrintOverTcpChecksTheStatusFirst) {
    {
        // With 0x60 as the paper answer, the command must fail with the paper message before
        // sending a single receipt byte.
        TImpressoraTcp semPapel(0x60);
        EXPECT_FALSE(Run("print --port TCP:127.0.0.1:" + std::to_string(semPapel.Porta()) + " \"" +
                         Fixture("receipt.txt").string() + "\""));
        EXPECT_NE(std::string::npos, err.find("Impressora Sem Papel")) << err;
        EXPECT_EQ("", semPapel.Impresso());
    }
    // Answer bytes are not counted as printed data, so with 0x00 the data received must equal the
    // golden receipt exactly.
    TImpressoraTcp ok(0x00);
    ASSERT_TRUE(Run("print --port TCP:127.0.0.1:" + std::to_string(ok.Porta()) +
                    " --columns 32 \"" + Fixture("receipt.txt").string() + "\""))
        << err;
    EXPECT_HEX_EQ(Expected(), ok.Impresso());
}

}  // namespace
}  // namespace ruvelo
