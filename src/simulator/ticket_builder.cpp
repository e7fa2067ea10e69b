// Builds the simulated platform's tickets. Text is composed in UTF-8 and converted to
// Windows-1252 line by line, so that column padding counts printer bytes, as the engine does.
#include "simulator/ticket_builder.h"

#include <algorithm>
#include <array>

#include "posprinter/text_routines.h"

namespace ruvelo::simulator {

namespace {

// One dish of the house menu, priced in cents; RandomTicketOrder copies Note into an item only
// some of the time.
struct TMenuEntry {
    const char* Name;
    int64_t Cents;
    const char* Note;  // the usual request for this dish, or ""
};

// RandomTicketOrder picks up to five distinct entries from this menu, so it must keep at least
// five dishes or the picking loop never ends.
const std::array<TMenuEntry, 12> kMenu = {{
    {"Feijoada completa", 3990, "sem couve"},
    {"Moqueca de peixe com pirão", 5890, "pouca pimenta"},
    {"Filé à parmegiana", 4790, "bem passado"},
    {"Pão de queijo (6 un.)", 1450, ""},
    {"Coxinha de frango com catupiry", 790, ""},
    {"Salada caprese", 2890, "sem cebola"},
    {"Açaí na tigela 500 ml", 2290, "sem granola"},
    {"Pudim de leite condensado", 1290, ""},
    {"Suco de maracujá 400 ml", 990, "sem açúcar"},
    {"Guaraná lata 350 ml", 650, "gelo à parte"},
    {"Café expresso", 550, ""},
    {"Caipirinha de limão", 1890, "pouco gelo"},
}};

// Fixed UTF-8 pools for Pick; they are converted to Windows-1252 only when a ticket line is built.
const std::array<const char*, 6> kCustomers = {"Ana Conceição",  "João Araújo",   "Márcia Simões",
                                               "Luís Gonçalves", "Beatriz Lopes", "Sérgio Câmara"};
const std::array<const char*, 4> kAddresses = {
    "Rua Augusta, 1508 - Consolação", "Av. Paulista, 900 ap. 12 - Bela Vista",
    "Rua Oscar Freire, 379 - Jardins", "Rua dos Pinheiros, 45 - Pinheiros"};
const std::array<const char*, 4> kPayments = {"Cartão de crédito", "Pix", "Cartão de débito",
                                              "Dinheiro (troco para R$ 100,00)"};

// Returns a reference to a uniformly chosen element; the list must not be empty.
template <typename T>
const auto& Pick(const T& list, std::mt19937& random) {
    return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(random)];
}

// A line of `columns` bytes: `left` cut to leave room for `right`, which ends at the margin.
TBytes TwoColumns(const std::string& leftUtf8, const std::string& rightUtf8, int columns) {
    // Both sides are converted before measuring, so an accented letter counts as one printer byte.
    // With 32 columns and right "R$ 79,80" (8 bytes), room is 32 - 8 - 1 = 23: a longer left is
    // cut to 23 bytes and one space keeps the columns apart.
    const TBytes right = Utf8ToCp1252(rightUtf8);
    TBytes left = Utf8ToCp1252(leftUtf8);
    const size_t width = static_cast<size_t>(columns);
    const size_t room = width > right.size() + 1 ? width - right.size() - 1 : 0;
    if (left.size() > room) left.resize(room);
    return left + TBytes(width - left.size() - right.size(), ' ') + right;
}

TBytes Line(const std::string& utf8) { return Utf8ToCp1252(utf8) + "\n"; }

// Service type 1 is a table order; every other id is treated as delivery.
bool Indoor(const TTicketOrder& order) { return order.ServiceTypeId == 1; }

int64_t Subtotal(const TTicketOrder& order) {
    int64_t sum = 0;
    // Quantity is promoted to int64_t, so each product is computed in 64 bits.
    for (const TTicketItem& item : order.Items) sum += item.UnitCents * item.Quantity;
    return sum;
}

// A plate between a fork and a knife, drawn at `scale` dots per unit on a 48 x 24 grid.
std::vector<std::string> DrawLogo(int scale) {
    // Each grid unit covers scale x scale dots; every dot is mapped back to unit coordinates, so
    // one shape description serves both logo sizes.
    const int width = 48 * scale, height = 24 * scale;
    std::vector<std::string> rows(static_cast<size_t>(height), std::string(width, '0'));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double ux = static_cast<double>(x) / scale, uy = static_cast<double>(y) / scale;
            const double dx = ux - 24, dy = uy - 12;
            const double d2 = dx * dx + dy * dy;
            // A ring between radii 8.5 and 11 around the centre (24, 12), plus a filled disc of
            // radius 5.5 inside it.
            const bool plate = (d2 >= 8.5 * 8.5 && d2 <= 11 * 11) || d2 <= 5.5 * 5.5;
            const bool forkTines =
                uy >= 2 && uy < 9 && ux >= 5 && ux < 11 && (static_cast<int>(ux) - 5) % 2 == 0;
            const bool forkNeck = uy >= 8 && uy < 10 && ux >= 5 && ux < 10;
            const bool forkHandle = uy >= 10 && uy < 22 && ux >= 7 && ux < 8.5;
            // The knife at the right: a blade 2.5 units wide above a narrower handle, 1.5 units
            // wide.
            const bool blade = uy >= 2 && uy < 12 && ux >= 39 && ux < 41.5;
            const bool handle = uy >= 12 && uy < 22 && ux >= 39.5 && ux < 41;
            if (plate || forkTines || forkNeck || forkHandle || blade || handle) {
                rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '1';
            }
        }
    }
    return rows;
}

