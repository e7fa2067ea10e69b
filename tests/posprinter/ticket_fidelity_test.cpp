// Documents that once came out as bytes a printer misreads: each row is a measured document and
// the bytes it must give. Then a property over random documents of the whole tag language: the
// stream is always a sequence of whole ESC/POS commands.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "posprinter/escpos_stream.h"
#include "posprinter/hex_helpers.h"
#include "posprinter/pos_printer.h"

namespace ruvelo {
namespace {

using testing::Hex;

// Line spacing 5, then character table 16 (Windows-1252).
const TBytes kInit = Hex("1B 33 05 1B 74 10");

// A component as the document printer sets it up, writing into a string instead of a port.
class TRenderer {
public:
    explicit TRenderer(int colunas) {
        FPrinter.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        FPrinter.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        FPrinter.SetColunasFonteNormal(colunas);
        FPrinter.SetLinhasEntreCupons(2);
        FPrinter.SetEspacoEntreLinhas(5);
        FPrinter.SetCortaPapel(true);
        FPrinter.SetPorta("NULL");
        FPrinter.OnEnviarStringDevice = [this](const std::string& bytes, bool& tratado) {
            FSaida += bytes;
            tratado = true;
        };
        FPrinter.OnWarning = [this](const std::string& aviso) { Avisos.push_back(aviso); };
        FPrinter.Ativar();
    }
    TBytes Render(const TBytes& documento, int copias = 1) {
        FSaida.clear();
        FPrinter.Imprimir(documento, false, true, false, copias);
        return FSaida;
    }
    TPosPrinter& Printer() { return FPrinter; }
    std::vector<std::string> Avisos;

private:
    TPosPrinter FPrinter;
    TBytes FSaida;
};

TBytes QrCode(const TBytes& data) {
    TBytes out = Hex("1D 28 6B 04 00 31 41 32 00 1D 28 6B 03 00 31 43 04 1D 28 6B 03 00 31 45 30");
    out += Hex("1D 28 6B") + static_cast<char>(data.size() + 3) + '\0' + Hex("31 50 30") + data;
    return out + Hex("1D 28 6B 03 00 31 51 30");
}

TBytes Code128(const TBytes& data) {
    return Hex("1D 77 02 1D 68 32 1D 48 00 1D 6B 49") + static_cast<char>(data.size()) + data;
}

TBytes Spaces(std::size_t n) { return TBytes(n, ' '); }

struct FidelityCase {
    const char* name;
    TBytes document;
    int colunas;
    TBytes expected;
    std::vector<std::string> avisos = {};
    TBytes anterior = {};  // printed first on the same component
};

class TicketFidelityTest : public ::testing::TestWithParam<FidelityCase> {};

TEST_P(TicketFidelityTest, RendersWhatTheDocumentMeans) {
    const FidelityCase& c = GetParam();
    TRenderer r(c.colunas);
    if (!c.anterior.empty()) r.Render(c.anterior);
    r.Avisos.clear();
    const TBytes out = r.Render(c.document);
    EXPECT_HEX_EQ(c.expected, out);
    EXPECT_EQ(c.avisos, r.Avisos);
    std::string erro;
    EXPECT_TRUE(testing::ParseEscPosStream(out, nullptr, &erro)) << erro;
}

const TBytes kUrl = "https://ruvelo.com.br/pedido/123456";

INSTANTIATE_TEST_SUITE_P(
    Measured, TicketFidelityTest,
    ::testing::Values(
        // Alignment blocks count only the columns text occupies.
        FidelityCase{"qr_code_in_centre_block_is_never_cut",
                     "<ce><qrcode>" + kUrl + "</qrcode></ce>\nFIM", 48,
                     kInit + Spaces(24) + QrCode(kUrl) + Spaces(24) + "\nFIM"},
        FidelityCase{"bold_in_centre_block_at_13_columns", "<ce><n>ABCDEFGH</n></ce>", 13,
                     kInit + "  " + Hex("1B 21 08") + "ABCDEFGH" + Hex("1B 21 00") + "   "},
        FidelityCase{"barcode_in_right_block_at_32_columns",
                     "<ad><code128>PEDIDO-0001234567890</code128></ad>", 32,
                     kInit + Spaces(32) + Code128("{BPEDIDO-0001234567890")},
        FidelityCase{
            "expanded_text_takes_two_columns_a_character", "<ce><e>PEDIDO 1234</e></ce>", 48,
            kInit + Spaces(13) + Hex("1B 21 20") + "PEDIDO 1234" + Hex("1B 21 00") + Spaces(13)},
        FidelityCase{"expanded_text_too_wide_is_cut_by_its_width", "<ad><e>ABCDEFGH</e></ad>", 10,
                     kInit + Hex("1B 21 20") + "ABCDE" + Hex("1B 21 00")},
        FidelityCase{"only_text_is_cut_commands_stay", "<ae><n>ABCDEFGHIJKL</n>XY</ae>", 10,
                     kInit + Hex("1B 21 08") + "ABCDEFGHIJ" + Hex("1B 21 00")},
        FidelityCase{"condensed_text_takes_its_ratio", "<ce><c>ABCD</c></ce>", 12,
                     kInit + Spaces(4) + Hex("1B 21 01") + "ABCD" + Hex("1B 21 00") + Spaces(5)},
        FidelityCase{"padding_of_an_expanded_block_is_expanded", "<e><ce>AB</ce></e>", 13,
                     kInit + Hex("1B 21 20") + "  AB  " + Hex("1B 21 00")},
        // Font B and inverted print survive the other style tags; "</fn>" ends them too.
        FidelityCase{"font_b_survives_bold", "</fb><n>x</n>", 48,
                     kInit + Hex("1B 4D 01 1B 21 09") + "x" + Hex("1B 21 01 1B 4D 00")},
        FidelityCase{
            "font_normal_ends_inverted_and_font_b", "<in></fb>x</fn>y", 48,
            kInit + Hex("1D 42 01 1B 4D 01") + "x" + Hex("1B 21 00 1D 42 00 1B 4D 00") + "y"},
        FidelityCase{
            "font_a_keeps_condensed_print", "<c></fb>x</fa>y</c>", 48,
            kInit + Hex("1B 21 01 1B 4D 01") + "x" + Hex("1B 4D 01") + "y" + Hex("1B 21 00")},
        // No style of an earlier document leaks into the next one.
        FidelityCase{"document_after_one_ending_expanded",
                     "</linha_simples><n>y</n>",
                     10,
                     "----------" + Hex("1B 21 08") + "y" + Hex("1B 21 00"),
                     {},
                     "<e>x"},
        FidelityCase{
            "document_ending_in_style_hands_the_printer_back_normal", "<e><in></ce>x", 48,
            kInit + Hex("1B 21 20 1D 42 01 1B 61 01") + "x" + Hex("1B 21 00 1D 42 00 1B 61 00")},
        // "</reset>" keeps the configured code page and spacing (and font B).
        FidelityCase{"reset_at_the_start_keeps_code_page_1252", "</reset>\xE3", 48,
                     Hex("1B 40 1B 33 05 1B 74 10 E3")},
        FidelityCase{"reset_keeps_font_b_on_the_printer", "</fb></reset>x", 48,
                     Hex("1B 4D 01 1B 40 1B 33 05 1B 74 10 1B 4D 01") + "x" + Hex("1B 4D 00")},
        // A "{" in Code 128 data is a character, not a code-set switch.
        FidelityCase{"code128_brace_is_doubled", "<code128>AB{C1</code128>", 48,
                     kInit + Code128("{BAB{{C1")},
        FidelityCase{"code128_starting_with_a_brace_that_selects_nothing", "<code128>{x}</code128>",
                     48, kInit + Code128("{B{{x}")},
        // Codes their symbol cannot hold are left out with one line; the rest prints.
        FidelityCase{"barcode_over_255_bytes_is_left_out",
                     "A<code128>" + TBytes(300, '7') + "</code128>B",
                     48,
                     kInit + "AB",
                     {"Código de barras <code128> com 302 bytes excede o limite de 255 bytes: não "
                      "impresso"}},
        FidelityCase{"qr_code_over_its_capacity_is_left_out",
                     "<ce><qrcode>" + TBytes(3000, 'q') + "</qrcode></ce>FIM",
                     10,
                     kInit + Spaces(10) + "FIM",
                     {"QR Code com 3000 bytes excede a capacidade do símbolo (2953 bytes): não "
                      "impresso"}},
        // A picture cut short prints the rows it has, with one line.
        FidelityCase{
            "bmp_cut_short_prints_its_rows",
            "<bmp>Qk1KAAAAAAAAAD4AAAAoAAAACgAAAAMAAAABAAEAAAAAAAwAAAATCwAAEwsAAAIAAAAAAAAAAAA"
            "AAP///wBVQAAAf4A=</bmp>",
            48,
            kInit + Hex("1D 28 4C 10 00 30 70 30 01 01 31 10 00 03 00 00 00 80 40 AA 80 "
                        "1D 28 4C 02 00 30 32"),
            {"Imagem BMP truncada: 1 de 3 linhas impressas em branco"}},
        FidelityCase{"bmp_palette_white_first_prints_its_black_pixels",
                     "<bmp>Qk1KAAAAAAAAAD4AAAAoAAAACgAAAAMAAAABAAEAAAAAAAwAAAATCwAAEwsAAAIAAAAAAAAA"
                     "////AAAAAABVQAAAf4AAAAAAAAA=</bmp>",
                     48,
                     kInit + Hex("1D 28 4C 10 00 30 70 30 01 01 31 10 00 03 00 00 00 7F 80 55 40 "
                                 "1D 28 4C 02 00 30 32")}),
    [](const ::testing::TestParamInfo<FidelityCase>& row) { return std::string(row.param.name); });

TEST(TicketFidelityCopiesTest, EveryCopyStartsInTheNormalFont) {
    TRenderer r(48);
    const TBytes copia = Hex("1B 21 20") + "x" + Hex("1B 21 00");
    EXPECT_HEX_EQ(kInit + copia + copia, r.Render("<e>x", 2));
}

// --- property: whole commands for every document of the tag language ------------------------

// A random document made of the registry's tags around short texts: simple tags alone, blocks
// with content that fits them (numbers for settings, bit rows for pictures, codes for barcodes),
// now and then a block inside a block or a code too long for its symbol.
class TDocumentGenerator {
public:
    explicit TDocumentGenerator(uint32_t seed) : FRandom(seed) {
        TPosPrinter registry;
        const TPosTags& tags = registry.TagProcessor().Tags;
        for (std::size_t i = 0; i < tags.Count(); ++i) {
            const std::string& nome = tags[i].Nome();
            // Logo key codes and page-mode sizes are printer settings: a key code out of range
            // fails the whole document by design, which is not what this property is about.
            if (nome.rfind("<logo_kc", 0) == 0) continue;
            (tags[i].EhBloco ? FBlocos : FSimples).push_back(nome);
        }
    }

