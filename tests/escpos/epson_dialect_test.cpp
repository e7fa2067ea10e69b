// The Epson dialect: fixed sequences, ESC ! attributes, code pages, drawer, page mode, cheque
// bytes, and the status and information reads against a scripted printer.
#include "escpos/esc_pos_epson.h"

#include <gtest/gtest.h>

#include "posprinter/fake_pos_owner.h"
#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

using namespace std::string_literals;
using testing::Hex;
using testing::TFakePosOwner;
using enum TPosTipoFonte;
using enum TPosTipoStatus;

// The fake owner stands in for the printer component. It holds the state that the dialect reads
// (font, spacing, code page, drawer, page mode, logo, cheque), answers scripted requests and
// records each request. Members are built in the order they are declared, so owner already exists
// when epson binds to it.
class EpsonDialectTest : public ::testing::Test {
protected:
    TFakePosOwner owner;
    TEscPosEpson epson{owner};
};

TEST_F(EpsonDialectTest, ConstructorFillsTheCommandRecord) {
    struct Row {
        const char* name;
        const TBytes& field;
        const char* hex;
    };
    const TPosComandos& c = epson.Cmd;
    // An empty hex string means the dialect has no sequence for that command. Italic is one of
    // them, which agrees with "<i>" and "</i>" appearing among the unsupported tags below.
    const Row rows[] = {
        {"Beep", c.Beep, "1B 28 41 05 00 61 64 01 32 32"},
        {"AlinhamentoCentro", c.AlinhamentoCentro, "1B 61 01"},
        {"AlinhamentoDireita", c.AlinhamentoDireita, "1B 61 02"},
        {"AlinhamentoEsquerda", c.AlinhamentoEsquerda, "1B 61 00"},
        {"CorteParcial", c.CorteParcial, "1D 56 01"},
        {"DesligaAlturaDupla", c.DesligaAlturaDupla, "1D 21 00"},
        {"DesligaFonteInvertida", c.DesligaFonteInvertida, "1D 42 00"},
        {"DesligaModoPagina", c.DesligaModoPagina, "1B 53"},
        {"EspacoEntreLinhasPadrao", c.EspacoEntreLinhasPadrao, "1B 32"},
        {"ImprimePagina", c.ImprimePagina, "1B 0C"},
        {"LigaAlturaDupla", c.LigaAlturaDupla, "1D 21 01"},
        {"LigaFonteInvertida", c.LigaFonteInvertida, "1D 42 01"},
        {"FonteNormal", c.FonteNormal, "1B 21 00"},
        {"LigaCondensado", c.LigaCondensado, "0F"},
        {"CorteTotal", c.CorteTotal, "1D 56 00"},
        {"PrefixoEspacoEntreLinhas", c.PrefixoEspacoEntreLinhas, "1B 33"},
        {"LigaExpandido", c.LigaExpandido, "1D 21 10"},
        {"DesligaCondensado", c.DesligaCondensado, "12"},
        {"DesligaExpandido", c.DesligaExpandido, "1D 21 00"},
        {"DesligaItalico", c.DesligaItalico, ""},
        {"DesligaNegrito", c.DesligaNegrito, "1B 45 00"},
        {"DesligaSublinhado", c.DesligaSublinhado, "1B 2D 00"},
        {"FonteTipoA", c.FonteTipoA, "1B 4D 00"},
        {"FonteTipoB", c.FonteTipoB, "1B 4D 01"},
        {"LigaItalico", c.LigaItalico, ""},
        {"LigaModoPagina", c.LigaModoPagina, "1B 4C"},
        {"LigaNegrito", c.LigaNegrito, "1B 45 01"},
        {"LigaSublinhado", c.LigaSublinhado, "1B 2D 01"},
        {"PuloDeLinha", c.PuloDeLinha, "0A"},
        {"PuloDePagina", c.PuloDePagina, "0C"},
        {"Zera", c.Zera, "1B 40"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_HEX_EQ(Hex(r.hex), r.field);
    }
    EXPECT_EQ("EscPosEpson", epson.ModeloStr);
    EXPECT_EQ((std::vector<std::string>{"<msi>", "<i>", "</i>"}), epson.TagsNaoSuportadas);
    EXPECT_EQ(0.75, epson.RazaoColunaFonte.Condensada);
    EXPECT_EQ(2.0, epson.RazaoColunaFonte.Expandida);
}

// The aligned blocks skip text by runs: a run must end exactly where the byte-by-byte command
// scan finds the next command, for every byte value.
TEST_F(EpsonDialectTest, TextRunsEndWhereTheNextCommandStarts) {
    // Every byte value from 0 to 255 is followed by plain text, so each possible command byte
    // appears at the start of a run.
    std::string todos;
    for (int b = 0; b < 256; ++b) {
        todos += static_cast<char>(b);
        todos += "ab";
    }
    // The cases are the full byte sweep, a mix of a Windows-1252 letter with ESC ! 08 and DEL
    // inside text, an empty string and plain text.
    const std::string casos[] = {todos,
                                 "Pizza \xC7"
                                 "a\x1B!\x08x\x7F"
                                 "y",
                                 "", "abc"};
    for (const std::string& s : casos) {
        // The loop runs to s.size() inclusive, so the call at the very end of the string is
        // compared as well.
        for (std::size_t i = 0; i <= s.size(); ++i) {
            // The qualified call runs the base class's byte-by-byte scan, bypassing the override.
            // At every start index, the Epson run length must match it.
            EXPECT_EQ(epson.TPosPrinterClass::TextLength(s, i), epson.TextLength(s, i))
                << "at " << i;
        }
    }
}

// Bold, double height, expanded, underline and condensed share the single ESC ! byte as bits 0x08,
// 0x10, 0x20, 0x80 and 0x01. Each command therefore rebuilds the whole byte from the current
// state. For example, bold on gives 08, adding expanded gives 28, and removing bold leaves 20.
// Font B uses ESC M and inversion uses GS B instead. Condensed while inverted gives B1 and then
// sends GS B 01 again.
TEST_F(EpsonDialectTest, FontAttributesCombineIntoOneEscExclamation) {
    struct Step {
        TPosTipoFonte tipo;
        bool ligar;
        const char* hex;
    };
    // Each step sees the state the earlier ones left (the component's job, simulated here).
    const Step steps[] = {
        {ftNegrito, true, "1B 21 08"},
        {ftExpandido, true, "1B 21 28"},
        {ftNegrito, false, "1B 21 20"},
        {ftExpandido, false, "1B 21 00"},
        {ftAlturaDupla, true, "1B 21 10"},
        {ftExpandido, true, "1B 21 30"},
        {ftSublinhado, true, "1B 21 B0"},
        {ftFonteB, true, "1B 4D 01"},
        {ftFonteB, false, "1B 4D 00"},
        {ftInvertido, true, "1D 42 01"},
        {ftCondensado, true, "1B 21 B1 1D 42 01"},
        {ftInvertido, false, "1D 42 00"},
        {ftItalico, true, ""},
        {ftNormal, true, ""},
        {ftNormal, false, ""},
    };
    // After each step the test updates owner.Fonte, so the next expected byte includes every
    // attribute left on by the steps before it.
    for (const auto& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.tipo));
        EXPECT_HEX_EQ(Hex(s.hex), epson.ComandoFonte(s.tipo, s.ligar));
        if (s.ligar) {
            owner.Fonte.Incluir(s.tipo);
        } else {
            owner.Fonte.Excluir(s.tipo);
        }
    }
    // The dialect does not touch the component's state itself.
    owner.Fonte = {};
    epson.ComandoFonte(ftNegrito, true);
    EXPECT_TRUE(owner.Fonte.Vazio());
}