// Writes the lowest `bytes` bytes of value, least significant first, as the BMP headers require.
void AppendLe(TBytes& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

TBytes Header(const TTicketOrder& order, const std::string& title, int columns) {
    TBytes out;
    out += Line("<e><n>" + title + "</n></e>");
    out += "</ae></linha_dupla>\n";
    // The seven bytes of "<n>" and "</n>" take no print width, so the line is padded to columns +
    // 7 bytes to keep the date at the right margin.
    out += TwoColumns(Format("<n>Pedido %d</n>", order.Id), order.CreatedAt, columns + 7) + "\n";
    // A table order prints its place on one line; a delivery prints the customer and then the
    // address on its own line.
    if (Indoor(order)) {
        out += Line("Consumo no local - " + order.Place);
    } else {
        out += Line("<n>ENTREGA</n> - " + order.Customer);
        out += Line(order.Place);
    }
    return out;
}

}  // namespace

// -123456 gives digits "1234", units "1.234" and "-R$ 1.234,56"; 5 gives "R$ 0,05".
std::string FormatMoney(int64_t cents) {
    const bool negative = cents < 0;
    // Unsigned negation: the most negative value has no signed opposite.
    const uint64_t value =
        negative ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    // Appended digit by digit: inserting the separators in place trips GCC 12's -Wrestrict at -O3.
    const std::string digits = std::to_string(value / 100);
    std::string units;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before any digit, except the first, that has a multiple of three digits from
        // it to the end.
        if (i > 0 && (digits.size() - i) % 3 == 0) units += '.';
        units += digits[i];
    }
    return Format("%sR$ %s,%02u", negative ? "-" : "", units.c_str(),
                  static_cast<unsigned>(value % 100));
}

