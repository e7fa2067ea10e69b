// The component: properties, activation, the print pipeline, the initialisation rule, buffered
// lines, status refusals over a port that answers, information reads and the diagnostic log.
#include "posprinter/pos_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <system_error>

#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

using testing::Hex;
using namespace std::string_literals;

// The initialisation produced by the fixture's settings: the spacing prefix with 5, then the
// code-page selection for pc1252. The first write of each activation starts with it.
const TBytes kInicializa = Hex("1B 33 05 1B 74 10");

// A name no other test process uses at the same time.
std::filesystem::path Temporario(const std::string& prefixo) {
    // A random number plus the monotonic clock count keeps the name apart from parallel test
    // processes.
    return std::filesystem::temp_directory_path() /
           (prefixo + std::to_string(std::random_device{}()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
}

// Reads a whole file and closes it again (Windows refuses to delete open files).
std::string LerArquivo(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // The file is read whole through rdbuf; in closes when the function returns, before any
    // delete.
    ss << in.rdbuf();
    return ss.str();
}

// A printer behind the hook ("DLL") port: records every write and answers requests from a table.
struct TFakePrinter {
    std::vector<TBytes> Escritas;
    std::map<TBytes, TBytes> Respostas;
    // Replaces answers of Respostas once the first document (a write that is no request) arrives.
    std::map<TBytes, TBytes> RespostasDepois;
    // Holds the reply for the last write until one read takes it; a second read without a new
    // write gets empty bytes.
    TBytes Pendente;
    // Counts activations through the hook; the tests use it to check that the port stays open
    // between copies.
    int Aberturas = 0;
    // When set, the write hook throws before recording, so failed writes never reach Escritas.
    bool FalharEscrita = false;

    void Ligar(TPosDevice& device) {
        device.SetHookAtivar([this](const std::string&, const std::string&) { ++Aberturas; });
        device.SetHookEnviaString([this](const TBytes& b) {
            if (FalharEscrita) throw ERuveloError("Falha de escrita");
            Escritas.push_back(b);
            // Every write that is not a request copies RespostasDepois over Respostas, so replies
            // change from the first document on and stay changed. The lookup below already sees
            // the new table.
            if (!EhPedido(b)) {
                for (const auto& [pedido, resposta] : RespostasDepois) Respostas[pedido] = resposta;
            }
            auto it = Respostas.find(b);
            // A write with no table entry clears the pending reply, so the next read sees silence.
            Pendente = it == Respostas.end() ? TBytes() : it->second;
        });
        device.SetHookLeString([this](int, int, TBytes& r) {
            r = Pendente;
            Pendente.clear();
        });
    }
    // A printer that answers the information requests at once (so status reads stay quick).
    void ComInformacoes() {
        // Replies start with "_" and end with NUL; the information read strips both, as
        // InformationReadAndCapabilities shows.
        Respostas[Hex("1D 49 42")] = "_EPSON\0"s;
        Respostas[Hex("1D 49 41")] = "_1.0\0"s;
        Respostas[Hex("1D 49 43")] = "_TM\0"s;
        Respostas[Hex("1D 49 44")] = "_123\0"s;
        Respostas[Hex("1D 49 32")] = "\x02";
    }
    // One byte for each of the three real-time status requests, plus the paper-sensor reply.
    void Status(unsigned char s1, unsigned char s2, unsigned char s4) {
        Respostas[Hex("10 04 01")] = TBytes(1, static_cast<char>(s1));
        Respostas[Hex("10 04 02")] = TBytes(1, static_cast<char>(s2));
        Respostas[Hex("10 04 04")] = TBytes(1, static_cast<char>(s4));
        Respostas[Hex("1D 72 01")] = TBytes(1, '\0');  // paper sensed after the document
    }
    static bool EhPedido(const TBytes& b) {
        // Status, information and paper-sensor requests all start with one of these two-byte
        // prefixes; any other write counts as a document.
        return b.starts_with("\x10\x04") || b.starts_with("\x1D\x49") || b.starts_with("\x1D\x72");
    }
    // The writes that are not status or information requests.
    std::vector<TBytes> Impressos() const {
        std::vector<TBytes> out;
        for (const auto& e : Escritas) {
            if (!EhPedido(e)) out.push_back(e);
        }
        return out;
    }
};

class PosPrinterTest : public ::testing::Test {
protected:
    // The hook is installed before the port is set to "DLL", so every write from the first
    // activation on reaches printer.
    void SetUp() override {
        printer.Ligar(p.Device());
        p.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        p.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        p.SetPorta("DLL");
        p.SetEspacoEntreLinhas(5);
        p.SetLinhasEntreCupons(30);
    }
    TFakePrinter printer;
    TPosPrinter p;
};

TEST_F(PosPrinterTest, InitialValues) {
    // A fresh component with no hook and no port, so none of the fixture's settings apply.
    TPosPrinter fresh;
    EXPECT_EQ(TPosPrinterModelo::ppTexto, fresh.Modelo());
    EXPECT_EQ("", fresh.Porta());
    EXPECT_EQ(TPosPaginaCodigo::pc850, fresh.PaginaDeCodigo());
    EXPECT_EQ(48, fresh.ColunasFonteNormal());
    EXPECT_EQ(0, fresh.EspacoEntreLinhas());
    EXPECT_EQ(0, fresh.LinhasEntreCupons());
    EXPECT_TRUE(fresh.CortaPapel());
    EXPECT_EQ(TPosTipoCorte::ctTotal, fresh.TipoCorte());
    EXPECT_TRUE(fresh.TraduzirTags());
    EXPECT_FALSE(fresh.IgnorarTags());
    EXPECT_EQ(0, fresh.LinhasBuffer());
    EXPECT_FALSE(fresh.ControlePorta());
    EXPECT_FALSE(fresh.VerificarImpressora());
    EXPECT_FALSE(fresh.Ativo());
    EXPECT_EQ(TPosFonteStatus({TPosTipoFonte::ftNormal}), fresh.FonteStatus());
    EXPECT_EQ(4, fresh.ConfigQRCode().LarguraModulo());
    EXPECT_EQ(2, fresh.ConfigQRCode().Tipo());
    EXPECT_EQ(200, fresh.ConfigGaveta().TempoOFF());
    EXPECT_EQ(50, fresh.ConfigGaveta().TempoON());
    EXPECT_EQ(32, fresh.ConfigLogo().KeyCode1());
    EXPECT_EQ("Texto", fresh.PosPrinterClass().ModeloStr);
}

TEST_F(PosPrinterTest, ColumnCountsFollowTheDialectRatios) {
    p.SetColunasFonteNormal(42);
    // Under the Epson dialect, 42 / 0.75 = 56 condensed columns and 42 / 2 = 21 expanded.
    EXPECT_EQ(56, p.ColunasFonteCondensada());
    EXPECT_EQ(21, p.ColunasFonteExpandida());
    p.DecodificarTagsFormatacao("<e><c>");
    // With both tags active, condensed's 56 is used, not expanded's 21.
    EXPECT_EQ(56, p.ColunasFonte());  // condensed wins
    p.SetModelo(TPosPrinterModelo::ppTexto);
    // Under plain text all three counts stay at the normal 42.
    EXPECT_EQ(42, p.ColunasFonteCondensada());
    EXPECT_EQ(42, p.ColunasFonteExpandida());
    EXPECT_EQ(42, p.ColunasFonte());
    // Models without a dialect of their own behave as plain text.
    p.SetModelo(TPosPrinterModelo::ppEscBematech);
    EXPECT_EQ("Texto", p.PosPrinterClass().ModeloStr);
    EXPECT_EQ(42, p.ColunasFonteCondensada());
}

TEST_F(PosPrinterTest, SameModelKeepsDialectAndActivation) {
    p.Ativar();
    TPosPrinterClass* before = &p.PosPrinterClass();
    // Setting the model it already has neither rebuilds the dialect nor deactivates; a different
    // model does both.
    p.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    EXPECT_EQ(before, &p.PosPrinterClass());
    EXPECT_TRUE(p.Ativo());
    p.SetModelo(TPosPrinterModelo::ppTexto);
    EXPECT_FALSE(p.Ativo());
    try {
        // No external dialect was assigned, so the switch is refused and the model stays at plain
        // text.
        p.SetModelo(TPosPrinterModelo::ppExterno);
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("Nenhum Modelo Externo atribuído", e.what());
    }
    EXPECT_EQ(TPosPrinterModelo::ppTexto, p.Modelo());
}

TEST_F(PosPrinterTest, CodePageEncodingKeepsOnlyWindows1252Characters) {
    struct Row {
        TPosPaginaCodigo pagina;
        std::string texto;
        TBytes esperado;
    };
    const std::string emoji = "\xF0\x9F\x98\x80";
    // pc1252 maps "ã" to a single byte and drops the emoji. pcNone also strips accents and turns
    // the tab into a space, so "ação" plus a tab becomes "acao ". pcUTF8 keeps UTF-8 bytes but
    // still drops the four-byte emoji.
    const Row rows[] = {
        {TPosPaginaCodigo::pc1252, "n\xC3\xA3o", "n\xE3o"},
        {TPosPaginaCodigo::pc1252, "a" + emoji + "b", "ab"},
        {TPosPaginaCodigo::pcNone, "a\xC3\xA7\xC3\xA3o\t" + emoji, "acao "},
        {TPosPaginaCodigo::pc850, "\xC3\xA7", "\x87"},
        {TPosPaginaCodigo::pcUTF8, "n\xC3\xA3o" + emoji, "n\xC3\xA3o"},
    };
    // The rows run in order on one component, and each sets its own code page first.
    for (const auto& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.pagina));
        p.SetPaginaDeCodigo(r.pagina);
        EXPECT_HEX_EQ(r.esperado, p.CodificarPaginaDeCodigo(r.texto));
    }
}

