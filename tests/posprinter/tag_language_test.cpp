// The tag language through the component with the Epson dialect: what each construct becomes.
#include <gtest/gtest.h>

#include "posprinter/hex_helpers.h"
#include "posprinter/pos_printer.h"

namespace ruvelo {
namespace {

using testing::Hex;

// A component set up as the document printer sets it, never activated: decoding needs no port.
std::unique_ptr<TPosPrinter> NovaImpressora(int colunas) {
    // Fixed settings make the expected bytes depend only on the input and the column count.
    auto p = std::make_unique<TPosPrinter>();
    p->SetModelo(TPosPrinterModelo::ppEscPosEpson);
    p->SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
    p->SetEspacoEntreLinhas(5);
    p->SetColunasFonteNormal(colunas);
    p->SetLinhasEntreCupons(2);
    return p;
}

// colunas defaults to 10, so the padding in most rows below is worked against a ten-column line.
struct TagCase {
    const char* name;
    TBytes input;
    TBytes expected;
    int colunas = 10;
};

class TagLanguageTest : public ::testing::TestWithParam<TagCase> {};

// Each row gets a fresh component, because tags change component state that would otherwise leak
// into later rows.
TEST_P(TagLanguageTest, Decodes) {
    const TagCase& c = GetParam();
    auto p = NovaImpressora(c.colunas);
    EXPECT_HEX_EQ(c.expected, p->DecodificarTagsFormatacao(c.input));
}

const TBytes kNegrito = Hex("1B 21 08");
const TBytes kFonteNormal = Hex("1B 21 00");

// Worked widths for ten columns. Centering "ABC" leaves 7 spare columns: 3 go left and 4 go right.
// Right alignment puts all 7 on the left. Text that is too long is cut to its first 10 bytes.
// Inside expanded text the line counts 5 columns, so "AB" becomes " AB  ". Expanded text inside a
// block takes two columns per byte, giving 3+4+3. In nested blocks the first closer ends the outer
// block, and the second acts as a lone closer. At 48 normal columns, condensed lines are 64 wide.
INSTANTIATE_TEST_SUITE_P(
    Epson, TagLanguageTest,
    ::testing::Values(
        TagCase{"bold", "<n>x</n>", kNegrito + "x" + kFonteNormal},
        TagCase{"any_letter_case", "<N>x</N>", kNegrito + "x" + kFonteNormal},
        TagCase{"unknown_tag_lowered", "<B>x</b>", "<b>x</b>"},
        TagCase{"stray_lt_is_text", "a < b <n>x", "a < b " + kNegrito + "x"},
        TagCase{"lt_without_gt", "a <n", "a <n"}, TagCase{"center", "<ce>ABC</ce>", "   ABC    "},
        TagCase{"right", "<ad>ABC</ad>", "       ABC"},
        TagCase{"left_cuts", "<ae>ABCDEFGHIJKL</ae>", "ABCDEFGHIJ"},
        TagCase{"center_cuts", "<ce>ABCDEFGHIJKL</ce>", "ABCDEFGHIJ"},
        TagCase{"nested_center_closed_by_first", "<ce>A<ce>B</ce>C</ce>",
                "    AB    C" + Hex("1B 61 01")},
        TagCase{"width_of_expanded_outside", "<e><ce>AB</ce></e>",
                Hex("1B 21 20") + " AB  " + kFonteNormal},
        TagCase{"expanded_text_inside_takes_two_columns", "<ce><e>AB</e></ce>",
                "   " + Hex("1B 21 20") + "AB" + kFonteNormal + "   "},
        TagCase{"line_feeds_inside_block_take_no_columns", "<ad>A\nB</ad>", "        A\nB"},
        TagCase{"block_without_closing_tag", "<ce>AB", "AB"},
        TagCase{"barcode_without_closing_tag", "<ean13>789", "789"},
        TagCase{"ignorar_tags", "<ignorar_tags><n>x</N></ignorar_tags>", "<n>x</N>"},
        TagCase{"italic_unsupported", "<i>x</i>", "x"},
        TagCase{"msi_unsupported_prints_content", "<msi>1<n>2</msi>", "1" + kNegrito + "2"},
        TagCase{"lone_alignment_closers", "</ce></ae></ad>", Hex("1B 61 01 1B 61 00 1B 61 02")},
        TagCase{"drawer", "</abre_gaveta><abre_gaveta>2</abre_gaveta>",
                Hex("1B 70 00 32 C8 1B 70 01 32 C8")},
        TagCase{"drawer_bad_number_is_one", "<abre_gaveta>x</abre_gaveta>", Hex("1B 70 00 32 C8")},
        TagCase{"feeds", "</ff></cr></lf>", Hex("0C 0D 20 0A")},
        TagCase{"single_and_double_lines", "</linha_simples></linha_dupla>",
                "----------=========="},
        TagCase{"condensed_line_width", "<c></linha_dupla></c>",
                Hex("1B 21 01") + TBytes(64, '=') + kFonteNormal, 48},
        TagCase{"double_height_then_width", "<a>x<e>y",
                Hex("1B 21 10") + "x" + Hex("1B 21 30") + "y"},
        TagCase{"font_b_and_inverted", "</fb>x</fa><in>y</in>",
                Hex("1B 4D 01") + "x" + Hex("1B 4D 00 1D 42 01") + "y" + Hex("1D 42 00")},
        TagCase{"font_normal", "<n><s></fn>x<n>",
                Hex("1B 21 08 1B 21 88 1B 21 00") + "x" + kNegrito},
        TagCase{"cuts", "</corte></corte_parcial>",
                Hex("20 0A 20 0A 1D 56 00 20 0A 20 0A 1D 56 01")},
        TagCase{"pular_linhas", "</pular_linhas>", Hex("20 0A 20 0A")},
        TagCase{"beep", "</beep>", Hex("1B 28 41 05 00 61 64 01 32 32")},
        TagCase{"zera_reinitialises", "</zera>", Hex("1B 40 1B 33 05 1B 74 10")},
        TagCase{"reset_reinitialises", "</reset>", Hex("1B 40 1B 33 05 1B 74 10")},
        TagCase{"page_mode", "<mp>x</mp_imprimir></mp>",
                Hex("1B 4C") + "x" + Hex("1B 0C 1B 0C 1B 53")},
        TagCase{"page_position", "<mp_pos>10</mp_pos><mp_pos>1, 258</mp_pos>",
                Hex("1B 24 0A 00 1D 24 00 00 1B 24 01 00 1D 24 02 01")},
        TagCase{"page_configuration",
                "<mp_direcao>1</mp_direcao><mp_largura>512</mp_largura>"
                "<mp_espaco>30</mp_espaco></mp_configurar>",
                Hex("1B 54 03 1B 33 1E 1B 57 00 00 00 00 00 02 00 00")},
        TagCase{"logo_switched_off", "<logo_imprimir>0</logo_imprimir></logo>", ""},
        TagCase{"settings_print_nothing",
                "<qrcode_tipo>1</qrcode_tipo><barra_altura>9</barra_altura>", ""},
        TagCase{"empty_bmp_block", "<bmp>  </bmp>", ""},
        TagCase{
            "ascii_art_bmp", "<bmp> 011000000000\r\n100100000000 </bmp>",
            Hex("1D 28 4C 0E 00 30 70 30 01 01 31 0C 00 02 00 60 00 90 00 1D 28 4C 02 00 30 32")}),
    [](const ::testing::TestParamInfo<TagCase>& row) { return std::string(row.param.name); });

// Setting tags store values rather than print. Values that don't fit are adjusted: a module width
// of 40 ends as 16, an error level of -3 ends as 0, and 304 keeps its low byte, 304 - 256 = 48.
// The non-number "abc" gives 0.
TEST(TagLanguageStateTest, SettingTagsChangeTheConfigurationForLaterDocuments) {
    auto p = NovaImpressora(48);
    p->DecodificarTagsFormatacao(
        "<qrcode_largura>40</qrcode_largura><qrcode_tipo>x</qrcode_tipo>"
        "<qrcode_error>-3</qrcode_error><barra_mostrar>TRUE</barra_mostrar>"
        "<barra_largura>3</barra_largura><logo_kc1>304</logo_kc1><logo_fatorx>2</logo_fatorx>"
        "<mp_direcao>7</mp_direcao><mp_topo>abc</mp_topo>");
    EXPECT_EQ(16, p->ConfigQRCode().LarguraModulo());
    EXPECT_EQ(2, p->ConfigQRCode().Tipo());  // "x" keeps the current type
    EXPECT_EQ(0, p->ConfigQRCode().ErrorLevel());
    EXPECT_TRUE(p->ConfigBarras().MostrarCodigo());
    EXPECT_EQ(3, p->ConfigBarras().LarguraLinha());
    EXPECT_EQ(48, p->ConfigLogo().KeyCode1());  // 304 keeps its low byte
    EXPECT_EQ(2, p->ConfigLogo().FatorX());
    EXPECT_EQ(7, static_cast<int>(p->ConfigModoPagina().Direcao()));
    EXPECT_EQ(0, p->ConfigModoPagina().Topo());
    // An unrecognised boolean word keeps the stored value, and "x" leaves the logo enabled.
    p->DecodificarTagsFormatacao(
        "<barra_mostrar>talvez</barra_mostrar><logo_imprimir>x</logo_imprimir>");
    EXPECT_TRUE(p->ConfigBarras().MostrarCodigo());
    EXPECT_FALSE(p->ConfigLogo().IgnorarLogo());
}

// With 48 normal columns, condensed mode reports 64. The "</ce>" closer leaves alignment 1.
TEST(TagLanguageStateTest, FontAlignmentAndPageStateFollowTheTags) {
    auto p = NovaImpressora(48);
    p->DecodificarTagsFormatacao("<n><c></fb></ce><mp>");
    EXPECT_TRUE(p->FonteStatus().Contem(TPosTipoFonte::ftNegrito));
    EXPECT_EQ(64, p->ColunasFonte());
    EXPECT_EQ(1, p->Alinhamento());
    EXPECT_TRUE(p->ModoPaginaLigado());
    p->DecodificarTagsFormatacao("</reset>");
    // The reset drops bold and condensed but keeps font B, which was switched on earlier by
    // "</fb>".
    EXPECT_EQ(TPosFonteStatus({TPosTipoFonte::ftNormal, TPosTipoFonte::ftFonteB}),
              p->FonteStatus());
    p->DecodificarTagsFormatacao("<e></fn>");
    EXPECT_EQ(TPosFonteStatus({TPosTipoFonte::ftNormal}), p->FonteStatus());
    // Unsupported tags change no state.
    p->DecodificarTagsFormatacao("<i>");
    EXPECT_FALSE(p->FonteStatus().Contem(TPosTipoFonte::ftItalico));
}

// "QUJDRA=" is not strict Base64 because its padding is short. It is therefore taken as a file
// name, and the error names it. After either exception the nesting level is back at 0.
TEST(TagLanguageBmpTest, Base64AndFileFormsReachThePictureLoaders) {
    auto p = NovaImpressora(48);
    // Strict Base64 is decoded as a BMP ("ABCD" is none); anything else is a file name.
    EXPECT_THROW(p->DecodificarTagsFormatacao("<bmp>QUJDRA==</bmp>"), EPosImage);
    try {
        p->DecodificarTagsFormatacao("<bmp>QUJDRA=</bmp>");
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("Arquivo: QUJDRA= não encontrado", e.what());
    }
    EXPECT_EQ(0, p->TagProcessor().Nivel());
}

// With translation off, the input comes back untouched, letter case included.
TEST(TagLanguageSwitchesTest, TraduzirTagsOffAndIgnorarTagsOn) {
    auto p = NovaImpressora(10);
    p->SetTraduzirTags(false);
    EXPECT_EQ("<N>x</n><ce>A</ce>", p->DecodificarTagsFormatacao("<N>x</n><ce>A</ce>"));
    p->SetTraduzirTags(true);
    // With IgnorarTags on, known tags vanish and unknown ones are only lowered. A block's content
    // comes through verbatim, so "<N>" inside "<ce>" stays as it is.
    p->SetIgnorarTags(true);
    EXPECT_HEX_EQ(
        "x"
        "A<N>B"
        "<b>",
        p->DecodificarTagsFormatacao("<n>x</n><ce>A<N>B</ce><B>"));
    EXPECT_EQ(0, p->TagProcessor().Nivel());
}

// Worked rows: EAN-8 content is padded with leading zeros to 7 digits or cut to the first 7.
// EAN-13 is padded to 12 digits and UPC-A to 11. Interleaved content with an odd digit count gets
// one leading zero. Code 39 drops lowercase letters, '*' and '#'. Code 128 content passes
// unchanged.
TEST(TagLanguageBarcodeTest, ContentIsCleanedForItsSymbology) {
    TPosPrinter p;
    struct Row {
        const char* tag;
        TBytes in;
        TBytes out;
    };
    const Row rows[] = {
        {"<ean8>", "12-3", "0000123"},
        {"<ean8>", "123456789", "1234567"},
        {"<ean13>", "789", "000000000789"},
        {"<upca>", "1", "00000000001"},
        {"<upce>", "a1b2", "12"},
        {"<inter>", "12345", "012345"},
        {"<inter>", "1234", "1234"},
        {"<code39>", "ab-CD 1$%*+./#", "-CD 1$%*+./"},
        {"<code93>",
         "A\xC3\xA7"
         "b\x7F",
         "Ab\x7F"},
        {"<codabar>", "a1:E$z", "a1:$"},
        {"<code128>", "{A\xFF", "{A\xFF"},
        {"<code128c>", "12 34", "1234"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.tag);
        EXPECT_HEX_EQ(r.out, p.AjustarCodBarras(r.in, r.tag));
    }
}

// A dialect that records the barcode requests, to see what reaches it.
class TBarcodeRecorder final : public TPosPrinterClass {
public:
    using TPosPrinterClass::TPosPrinterClass;
    // Records the lowered tag and the cleaned content, and returns a marker so the output shows
    // where each block went.
    TBytes ComandoCodBarras(const std::string& ATag, const TBytes& ACodigo) override {
        Pedidos.push_back(ATag + "|" + ACodigo);
        return "[BAR]";
    }
    TBytes ComandoQrCode(const TBytes& ACodigo) override { return "[QR:" + ACodigo + "]"; }
    std::vector<std::string> Pedidos;
};

TEST(TagLanguageBarcodeTest, BarcodeBlocksReachTheDialectCleanedNeverCut) {
    TPosPrinter p;
    TBarcodeRecorder dialect(p);
    p.SetModeloExterno(&dialect);
    p.SetModelo(TPosPrinterModelo::ppExterno);
    const TBytes longo(300, '7');
    // The tag name reaches the dialect lowered, whatever case the document used, and each block's
    // content is replaced by the dialect's bytes.
    EXPECT_EQ("a[BAR]b[BAR][BAR][QR:x<y]",
              p.DecodificarTagsFormatacao("a<inter>12345</inter>b<EAN13>789</ean13><code128>" +
                                          longo + "</code128><qrcode>x<y</qrcode>"));
    ASSERT_EQ(3u, dialect.Pedidos.size());
    EXPECT_EQ("<inter>|012345", dialect.Pedidos[0]);
    EXPECT_EQ("<ean13>|000000000789", dialect.Pedidos[1]);
    EXPECT_EQ("<code128>|" + longo, dialect.Pedidos[2]);  // the dialect decides what fits
}

TEST(TagLanguageRegistryTest, RegistryOrderAndHelpTexts) {
    TPosPrinter p;
    const TPosTags& tags = p.TagProcessor().Tags;
    // Sequence numbers start at 1 in registry order. Lookup ignores letter case, and for a name
    // with two entries it returns the first.
    ASSERT_EQ(79u, tags.Count());
    EXPECT_EQ("<e>", tags[0].Nome());
    EXPECT_EQ(1, tags[0].Sequencia);
    EXPECT_EQ("Liga Expandido", tags[0].Ajuda);
    EXPECT_EQ("</ff>", tags[tags.Count() - 1].Nome());
    EXPECT_EQ("", tags[tags.Count() - 1].Ajuda);
    const TPosTag* qr = tags.AcharTag("<QRCODE>");
    ASSERT_NE(nullptr, qr);
    EXPECT_EQ("Cod.Barras QrCode", qr->Ajuda);  // the first of its two entries
    EXPECT_TRUE(qr->EhBloco);
    const TPosTag* corte = tags.AcharTag("</corte>");
    ASSERT_NE(nullptr, corte);
    EXPECT_EQ("Efetua Corte, conforme configuração de \"TipoCorte\"", corte->Ajuda);
    EXPECT_FALSE(tags.AcharTag("</ce>")->EhBloco);
    EXPECT_TRUE(tags.AcharTag("<ce>")->EhBloco);
    EXPECT_EQ(nullptr, tags.AcharTag("<b>"));

    TPosTag t;
    // SetNome trims spaces, adds the missing brackets and lowers the letters.
    t.SetNome(" N ");
    EXPECT_EQ("<n>", t.Nome());
    t.SetNome("<Corte>");
    EXPECT_EQ("<corte>", t.Nome());
}

// Lookup follows a name changed after an earlier lookup. When names are equal, the first tag wins.
TEST(TagLanguageRegistryTest, LookupFollowsNamesChangedAfterALookup) {
    TPosTags tags;
    TPosTag& a = tags.NovaTag();
    a.SetNome("<a>");
    EXPECT_EQ(&a, tags.AcharTag("<A>"));
    a.SetNome("<b>");
    EXPECT_EQ(nullptr, tags.AcharTag("<a>"));
    EXPECT_EQ(&a, tags.AcharTag("<b>"));
    TPosTag& b = tags.NovaTag();
    b.SetNome("<b>");
    EXPECT_EQ(&a, tags.AcharTag("<b>"));  // the first of equal names
    for (int i = 0; i < 300; ++i) tags.NovaTag().SetNome("<t" + std::to_string(i) + ">");
    EXPECT_EQ(&a, tags.AcharTag("<b>"));
    ASSERT_NE(nullptr, tags.AcharTag("<T299>"));
    // Sequence follows insertion order: a is 1, b is 2, t0 is 3, so t299 is 302.
    EXPECT_EQ(302, tags.AcharTag("<t299>")->Sequencia);
    EXPECT_EQ(nullptr, tags.AcharTag("<t300>"));
}

TEST(TagLanguageScannerTest, AcharProximaTagTakesTheLastOpeningBracket) {
    std::string tag;
    std::size_t pos = 0;
    // The '<' at index 2 meets another '<' before any '>', so the tag starts at index 6. Tag names
    // come back lowered.
    ASSERT_TRUE(AcharProximaTag("a < b <N>x", 0, tag, pos));
    EXPECT_EQ("<n>", tag);
    EXPECT_EQ(6u, pos);
    // Starting at 9 passes the only tag. "<<<" has no '>' at all, and inner spaces stay part of
    // the name.
    EXPECT_FALSE(AcharProximaTag("a < b <N>x", 9, tag, pos));
    EXPECT_FALSE(AcharProximaTag("<<<", 0, tag, pos));
    ASSERT_TRUE(AcharProximaTag("x<a b>", 0, tag, pos));
    EXPECT_EQ("<a b>", tag);
}

TEST(TagLanguageScannerTest, OnlyTopLevelPiecesReachOnAdicionarTexto) {
    TPosTagProcessor proc;
    // The third argument marks "<ce>" as a block and "<n>" as a simple tag.
    proc.AdicionarTags({"<n>"}, {}, false);
    proc.AdicionarTags({"<ce>"}, {}, true);
    proc.OnTraduzirTag = [](const std::string&, TBytes& out) { out = "N"; };
    proc.OnTraduzirTagBloco = [](const std::string&, const TBytes& content, TBytes& out) {
        out = "[" + content + "]";
    };
    std::vector<TBytes> pieces;
    proc.OnAdicionarTexto = [&pieces](std::string_view t) { pieces.emplace_back(t); };
    // Block content is translated first and then wrapped by OnTraduzirTagBloco. "[bNc]" therefore
    // reaches OnAdicionarTexto as one piece, and the inner "N" is never reported alone.
    EXPECT_EQ("aN[bNc]d", proc.DecodificarTagsFormatacao("a<n><ce>b<n>c</ce>d"));
    EXPECT_EQ((std::vector<TBytes>{"a", "N", "[bNc]", "d"}), pieces);
    EXPECT_EQ(0, proc.Nivel());

    proc.OnTraduzirTag = [](const std::string&, TBytes&) { throw EPosPrinterException("x"); };
    EXPECT_THROW(proc.DecodificarTagsFormatacao("<ce><n></ce>"), EPosPrinterException);
    EXPECT_EQ(0, proc.Nivel());  // restored on the way out
}

}  // namespace
}  // namespace ruvelo