std::string Base64Encode(const TBytes& bytes) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Exactly the output length: every started group of three bytes yields four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Only whole groups of three bytes are handled here; a tail of one or two bytes is handled
    // below.
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One leftover byte gives two characters and "=="; for example "M" becomes "TQ==". Two
    // leftover bytes give three characters and one "=".
    if (i < bytes.size()) {
        uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::vector<std::string> LogoBitRows() { return DrawLogo(1); }

TBytes LogoMonochromeBmp() {
    // At scale 2 the picture is 96 x 48 dots.
    const std::vector<std::string> rows = DrawLogo(2);
    const uint32_t width = static_cast<uint32_t>(rows.front().size());
    const uint32_t height = static_cast<uint32_t>(rows.size());
    // Each row is padded to a multiple of four bytes: 96 dots give (96 + 31) / 32 * 4 = 12 bytes.
    const uint32_t stride = (width + 31) / 32 * 4;
    // 14 bytes of file header, 40 of info header and two 4-byte palette entries put the pixels at
    // offset 62, so the file is 62 + 12 * 48 = 638 bytes.
    const uint32_t dataOffset = 14 + 40 + 8;
    TBytes bmp = "BM";
    AppendLe(bmp, dataOffset + stride * height, 4);
    AppendLe(bmp, 0, 4);
    AppendLe(bmp, dataOffset, 4);
    AppendLe(bmp, 40, 4);
    AppendLe(bmp, width, 4);
    // A positive height marks bottom-up row order, which is why the rows are written last first
    // below.
    AppendLe(bmp, height, 4);
    AppendLe(bmp, 1, 2);  // planes
    AppendLe(bmp, 1, 2);  // bits per pixel
    AppendLe(bmp, 0, 4);  // no compression
    AppendLe(bmp, stride * height, 4);
    // Horizontal and vertical resolution, in pixels per metre.
    AppendLe(bmp, 2835, 4);
    AppendLe(bmp, 2835, 4);
    // Two palette colours used, both important.
    AppendLe(bmp, 2, 4);
    AppendLe(bmp, 2, 4);
    AppendLe(bmp, 0x00000000, 4);          // palette 0: black, the ink
    AppendLe(bmp, 0x00FFFFFF, 4);          // palette 1: white
    for (uint32_t r = height; r-- > 0;) {  // bottom-up
        TBytes row(stride, '\0');
        // Bits start at 0, black in the palette; every non-ink bit is set to white, including
        // padding past the width. The most significant bit is the leftmost dot.
        for (uint32_t x = 0; x < stride * 8; ++x) {
            const bool ink = x < width && rows[r][x] == '1';
            if (!ink) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        }
        bmp += row;
    }
    return bmp;
}

// The draws always come in the same order (customer, payment, place, item count, items), which is
// why equal generator states give equal orders. Indoor orders get a table from 1 to 30; deliveries
// get an address and a 700-cent fee.
TTicketOrder RandomTicketOrder(int id, int serviceTypeId, const std::string& createdAt,
                               std::mt19937& random) {
    TTicketOrder order;
    order.Id = id;
    order.ServiceTypeId = serviceTypeId;
    order.CreatedAt = createdAt;
    order.Customer = Pick(kCustomers, random);
    order.Payment = Pick(kPayments, random);
    if (serviceTypeId == 1) {
        order.Place = Format("Mesa %d", std::uniform_int_distribution<int>(1, 30)(random));
    } else {
        order.Place = Pick(kAddresses, random);
        order.DeliveryFeeCents = 700;
    }
    const int count = std::uniform_int_distribution<int>(2, 5)(random);
    std::vector<size_t> chosen;
    // Redraws until it holds 2 to 5 distinct menu indexes, so no dish appears twice in an order.
    while (static_cast<int>(chosen.size()) < count) {
        const size_t at = std::uniform_int_distribution<size_t>(0, kMenu.size() - 1)(random);
        if (std::find(chosen.begin(), chosen.end(), at) == chosen.end()) chosen.push_back(at);
    }
    for (size_t at : chosen) {
        TTicketItem item;
        item.Name = kMenu[at].Name;
        item.UnitCents = kMenu[at].Cents;
        item.Quantity = std::uniform_int_distribution<int>(1, 3)(random);
        // About one dish in three comes with the customer's usual request.
        if (std::uniform_int_distribution<int>(0, 2)(random) == 0) item.Note = kMenu[at].Note;
        order.Items.push_back(item);
    }
    return order;
}

// The kitchen copy shows no prices: the ASCII-art logo, the header, each item with its indented
// note, and a barcode of "PED" plus the six-digit id, for example 42 gives "PED000042".
TBytes BuildKitchenTicket(const TTicketOrder& order, int columns) {
    columns = std::max(columns, 24);
    TBytes out = "</ce><bmp>\n";
    for (const std::string& row : LogoBitRows()) out += row + "\n";
    out += "</bmp>\n";
    out += Header(order, "COZINHA", columns);
    out += "</linha_simples>\n";
    for (const TTicketItem& item : order.Items) {
        out += Line(Format("<a><n>%dx %s</n></a>", item.Quantity, item.Name.c_str()));
        if (!item.Note.empty()) out += Line("   Obs.: " + item.Note);
    }
    out += "</linha_dupla>\n";
    out += Line(Format("</ce><code128>PED%06d</code128>", order.Id));
    out += "</corte>";
    return out;
}

TBytes BuildCustomerReceipt(const TTicketOrder& order, int columns) {
    columns = std::max(columns, 24);
    // Unlike the kitchen copy, the logo travels as a Base64-encoded BMP inside the picture block.
    TBytes out = "</ce><bmp>" + Base64Encode(LogoMonochromeBmp()) + "</bmp>\n";
    out += Line("Rua das Laranjeiras, 123 - Centro");
    out += Line("São Paulo - SP  Tel. (11) 3456-7890");
    out += Header(order, "Cantina Ruvelo", columns);
    out += "</linha_simples>\n";
    for (const TTicketItem& item : order.Items) {
        // Each line shows the line total: two dishes at 3990 cents each give "R$ 79,80" at the
        // right margin.
        out += TwoColumns(Format("%dx %s", item.Quantity, item.Name.c_str()),
                          FormatMoney(item.UnitCents * item.Quantity), columns) +
               "\n";
    }
    out += "</linha_simples>\n";
    const int64_t subtotal = Subtotal(order);
    out += TwoColumns("Subtotal", FormatMoney(subtotal), columns) + "\n";
    // Table orders carry no fee, so their receipt skips this line and the total equals the
    // subtotal.
    if (order.DeliveryFeeCents != 0) {
        out += TwoColumns("Taxa de entrega", FormatMoney(order.DeliveryFeeCents), columns) + "\n";
    }
    // The tags wrap the already padded line, so they add no width to the columns.
    out += "<n>" + TwoColumns("TOTAL", FormatMoney(subtotal + order.DeliveryFeeCents), columns) +
           "</n>\n";
    out += Line("Pagamento: " + order.Payment);
    out += "</linha_simples>\n</ce>";
    out += Line("Acompanhe seu pedido:");
    // The QR code carries a tracking address that ends with the order id.
    out += Line(Format("<qrcode>https://pedidos.ruvelo.com.br/acompanhar/%d</qrcode>", order.Id));
    out += Line(Format("<code128>PED%06d</code128>", order.Id));
    out += Line("Obrigado pela preferência!");
    out += "</ae></corte>";
    return out;
}

}  // namespace ruvelo::simulator