TEST_F(PosPrinterTest, LeavingAnExternalDialectRestoresTheOutgoingHandler) {
    TPosPrinterClass externo(p);
    int chamadas = 0;
    p.OnEnviarStringDevice = [&chamadas](const std::string&, bool&) { ++chamadas; };
    // The handler is set before switching to the external dialect, so the component must carry it
    // across the switch.
    p.SetModeloExterno(&externo);
    p.SetModelo(TPosPrinterModelo::ppExterno);
    EXPECT_EQ(&externo, &p.PosPrinterClass());
    p.OnEnviarStringDevice = nullptr;  // what an external dialect might do
    p.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    // Switching away from the external dialect puts the earlier handler back, even though it was
    // cleared meanwhile.
    ASSERT_TRUE(p.OnEnviarStringDevice);
    p.Ativar();
    p.Imprimir("x", false, false, false, 1);
    // One copy, one call: the restored handler saw exactly the single write.
    EXPECT_EQ(1, chamadas);
}

TEST_F(PosPrinterTest, NotActiveRefusesAndEmptiesTheBuffer) {
    p.Buffer().Add("linha");
    try {
        p.Imprimir("x");
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("Não está Ativo", e.what());
    }
    // The buffer is discarded on refusal, so lines added before activation are not printed later.
    EXPECT_EQ(0u, p.Buffer().Count());
    EXPECT_TRUE(printer.Escritas.empty());
}