TEST_F(EpsonDialectTest, ParameterisedCommands) {
    struct Row {
        const char* name;
        TBytes actual;
        const char* hex;
    };
    // These values feed the initialisation command: ESC 3 05 for the line spacing, then ESC t
    // 0x10, which is the table's code for Windows-1252. UTF-8 and "none" send no code-page
    // command. Drawers 0 and 1 both map to pin 00 and drawer 2 to pin 01. Page position 258 is
    // sent low byte first, as 02 01.
    owner.Espaco = 5;
    owner.Pagina = TPosPaginaCodigo::pc1252;
    const Row rows[] = {
        {"inicializa", epson.ComandoInicializa(), "1B 33 05 1B 74 10"},
        {"pc437", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pc437), "1B 74 00"},
        {"pc850", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pc850), "1B 74 02"},
        {"pc852", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pc852), "1B 74 12"},
        {"pc860", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pc860), "1B 74 03"},
        {"pcUTF8", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pcUTF8), ""},
        {"pcNone", epson.ComandoPaginaCodigo(TPosPaginaCodigo::pcNone), ""},
        {"gaveta 0", epson.ComandoGaveta(0), "1B 70 00 32 C8"},
        {"gaveta 1", epson.ComandoGaveta(1), "1B 70 00 32 C8"},
        {"gaveta 2", epson.ComandoGaveta(2), "1B 70 01 32 C8"},
        {"posiciona", epson.ComandoPosicionaModoPagina({258, 10}), "1B 24 02 01 1D 24 0A 00"},
        {"espera cheque", epson.ComandoEsperaCheque(30), "1B 3D 01 1B 66 00 2C 1B 4A 00"},
        {"ejetar", epson.ComandoEjetarCheque(), "10 05 03 18 1B 53 1C 61 32 0C"},
        {"cmc7", epson.ComandoLerCMC7(0),
         "1B 3D 01 1B 66 00 00 1B 4A 00 1C 28 66 08 00 00 FF 01 01 02 01 03 00 1C 61 30 01"},
        {"carrega sem cmc7", epson.ComandoCarregaCheque(false, 5),
         "1B 3D 01 1B 66 00 32 1B 4A 00 1D 28 47 02 00 30 04 1D 28 47 02 00 54 01"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_HEX_EQ(Hex(r.hex), r.actual);
    }
    // With the on and off times changed to 10 and 20, the pulse bytes become 0A 14. The
    // inverted-signal setting leaves the pin byte at 00.
    owner.Gaveta.SetTempoON(10);
    owner.Gaveta.SetTempoOFF(20);
    owner.Gaveta.SetSinalInvertido(true);
    EXPECT_HEX_EQ(Hex("1B 70 00 0A 14"), epson.ComandoGaveta());
}

