// The plain-text dialect: the base every command set builds on.
#include "posprinter/pos_printer_class.h"

#include <gtest/gtest.h>

#include "posprinter/fake_pos_owner.h"
#include "posprinter/hex_helpers.h"

namespace ruvelo {
namespace {

using testing::Hex;
using testing::TFakePosOwner;

TEST(PosPrinterClassTest, FreshObjectEmitsOnlyLineAndPageFeeds) {
    TFakePosOwner owner;
    TPosPrinterClass base(owner);
    EXPECT_EQ("Texto", base.ModeloStr);
    EXPECT_EQ(0.75, base.RazaoColunaFonte.Condensada);
    EXPECT_EQ(2.0, base.RazaoColunaFonte.Expandida);
    EXPECT_HEX_EQ("\x0A", base.Cmd.PuloDeLinha);
    EXPECT_HEX_EQ("\x0C", base.Cmd.PuloDePagina);
    EXPECT_TRUE(base.Cmd.Zera.empty());
    EXPECT_TRUE(base.TagsNaoSuportadas.empty());
    // Walks every font type from 0 through ftAlturaDupla, switched on and off; the plain dialect
    // has no bytes for any of them.
    for (int f = 0; f <= static_cast<int>(TPosTipoFonte::ftAlturaDupla); ++f) {
        EXPECT_HEX_EQ("", base.ComandoFonte(static_cast<TPosTipoFonte>(f), true));
        EXPECT_HEX_EQ("", base.ComandoFonte(static_cast<TPosTipoFonte>(f), false));
    }
    EXPECT_HEX_EQ("", base.ComandoGaveta(1));
    EXPECT_HEX_EQ("", base.ComandoPaginaCodigo(TPosPaginaCodigo::pc1252));
    TPosPrinterStatus status;
    base.LerStatus(status);
    // The plain dialect reports an empty status and a blank information string.
    EXPECT_TRUE(status.Vazio());
    EXPECT_EQ("", base.LerInfo());
}

TEST(PosPrinterClassTest, LineSpacingNeedsAPrefixExceptForTheDefault) {
    TFakePosOwner owner;
    TPosPrinterClass base(owner);
    base.Cmd.EspacoEntreLinhasPadrao = "\x1B\x32";
    EXPECT_HEX_EQ("\x1B\x32", base.ComandoEspacoEntreLinhas(0));
    // With a default spacing command but no prefix, a non-zero spacing yields nothing rather than
    // a bare parameter byte that would print.
    EXPECT_HEX_EQ("", base.ComandoEspacoEntreLinhas(5));  // never the bare byte 05
    base.Cmd.PrefixoEspacoEntreLinhas = "\x1B\x33";
    EXPECT_HEX_EQ(Hex("1B 33 05"), base.ComandoEspacoEntreLinhas(5));
}

TEST(PosPrinterClassTest, InicializaReadsOwnerAtCallTimeSpacingFirst) {
    TFakePosOwner owner;
    // Overriding the code-page command shows that ComandoInicializa calls it through the virtual;
    // pc1252 appears as its integer value 6.
    struct TCodePageDialect : TPosPrinterClass {
        using TPosPrinterClass::TPosPrinterClass;
        TBytes ComandoPaginaCodigo(TPosPaginaCodigo p) override {
            return "P" + std::to_string(static_cast<int>(p));
        }
    } dialect(owner);
    dialect.Cmd.PrefixoEspacoEntreLinhas = "S";
    owner.Espaco = 7;
    owner.Pagina = TPosPaginaCodigo::pc1252;
    // Spacing comes first, as the prefix plus the raw byte 7, then the code page. Both are read
    // from the owner on each call.
    EXPECT_HEX_EQ("S\x07P6", dialect.ComandoInicializa());
    owner.Espaco = 0;
    // A spacing of 0 with no default command contributes nothing, leaving only the code page.
    EXPECT_HEX_EQ("P6", dialect.ComandoInicializa());
}

TEST(PosPrinterClassTest, PuloLinhasRepeatsSpaceAndLineFeed) {
    TFakePosOwner owner;
    TPosPrinterClass base(owner);
    // Each requested line is a space followed by LF; zero and negative counts give an empty
    // string.
    EXPECT_HEX_EQ(Hex("20 0A 20 0A 20 0A"), base.ComandoPuloLinhas(3));
    EXPECT_HEX_EQ("", base.ComandoPuloLinhas(0));
    EXPECT_HEX_EQ("", base.ComandoPuloLinhas(-4));
}

TEST(PosPrinterClassTest, MissingPictureFileIsReportedByName) {
    TFakePosOwner owner;
    TPosPrinterClass base(owner);
    try {
        base.ComandoImprimirImagemArquivo("/nao/existe/logo.bmp");
        FAIL() << "no exception";
    } catch (const EPosPrinterException& e) {
        EXPECT_STREQ("Arquivo: /nao/existe/logo.bmp não encontrado", e.what());
    }
    // A blank path yields no bytes and no exception.
    EXPECT_HEX_EQ("", base.ComandoImprimirImagemArquivo("   "));
    // A document may name any path: a directory or a device is refused, never read.
    EXPECT_THROW(base.ComandoImprimirImagemArquivo(RUVELO_FIXTURES_DIR), EPosPrinterException);
}

}  // namespace
}  // namespace ruvelo