TEST_F(PosPrinterTest, LineEndsBecomeLineFeedsAndCopiesRepeatTheBytes) {
    p.Ativar();
    // The trailing 3 is the copy count. With the third argument true the <n> tags become byte
    // sequences, and "\r\n", "\r" and "\n" each become a single LF.
    p.Imprimir("a\r\nb\rc\n<n>d</n>", false, true, false, 3);
    const TBytes corpo = "a\nb\nc\n" + Hex("1B 21 08") + "d" + Hex("1B 21 00");
    ASSERT_EQ(3u, printer.Escritas.size());
    // Only the first copy carries the initialisation; copies 2 and 3 repeat the body alone.
    EXPECT_HEX_EQ(kInicializa + corpo, printer.Escritas[0]);
    EXPECT_HEX_EQ(corpo, printer.Escritas[1]);
    EXPECT_HEX_EQ(corpo, printer.Escritas[2]);
    EXPECT_EQ(1, printer.Aberturas);  // the port stays open between copies

    p.Imprimir("x", true, false, false, 1);
    // With the second argument true, one LF follows the text.
    EXPECT_HEX_EQ("x\n", printer.Escritas.back());
    // Each new activation initialises again.
    p.Desativar();
    p.Ativar();
    p.Imprimir("y", false, true, false, 1);
    // After Desativar and Ativar, the next write starts with the initialisation again.
    EXPECT_HEX_EQ(kInicializa + "y", printer.Escritas.back());
}