// ESC T carries the direction, 03 for top to bottom and 01 for bottom to top. A spacing of 0 sends
// the default ESC 2, while 30 sends ESC 3 1E. ESC W then gives left 1, top 2, width 512 and height
// 300, each as two bytes, low byte first.
TEST_F(EpsonDialectTest, PageModeConfigurationFromSettings) {
    auto& mp = owner.ModoPagina;
    mp.SetDirecao(TPosDirecao::dirTopoParaBaixo);
    mp.SetEspacoEntreLinhas(0);
    mp.SetEsquerda(1);
    mp.SetTopo(2);
    mp.SetLargura(512);
    mp.SetAltura(300);
    EXPECT_HEX_EQ(Hex("1B 54 03 1B 32 1B 57 01 00 02 00 00 02 2C 01"),
                  epson.ComandoConfiguraModoPagina());
    mp.SetDirecao(TPosDirecao::dirBaixoParaTopo);
    mp.SetEspacoEntreLinhas(30);
    EXPECT_HEX_EQ(Hex("1B 54 01 1B 33 1E 1B 57 01 00 02 00 00 02 2C 01"),
                  epson.ComandoConfiguraModoPagina());
}

// Per the message, the allowed range is 32 to 126, so 31 on the first key and 127 on the second
// are both refused. The message names the key that failed.
TEST_F(EpsonDialectTest, KeyCodesOutsidePrintableRangeAreRefused) {
    EXPECT_NO_THROW(epson.ValidaKeyCodes());
    owner.Logo.SetKeyCode1(31);
    try {
        epson.ValidaKeyCodes();
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("KeyCode1 deve estar entre 32 a 126", e.what());
    }
    owner.Logo.SetKeyCode1(126);
    owner.Logo.SetKeyCode2(127);
    EXPECT_THROW(epson.ValidaKeyCodes(), EPosPrinterException);
}

