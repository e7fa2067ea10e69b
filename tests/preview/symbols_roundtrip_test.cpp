// Every barcode and QR code tag of a document, through the engine and the preview, read back from
// the PNG by an independent scanner (zbarimg): the data must come back exactly.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "preview/escpos_preview.h"
#include "workflow/esc_pos_printer.h"

namespace ruvelo::preview {
namespace {

namespace fs = std::filesystem;

// zbarimg's answer for a picture: one "TYPE:data" per symbol found. A missing zbarimg fails.
std::multiset<std::string> Scan(const TBytes& png, const std::string& name) {
    const fs::path dir =
        fs::temp_directory_path() / ("ruvelo-zbar-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir);
    const fs::path file = dir / "ticket.png";
    std::ofstream(file, std::ios::binary)
        .write(png.data(), static_cast<std::streamsize>(png.size()));
    const std::string command = "zbarimg -q " + file.string() + " 2>/dev/null";
    std::multiset<std::string> found;
    FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    if (pipe == nullptr) return found;
    std::string all;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) all.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 127)
        << "zbarimg not found: install zbar-tools (tools/setup.sh)";
    size_t start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
        found.insert(all.substr(start, end - start));
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    return found;
}

TEST(PreviewSymbols, EveryCodeOfADocumentReadsBackExactly) {
    // One code per line, as tickets carry them, with the engine's defaults (module 2, 50 dots).
    const TBytes document =
        "<ce>Acompanhe seu pedido:</ce>\r\n"
        "<qrcode>https://pedidos.ruvelo.com.br/acompanhar/4242</qrcode>\r\n"
        "<code128>PED004242</code128>\r\n"
        "<code128a>ABC-123</code128a>\r\n"
        "<code128c>0123456789</code128c>\r\n"
        "<ce><ean13>7891234567895</ean13></ce>\r\n"
        "<ean8>12345670</ean8>\r\n"
        "<upca>036000291452</upca>\r\n"
        "<code39>RUVELO 42</code39>\r\n"
        "<code93>PEDIDO42</code93>\r\n"
        "<inter>12345678</inter>\r\n"
        "<codabar>A40156B</codabar>\r\n"
        "<barra_mostrar>1</barra_mostrar><ad><code128>MESA 7</code128></ad>\r\n"
        "<qrcode_largura>6</qrcode_largura><qrcode_error>3</qrcode_error>"
        "<qrcode>PEDIDO 4242 MESA 7</qrcode>\r\n</corte>";
    const std::multiset<std::string> expected = {
        "QR-Code:https://pedidos.ruvelo.com.br/acompanhar/4242",
        "CODE-128:PED004242",
        "CODE-128:ABC-123",
        "CODE-128:0123456789",
        "EAN-13:7891234567895",
        "EAN-8:12345670",
        "EAN-13:0036000291452",  // zbar reports UPC-A as the EAN-13 it is part of
        "CODE-39:RUVELO 42",
        "CODE-93:PEDIDO42",
        "I2/5:12345678",
        "Codabar:A40156B",
        "CODE-128:MESA 7",
        "QR-Code:PEDIDO 4242 MESA 7",
    };
    for (int columns : {48, 32}) {
        SCOPED_TRACE(::testing::Message() << columns << " columns");
        const TBytes png = RenderEscPosPng(RenderDocumentBytes(document, columns), {columns});
        EXPECT_EQ(Scan(png, std::to_string(columns)), expected);
    }
}

TEST(PreviewSymbols, RawCommandsWithTheirOwnSettings) {
    using namespace std::string_literals;
    // Function A (NUL-terminated), HRI above and below, module width 3, QR model 2 with level Q
    // and binary data, as another program's bytes would set them.
    const TBytes stream =
        "\x1Dw\x03\x1Dh\x40\x1DH\x03\x1Dk\x02"
        "4006381333931\x00"s
        "\n\x1Dk\x49\x0B{B{{PA{C\x0C\x22\x38"s
        "\n\x1D(k\x03\x00\x31\x43\x05\x1D(k\x03\x00\x31\x45\x32"s
        "\x1D(k\x0C\x00\x31\x50\x30ruvelo/42"s
        "\x1D(k\x03\x00\x31\x51\x30\n"s;
    const std::multiset<std::string> expected = {"EAN-13:4006381333931", "CODE-128:{PA123456",
                                                 "QR-Code:ruvelo/42"};
    EXPECT_EQ(Scan(RenderEscPosPng(stream), "raw"), expected);
}

}  // namespace
}  // namespace ruvelo::preview