TEST_F(PosPrinterTest, ZeroCopiesSendsNothingButEmptiesTheBuffer) {
    p.Ativar();
    p.Buffer().Add("l1");
    p.Imprimir("x", false, true, false, 0);
    // With zero copies not even the initialisation is written.
    EXPECT_TRUE(printer.Escritas.empty());
    EXPECT_EQ(0u, p.Buffer().Count());
}

TEST_F(PosPrinterTest, InitialisationRule) {
    p.Ativar();
    // Already holding the sequence: no second copy in front.
    p.Imprimir("a" + kInicializa + "b", false, false, false, 1);
    // The sequence already sits inside the text, so none is prefixed and the component counts as
    // initialised.
    EXPECT_HEX_EQ("a" + kInicializa + "b", printer.Escritas.back());
    EXPECT_TRUE(p.Inicializada());

    // A string that is exactly the reset command: no initialisation, and the next one has it.
    p.Desativar();
    p.Ativar();
    // The reset bytes alone are sent unchanged and leave the component uninitialised, so the next
    // print prefixes the sequence.
    p.EnviarStringDevice(Hex("1B 40"));
    EXPECT_HEX_EQ(Hex("1B 40"), printer.Escritas.back());
    EXPECT_FALSE(p.Inicializada());
    p.Imprimir("z", false, true, false, 1);
    EXPECT_HEX_EQ(kInicializa + "z", printer.Escritas.back());

    // "</zera>" carries the sequence itself.
    p.Desativar();
    p.Ativar();
    p.Imprimir("</zera>q", false, true, false, 1);
    // The decoded tag yields the reset bytes followed by the initialisation, so nothing else is
    // put in front.
    EXPECT_HEX_EQ(Hex("1B 40") + kInicializa + "q", printer.Escritas.back());
    EXPECT_TRUE(p.Inicializada());
}

TEST_F(PosPrinterTest, BufferedLinesGoInFrontJoinedByLineFeeds) {
    p.Ativar();
    p.Buffer().Add("l1");
    p.Buffer().Add("l2");
    p.Imprimir("x", false, false, false, 1);
    // Buffered lines are joined by LF after the initialisation. The text follows the last line
    // directly, with no LF between "l2" and "x".
    EXPECT_HEX_EQ(kInicializa + "l1\nl2x", printer.Escritas.back());
    EXPECT_EQ(0u, p.Buffer().Count());

    p.SetLinhasBuffer(2);
    p.Buffer().Add("a");
    p.Buffer().Add("b");
    // Two lines equal the limit and stay buffered; the third exceeds it and flushes all three.
    EXPECT_EQ(1u, printer.Escritas.size());  // not more than LinhasBuffer yet
    p.Buffer().Add("c\xC3\xA7");             // UTF-8, converted because the flush encodes
    // This flush has no initialisation, because this activation already sent it, and no trailing
    // LF.
    EXPECT_HEX_EQ("a\nb\nc\xE7", printer.Escritas.back());
    EXPECT_EQ(0u, p.Buffer().Count());
}

TEST_F(PosPrinterTest, ControlePortaOpensAndClosesAroundEachSend) {
    p.SetControlePorta(true);
    // The component was never activated: ControlePorta opens the port around each copy and closes
    // it after, leaving the component active but the device closed.
    p.Imprimir("x", false, false, false, 2);
    EXPECT_TRUE(p.Ativo());
    EXPECT_FALSE(p.Device().Ativo());
    // A hook port is not serial: every opening starts uninitialised.
    ASSERT_EQ(2u, printer.Escritas.size());
    EXPECT_HEX_EQ(kInicializa + "x", printer.Escritas[0]);
    // Each copy gets its own opening, so each one starts with the initialisation.
    EXPECT_HEX_EQ(kInicializa + "x", printer.Escritas[1]);
}

TEST_F(PosPrinterTest, OnEnviarStringDeviceCanTakeOverTheWriting) {
    std::vector<TBytes> capturados;
    p.OnEnviarStringDevice = [&capturados](const std::string& bytes, bool& tratado) {
        capturados.push_back(bytes);
        // Setting tratado keeps the bytes from the device, so the hook records nothing.
        tratado = true;
    };
    p.Ativar();
    p.Imprimir("x", false, false, false, 2);
    EXPECT_TRUE(printer.Escritas.empty());
    ASSERT_EQ(2u, capturados.size());
    EXPECT_HEX_EQ(kInicializa + "x", capturados[0]);
    // Initialisation still counts as sent, so only the first capture carries it.
    EXPECT_HEX_EQ("x", capturados[1]);
}