    TBytes Document() {
        TBytes doc;
        const int partes = Between(1, 25);
        for (int i = 0; i < partes; ++i) doc += Part(0);
        return doc;
    }

private:
    int Between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }

    TBytes Text() {
        static const char kAlfabeto[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,:-${}<>/*";
        TBytes t;
        const int n = Between(0, 30);
        for (int i = 0; i < n; ++i) {
            const int k = Between(0, 9);
            if (k == 0) {
                t += static_cast<char>(Between(0xA0, 0xFF));  // Windows-1252 letters
            } else if (k == 1) {
                t += '\n';
            } else {
                t += kAlfabeto[Between(0, static_cast<int>(sizeof kAlfabeto) - 2)];
            }
        }
        return t;
    }

    TBytes Content(const std::string& bloco) {
        if (bloco == "<bmp>") {
            TBytes rows;
            const int h = Between(1, 5);
            const int w = Between(10, 24);  // a picture's first 10 bytes are all bits
            for (int r = 0; r < h; ++r) {
                for (int c = 0; c < w; ++c) rows += Between(0, 1) ? '1' : '0';
                rows += '\n';
            }
            return rows;
        }
        const bool numero = bloco.find("qrcode_") != std::string::npos ||
                            bloco.find("barra_") != std::string::npos ||
                            bloco.rfind("<mp_", 0) == 0 || bloco.rfind("<logo_", 0) == 0 ||
                            bloco == "<abre_gaveta>";
        if (numero) return std::to_string(Between(-5, 400));
        if (Between(0, 15) == 0) return TBytes(static_cast<std::size_t>(Between(250, 3100)), '7');
        return Text();
    }

    TBytes Part(int nivel) {
        const int k = Between(0, 9);
        if (k < 3) return Text();
        if (k < 6)
            return FSimples[static_cast<std::size_t>(
                Between(0, static_cast<int>(FSimples.size()) - 1))];
        const std::string& bloco =
            FBlocos[static_cast<std::size_t>(Between(0, static_cast<int>(FBlocos.size()) - 1))];
        TBytes content;
        if (nivel < 2 && bloco != "<bmp>" && Between(0, 3) == 0) {
            content = Part(nivel + 1) + Part(nivel + 1);
        } else {
            content = Content(bloco);
        }
        return bloco + content + "</" + bloco.substr(1);
    }

    std::mt19937 FRandom;
    std::vector<std::string> FSimples;
    std::vector<std::string> FBlocos;
};

TEST(TicketFidelityPropertyTest, EveryDocumentRendersAsWholeCommandsAtEveryWidth) {
    TDocumentGenerator gerador(20261215);
    for (int colunas = 1; colunas <= 80; ++colunas) {
        TRenderer r(colunas);
        for (int i = 0; i < 10; ++i) {
            const TBytes doc = gerador.Document();
            const TBytes out = r.Render(doc);
            std::string erro;
            ASSERT_TRUE(testing::ParseEscPosStream(out, nullptr, &erro))
                << erro << "\ncolumns " << colunas << ", document:\n"
                << testing::AnnotatedHex(doc) << "\noutput:\n"
                << testing::AnnotatedHex(out);
        }
    }
}

}  // namespace
}  // namespace ruvelo