// One scripted status read: the single-byte answers to the three status requests, and the flags
// they should produce.
struct StatusCase {
    const char* name;
    unsigned char s1, s2, s4;  // answers to DLE EOT 1, 2, 4
    TPosPrinterStatus expected;
};

// Tracing the table: in the first byte, 0x08 means offline and 0x60 means error plus printing. In
// the second, 0x04 means cover open, 0x20 paper out and 0x48 error plus printing. In the fourth,
// near end needs 0x0C and 0x60 means paper out. 0x93 sets only bits that add no flag.
TEST_F(EpsonDialectTest, StatusBitsMapToFlags) {
    // 0x04 in the first answer means "drawer closed", so it is the idle value.
    const StatusCase cases[] = {
        {"idle", 0x04, 0x00, 0x00, {}},
        {"drawer open", 0x00, 0x00, 0x00, {stGavetaAberta}},
        {"offline", 0x0C, 0x00, 0x00, {stOffLine}},
        {"error and printing", 0x64, 0x00, 0x00, {stErro, stImprimindo}},
        {"cover open", 0x04, 0x04, 0x00, {stTampaAberta}},
        {"paper out by cause", 0x04, 0x20, 0x00, {stSemPapel}},
        {"error by cause", 0x04, 0x48, 0x00, {stErro, stImprimindo}},
        {"near end needs both bits", 0x04, 0x00, 0x04, {}},
        {"near end", 0x04, 0x00, 0x0C, {stPoucoPapel}},
        {"sensor paper out", 0x04, 0x00, 0x60, {stSemPapel}},
        {"ignored bits", 0x04 | 0x93, 0x93, 0x93, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case keeps the scripted answers and the request log from carrying
        // over into the next case.
        TFakePosOwner o;
        TEscPosEpson dialect(o);
        o.Answer("\x10\x04\x01", TBytes(1, static_cast<char>(c.s1)));
        o.Answer("\x10\x04\x02", TBytes(1, static_cast<char>(c.s2)));
        o.Answer("\x10\x04\x04", TBytes(1, static_cast<char>(c.s4)));
        TPosPrinterStatus status;
        dialect.LerStatus(status);
        EXPECT_EQ(c.expected.Bits(), status.Bits());
        EXPECT_TRUE(o.IsAtivo);
        // Each status request asks for one byte with a timeout of 300 and no terminator.
        ASSERT_EQ(3u, o.Requests.size());  // no cheque station: no cheque requests
        EXPECT_EQ(1, o.Requests[0].BytesToRead);
        EXPECT_EQ(300, o.Requests[0].TimeOut);
        EXPECT_FALSE(o.Requests[0].WaitForTerminator);
    }
}

// The fixture owner has no scripted answers: its status stays empty. A failed activation gives
// only the read-error flag. A line that breaks after the first answer keeps that answer's offline
// flag and adds the read error.
TEST_F(EpsonDialectTest, StatusOfSilentFailingAndChequePrinters) {
    TPosPrinterStatus status;
    epson.LerStatus(status);
    EXPECT_TRUE(status.Vazio());  // silence adds nothing and raises nothing

    TFakePosOwner failing;
    failing.FailActivation = true;
    TEscPosEpson d2(failing);
    TPosPrinterStatus s2;
    d2.LerStatus(s2);
    EXPECT_EQ(TPosPrinterStatus({stErroLeitura}).Bits(), s2.Bits());

    TFakePosOwner partial;  // first answer arrives, then the line breaks
    partial.Answer("\x10\x04\x01", "\x0C");
    partial.ThrowOn["\x10\x04\x02"] = 1;
    TEscPosEpson d3(partial);
    TPosPrinterStatus s3;
    d3.LerStatus(s3);
    EXPECT_EQ(TPosPrinterStatus({stOffLine, stErroLeitura}).Bits(), s3.Bits());

    TFakePosOwner cheque;
    // A cheque station adds two requests: DLE EOT 5 and the four-byte DLE EOT 8 1, making five in
    // all.
    cheque.Cheque = 1;
    cheque.Answer("\x10\x04\x05", "\x08");      // slip present bit 2=0, waiting, TOF, BOF
    cheque.Answer("\x10\x04\x08\x01", "\x64");  // MICR bit 2 = 1 -> no stMICR
    TEscPosEpson d4(cheque);
    TPosPrinterStatus s4;
    d4.LerStatus(s4);
    EXPECT_EQ(TPosPrinterStatus({stSlip, stAguardandoSlip, stTOF, stBOF}).Bits(), s4.Bits());
    EXPECT_EQ(5u, cheque.Requests.size());
}

// A printer that never answers still gives the maker, firmware and model lines, empty. It gives no
// serial line and no capability lines.
TEST_F(EpsonDialectTest, InfoOfAnsweringAndSilentPrinters) {
    EXPECT_EQ("Fabricante=\r\nFirmware=\r\nModelo=\r\n", epson.LerInfo());
    // Silent serial request is retried without a terminator.
    ASSERT_EQ(6u, owner.Requests.size());
    EXPECT_TRUE(owner.Requests[3].WaitForTerminator);
    EXPECT_FALSE(owner.Requests[4].WaitForTerminator);
    EXPECT_EQ(TBytes("\x1D\x49\x32"), owner.Requests[5].Cmd);

    // The expected text shows the cleaning steps: the leading "_" goes, as do the space before it,
    // the trailing zero byte and the CR LF. The serial still appears even though its first request
    // is set to throw once. The capability answer 0x02 sets only Guilhotina.
    TFakePosOwner full;
    full.Answer("\x1D\x49\x42", "_EPSON");
    full.Answer("\x1D\x49\x41", " _1.02 ESC/POS\x00"s);
    full.Answer("\x1D\x49\x43", "_TM-T20II\r\n");
    full.ThrowOn["\x1D\x49\x44"] = 1;
    full.Answer("\x1D\x49\x44", "_X5RF012345");
    full.Answer("\x1D\x49\x32", "\x02");
    TEscPosEpson d(full);
    EXPECT_EQ(
        "Fabricante=EPSON\r\nFirmware=1.02 ESC/POS\r\nModelo=TM-T20II\r\nSerial=X5RF012345\r\n"
        "Guilhotina=1\r\nCheque=0\r\n MICR=0\r\nAutenticacao=0\r\n",
        d.LerInfo());

    TFakePosOwner slip;
    // A capability answer of 0x48 turns off Guilhotina and turns on Cheque, MICR and Autenticacao.
    slip.Answer("\x1D\x49\x32", "\x48");
    TEscPosEpson d2(slip);
    EXPECT_EQ(
        "Fabricante=\r\nFirmware=\r\nModelo=\r\nGuilhotina=0\r\nCheque=1\r\n MICR=1\r\n"
        "Autenticacao=1\r\n",
        d2.LerInfo());

    // Unlike a status read, a failure on the maker request is raised to the caller.
    TFakePosOwner broken;
    broken.ThrowOn["\x1D\x49\x42"] = 1;
    TEscPosEpson d3(broken);
    EXPECT_THROW(d3.LerInfo(), ERuveloError);
}

// Each row scripts the answer to FS b. The "_", "7*" and "=" headers are accepted, and status bit
// 0x20 or an unknown header gives an empty result. Spaces are removed, and when an "=" is present
// the text is kept from it onward. For example, "_\x00 12 34=567 89 " gives "=56789".
TEST_F(EpsonDialectTest, ChequeReadingParsesHeaders) {
    struct Row {
        const char* name;
        TBytes answer;
        const char* expected;
    };
    const Row rows[] = {
        {"underscore header, status ok", "_\x00 12 34=567 89 "s, "=56789"},
        {"status bit 5 set", "_\x20 1234", ""},
        {"seven star header",
         "7*\x00"
         "abc"s,
         "abc"},
        {"equals header", "=  00 12 ", "=0012"},
        {"unknown header", "x1234", ""},
        {"no equals keeps all", "_\x00 9 8"s, "98"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFakePosOwner o;
        o.Answer("\x1C\x62", r.answer);
        TEscPosEpson d(o);
        EXPECT_EQ(r.expected, d.LeituraCheque());
    }
}

}  // namespace
}  // namespace ruvelo