TEST_F(PosPrinterTest, FailedWriteStopsTheRemainingCopies) {
    p.Ativar();
    printer.FalharEscrita = true;
    // The write error escapes Imprimir as ERuveloError rather than as a printer exception.
    EXPECT_THROW(p.Imprimir("x", false, false, false, 3), ERuveloError);
    printer.FalharEscrita = false;
    EXPECT_TRUE(printer.Escritas.empty());

    // Under ControlePorta a failed write still closes the port, and the next opening initialises.
    p.SetControlePorta(true);
    printer.FalharEscrita = true;
    EXPECT_THROW(p.Imprimir("y", false, false, false, 1), ERuveloError);
    // The failed send still leaves the device closed under ControlePorta.
    EXPECT_FALSE(p.Device().Ativo());
    printer.FalharEscrita = false;
    p.Imprimir("z", false, false, false, 1);
    ASSERT_EQ(1u, printer.Escritas.size());
    // The failed opening did not count as initialised, so the next opening still prefixes the
    // sequence.
    EXPECT_HEX_EQ(kInicializa + "z", printer.Escritas[0]);
}

struct StatusCase {
    const char* name;
    unsigned char s1, s2, s4;
    const char* message;  // nullptr: prints
};

TEST_F(PosPrinterTest, StatusCheckRefusesOnBlockingConditions) {
    // Each row gives the three status bytes and the refusal text, where a null text means the
    // document prints. When several blocking conditions hold at once, the cover message wins.
    const StatusCase cases[] = {
        {"cover open", 0x04, 0x04, 0x00, "Impressora com Tampa Aberta"},
        {"paper out", 0x04, 0x00, 0x60, "Impressora Sem Papel"},
        {"off line", 0x0C, 0x00, 0x00, "Impressora Desligada"},
        {"error", 0x24, 0x00, 0x00, "Impressora em Erro"},
        {"cover wins over paper", 0x2C, 0x24, 0x60, "Impressora com Tampa Aberta"},
        {"paper near end prints", 0x04, 0x00, 0x0C, nullptr},
        {"drawer open prints", 0x00, 0x00, 0x00, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fake and component are built for each case, so replies and state never carry
        // over.
        TFakePrinter fake;
        TPosPrinter imp;
        fake.Ligar(imp.Device());
        fake.ComInformacoes();
        fake.Status(c.s1, c.s2, c.s4);
        imp.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        imp.SetPorta("DLL");
        imp.SetVerificarImpressora(true);
        imp.Ativar();
        // The buffered line is printed in front of the text when printing is allowed, and
        // discarded when it is refused.
        imp.Buffer().Add("perdida");
        if (c.message == nullptr) {
            imp.Imprimir("ok", false, true, false, 1);
            ASSERT_EQ(1u, fake.Impressos().size());
            // Only the end is checked, because the document also carries the initialisation before
            // "perdida".
            EXPECT_TRUE(fake.Impressos()[0].ends_with("perdidaok"));
        } else {
            try {
                imp.Imprimir("ok", false, true, false, 1);
                ADD_FAILURE() << "no exception";
            } catch (const EPosPrinterException& e) {
                EXPECT_STREQ(c.message, e.what());
            }
            EXPECT_TRUE(fake.Impressos().empty());
        }
        // The buffer is empty and the component still active after both outcomes.
        EXPECT_EQ(0u, imp.Buffer().Count());
        EXPECT_TRUE(imp.Ativo());
    }
}

// Bytes that reached the socket are not yet on paper: a printer that answered the status before
// the document must confirm afterwards, in sequence with the document, that it took it.
TEST_F(PosPrinterTest, PrinterThatAnswersStatusMustConfirmTheDocumentAfterwards) {
    const struct {
        const char* name;
        // Replies that replace the fake's table after the first document: an empty reply, a
        // paper-sensor value, or a changed real-time status.
        std::map<TBytes, TBytes> depois;
        const char* message;
    } cases[] = {
        {"confirmed", {}, nullptr},
        {"no answer after the document (connection closed mid-ticket)",
         {{Hex("1D 72 01"), ""}},
         "Impressora não confirmou o recebimento do documento"},
        {"paper end sensed", {{Hex("1D 72 01"), "\x0C"}}, "Impressora Sem Papel"},
        {"paper out in the real-time status", {{Hex("10 04 04"), "\x60"}}, "Impressora Sem Papel"},
        {"cover opened", {{Hex("10 04 02"), "\x04"}}, "Impressora com Tampa Aberta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFakePrinter fake;
        TPosPrinter imp;
        fake.Ligar(imp.Device());
        fake.ComInformacoes();
        fake.Status(0x04, 0x00, 0x00);
        // Status before the document always reads clear; only the replies after the first document
        // differ per case.
        fake.RespostasDepois = c.depois;
        imp.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        imp.SetPorta("DLL");
        imp.SetVerificarImpressora(true);
        imp.Ativar();
        if (c.message == nullptr) {
            // Two copies, so the confirmation must come after both of them.
            imp.Imprimir("ok", false, true, false, 2);
        } else {
            try {
                imp.Imprimir("ok", false, true, false, 2);
                ADD_FAILURE() << "no exception";
            } catch (const EPosPrinterException& e) {
                EXPECT_STREQ(c.message, e.what());
            }
        }
        // Asked once, after the last copy.
        ASSERT_EQ(2u, fake.Impressos().size());
        std::vector<size_t> pedidos;
        size_t ultimaCopia = 0;
        for (size_t i = 0; i < fake.Escritas.size(); ++i) {
            if (fake.Escritas[i] == Hex("1D 72 01")) pedidos.push_back(i);
            // ultimaCopia ends as the index of the last document write.
            if (!TFakePrinter::EhPedido(fake.Escritas[i])) ultimaCopia = i;
        }
        ASSERT_EQ(1u, pedidos.size());
        // The single confirmation request comes after the last copy.
        EXPECT_GT(pedidos[0], ultimaCopia);
    }

    // Without the status check, or with copies 0, nothing is asked.
    printer.ComInformacoes();
    printer.Status(0x04, 0x00, 0x00);
    p.Ativar();
    // The fixture printer runs without VerificarImpressora: one copy is printed and no
    // paper-sensor request is sent.
    p.Imprimir("ok", false, true, false, 1);
    p.SetVerificarImpressora(true);
    // The check is enabled but zero copies are printed, so still nothing is asked.
    p.Imprimir("ok", false, true, false, 0);
    for (const TBytes& e : printer.Escritas) EXPECT_FALSE(e.starts_with("\x1D\x72"));
}

TEST_F(PosPrinterTest, StatusOfSilentAndWriteOnlyPortsLetsPrintingGoOn) {
    // Only the information requests get replies; status requests get empty replies, and the print
    // still goes through.
    printer.ComInformacoes();  // status requests stay unanswered
    p.SetVerificarImpressora(true);
    p.Ativar();
    p.Imprimir("ok", false, true, false, 1);
    EXPECT_HEX_EQ(kInicializa + "ok", printer.Impressos().back());

    const auto dir = Temporario("ruvelo-engine-");
    std::filesystem::create_directories(dir);
    const auto arquivo = (dir / "saida.prn").string();
    TPosPrinter file;
    file.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    file.SetPorta("FILE:" + arquivo);
    file.SetVerificarImpressora(true);
    file.Ativar();
    // A file port can only be written, and the status reports this instead of refusing.
    EXPECT_EQ(TPosPrinterStatus({TPosTipoStatus::stApenasEscrita}), file.LerStatusImpressora(3));
    file.Imprimir("abc", false, true, false, 1);
    file.Desativar();
    // A fresh component uses spacing 0, which gives the default command 1B 32, and pc850, which
    // gives selector 1B 74 02; the text follows directly.
    EXPECT_HEX_EQ(Hex("1B 32 1B 74 02") + "abc",
                  LerArquivo(arquivo));  // spacing 0 and pc850 defaults
    try {
        file.LerInfoImpressora();
        ADD_FAILURE() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("Leitura de Informações não disponível na porta: dtFile", e.what());
    }
    // LerCapacidades does not throw on the file port, and the cheque capability reads -1 there.
    file.LerCapacidades();
    EXPECT_EQ(-1, file.InfoCheque());
    std::error_code ec;
    // The error_code overload makes a failed cleanup be ignored instead of thrown.
    std::filesystem::remove_all(dir, ec);
}

TEST_F(PosPrinterTest, StatusReaderRestoresActivityAndInvertsTheDrawer) {
    printer.ComInformacoes();
    printer.Status(0x04, 0x00, 0x00);
    p.ConfigGaveta().SetSinalInvertido(true);
    // Status is read while inactive; under the inverted signal these replies read as drawer open
    // and nothing else.
    EXPECT_EQ(TPosPrinterStatus({TPosTipoStatus::stGavetaAberta}), p.LerStatusImpressora(0));
    // The read activated the port itself and left the component inactive afterwards.
    EXPECT_FALSE(p.Ativo());
    // Capabilities are filled from the information replies read during the status check.
    EXPECT_EQ(1, p.InfoGuilhotina());
    EXPECT_EQ(0, p.InfoCheque());
}

TEST_F(PosPrinterTest, InformationReadAndCapabilities) {
    printer.ComInformacoes();
    // Each reply loses its leading "_" and trailing NUL and becomes a "Key=Value\r\n" line; the
    // flag lines after Serial are derived values, not raw replies.
    EXPECT_EQ(
        "Fabricante=EPSON\r\nFirmware=1.0\r\nModelo=TM\r\nSerial=123\r\nGuilhotina=1\r\n"
        "Cheque=0\r\n MICR=0\r\nAutenticacao=0\r\n",
        p.LerInfoImpressora());
    // As with the status read, the component is left inactive.
    EXPECT_FALSE(p.Ativo());
    p.LerCapacidades();
    EXPECT_EQ(1, p.InfoGuilhotina());
    EXPECT_EQ(0, p.InfoMICR());
}

TEST_F(PosPrinterTest, TxRxRestoresDeviceSettings) {
    p.Device().SetTimeOutMilissegundos(4000);
    p.Device().SetSendBytesInterval(7);
    p.Ativar();
    printer.Respostas[Hex("10 04 01")] = "\x16";
    // TxRx returns the reply pending for its request.
    EXPECT_EQ("\x16", p.TxRx(Hex("10 04 01")));
    // The device's timeout and send interval are back to the values set before the request.
    EXPECT_EQ(4000, p.Device().TimeOutMilissegundos());
    EXPECT_EQ(7, p.Device().SendBytesInterval());
}

TEST_F(PosPrinterTest, LogGoesToHandlerOrFile) {
    std::vector<std::string> linhas;
    p.OnGravarLog = [&linhas](const std::string& l, bool& tratado) {
        // Setting tratado marks the line as handled by the callback.
        linhas.push_back(l);
        tratado = true;
    };
    p.Ativar();
    p.Imprimir("<n>x", false, true, false, 1);
    bool achou = false;
    for (const auto& l : linhas) {
        // Control bytes are logged as bracketed names such as [ESC], [ENQ], [BS] and [NUL], and
        // 0x10 appears as [16]; printable text stays as it is.
        if (l == "EnviarStringDevice([ESC]3[ENQ][ESC]t[16][ESC]![BS]x[ESC]![NUL])") achou = true;
    }
    EXPECT_TRUE(achou);
    // The first logged line is the activation header, naming the model and the port type.
    EXPECT_NE(std::string::npos, linhas.front().find("ATIVAR - "));
    EXPECT_NE(std::string::npos, linhas.front().find("  - Modelo.: EscPosEpson\r\n"));
    EXPECT_NE(std::string::npos, linhas.front().find("  - Tipo...: Hook"));

    const auto arquivo = Temporario("ruvelo-engine-log-");
    p.OnGravarLog = nullptr;
    // With no handler, lines go to the file named by SetArqLOG, each ending in CRLF.
    p.SetArqLOG(arquivo.string());
    p.Imprimir("y", false, false, false, 1);
    const std::string log = LerArquivo(arquivo);
    EXPECT_NE(std::string::npos, log.find("EnviarStringDevice(y)\r\n"));
    EXPECT_NE(std::string::npos,
              log.find(" - Imprimir, Copias:1, DecodificarTags:NAO, TraduzirTags:SIM\r\n"));
    std::error_code ec;
    std::filesystem::remove(arquivo, ec);
}

}  // namespace
}  // namespace ruvelo
