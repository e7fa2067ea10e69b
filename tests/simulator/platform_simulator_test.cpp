// The loopback platform: authentication, the life of an order, the control endpoints and faults,
// and the tickets it sends.
#include "simulator/platform_simulator.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <httplib.h>

#include "simulator/ticket_builder.h"
#include "simulator_test_support.h"

namespace ruvelo::simulator {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Small Base64 decoder for reading tickets: characters outside the alphabet, including '='
// padding, are skipped, and fewer than eight leftover bits are dropped.
TBytes Base64Decode(const std::string& text) {
    static const std::string kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TBytes out;
    // Bits accumulate here, and the oldest eight become a byte once at least eight are pending.
    // For "Zg==", Z=25 and g=32 give 12 bits, the byte (25<<6|32)>>4 = 0x66 ('f') is emitted, and
    // the last 4 bits are never emitted.
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos) continue;
        // Older bits overflow out of the 32-bit buffer on long input. This does no harm, because
        // at most 13 low bits are pending whenever a byte is taken.
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Inflates a gzip body in a single call into a 1 MiB buffer. It returns the text "inflate failed"
// unless the whole stream ended inside that buffer, so any mismatch shows in the test's
// comparison.
std::string Gunzip(const std::string& data) {
    z_stream stream{};
    // A window size of 15 plus 16 makes zlib expect a gzip header and trailer rather than a bare
    // zlib stream.
    inflateInit2(&stream, 15 + 16);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    // total_out is the number of bytes actually produced, so the unused zero-filled tail is cut
    // off.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? out : "inflate failed";
}

// Each test gets a fresh simulator on a system-chosen port and a client aimed at it.
class PlatformSimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSimulator.Start();
        FClient = std::make_unique<httplib::Client>("127.0.0.1", FSimulator.Port());
        // Automatic decompression is off so that a gzip fault arrives as the raw compressed bytes
        // the test inspects.
        FClient->set_decompress(false);
    }

    // The token is sent as the bare Authorization value, with no scheme. The empty Accept-Encoding
    // asks for an uncompressed body.
    httplib::Headers Auth(const std::string& token = "segredo") {
        return {{"Authorization", token}, {"Accept-Encoding", ""}};
    }
    httplib::Result Get(const std::string& path) { return FClient->Get(path, Auth()); }
    httplib::Result Post(const std::string& path) { return FClient->Post(path, Auth(), "", ""); }
    // A non-200 answer is recorded as a failure but still parsed; a missing response yields a null
    // json.
    json GetJson(const std::string& path) {
        auto result = Get(path);
        EXPECT_TRUE(result && result->status == 200) << path;
        return result ? json::parse(result->body) : json();
    }

    // Port 0 lets the system pick a free port, which is read back through Port(); "segredo" is the
    // token Auth sends by default.
    TPlatformSimulator FSimulator{TSimulatorOptions{"127.0.0.1", 0, "segredo", {}, 1}};
    std::unique_ptr<httplib::Client> FClient;
};

// There are three refusals: a wrong token, no header at all, and a token that differs only in
// case, so the comparison is case-sensitive. Each refusal raises Unauthorized, but only the
// accepted call counts toward the operation's calls.
TEST_F(PlatformSimulatorTest, RefusesAWrongOrMissingAuthorization) {
    EXPECT_EQ(FClient->Get("/orders/new", Auth("outro"))->status, 401);
    EXPECT_EQ(FClient->Get("/orders/new")->status, 401);
    EXPECT_EQ(FClient->Post("/orders/1/accept", Auth("Segredo"), "", "")->status, 401);
    EXPECT_EQ(Get("/orders/new")->status, 200);
    const TSimulatorState state = FSimulator.State();
    EXPECT_EQ(state.Unauthorized, 3);
    EXPECT_EQ(state.Calls.at(kOpNewOrders), 1);
}

// A second printing group is added, so the order carries two documents, one per group, listed in
// group order.
TEST_F(PlatformSimulatorTest, OrderGoesFromNewToQueueToAcceptedOnceEveryDocumentIsConfirmed) {
    json configuration = TPlatformSimulator::DefaultConfiguration();
    configuration["printing_groups"].push_back(
        {{"id", 2}, {"name", "Balcão"}, {"printer_path", "TCP:127.0.0.1"}, {"columns", 32}});
    FSimulator.SetConfiguration(configuration);
    EXPECT_EQ(GetJson("/stores/printing-configuration"), configuration);

    // Right after creation the order appears only in /orders/new; the print queue stays empty
    // until request-print moves it there.
    const int id = FSimulator.CreateOrder(1);
    EXPECT_EQ(GetJson("/orders/new"), json::parse(R"({"orders":[{"id":)" + std::to_string(id) +
                                                  R"(,"service_type_id":1}]})"));
    EXPECT_EQ(GetJson("/orders/print-queue")["orders"].size(), 0u);

    // request-print takes the order out of the new list and puts it into the print queue.
    EXPECT_EQ(Post("/orders/" + std::to_string(id) + "/request-print")->status, 200);
    EXPECT_EQ(GetJson("/orders/new")["orders"].size(), 0u);
    const json queue = GetJson("/orders/print-queue");
    ASSERT_EQ(queue["orders"].size(), 1u);
    const json& documents = queue["orders"][0]["documents"];
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0]["printing_group_id"], 1);
    EXPECT_EQ(documents[1]["printing_group_id"], 2);
    EXPECT_EQ(documents[1]["printer"], "Balcão");
    // Tickets travel as Base64 of Windows-1252 tag-language text.
    const TBytes kitchen = Base64Decode(documents[0]["document"]);
    const TBytes receipt = Base64Decode(documents[1]["document"]);
    EXPECT_NE(kitchen.find("COZINHA"), std::string::npos);
    EXPECT_NE(kitchen.find("<bmp>\n00"), std::string::npos);
    // The receipt holds "São Paulo" with ã as the single Windows-1252 byte, not as UTF-8.
    EXPECT_NE(receipt.find("S\xE3o Paulo"), std::string::npos);
    for (const char* tag : {"<qrcode>", "<code128>", "<bmp>Qk", "</corte>", "<n>TOTAL"}) {
        EXPECT_NE(receipt.find(tag), std::string::npos) << tag;
    }

    // The service confirms after each printed document: the first accept confirms the kitchen
    // ticket, so only the receipt is still listed; the order leaves with the second.
    const std::string accept = "/orders/" + std::to_string(id) + "/accept";
    EXPECT_EQ(Post(accept)->status, 200);
    const json rest = GetJson("/orders/print-queue")["orders"];
    ASSERT_EQ(rest.size(), 1u);
    ASSERT_EQ(rest[0]["documents"].size(), 1u);
    EXPECT_EQ(rest[0]["documents"][0]["printing_group_id"], 2);
    EXPECT_EQ(Post(accept)->status, 200);
    EXPECT_EQ(GetJson("/orders/print-queue")["orders"].size(), 0u);
    EXPECT_EQ(Post(accept)->status, 200);  // a late duplicate is harmless

    const TSimulatorState state = FSimulator.State();
    EXPECT_EQ(state.OrdersCreated, 1);
    EXPECT_EQ(state.OrdersRequestPrinted, 1);
    EXPECT_EQ(state.OrdersAccepted, 1);
    // All three accept calls are counted, the duplicate included, while OrdersAccepted and
    // Accepted record the order only once.
    EXPECT_EQ(state.AcceptCalls, 3);
    EXPECT_EQ(state.Accepted, std::vector<int>{id});
}

// The service's own wire form: HTTP/1.0, keep-alive, header lines without a blank after the colon
// and a POST with neither body nor Content-Length, which must be answered at once.
TEST_F(PlatformSimulatorTest, AnswersTheServicesBodilessPostAtOnce) {
    const int id = FSimulator.AddOrder(1, {{"", "x", 1}});
    // A raw socket sends the request exactly as written, with no Content-Length.
    TTestSocket socket(FSimulator.Port());
    socket.Send(
        Format("POST /orders/%d/request-print HTTP/1.0\r\nHost: 127.0.0.1:%d\r\n"
               "Keep-Alive: 300\r\nConnection: keep-alive\r\n"
               "User-Agent: RuveloEmbedded/1.2.0.0\r\nAccept-Encoding:\r\nAccept:*/*\r\n"
               "Authorization:segredo\r\n\r\n",
               id, FSimulator.Port()));
    // Only the first 12 bytes are read, within two seconds. If the simulator waited for a body,
    // Receive would time out with fewer bytes. The answer is HTTP/1.1 even though the request was
    // HTTP/1.0.
    EXPECT_EQ(socket.Receive(12, std::chrono::milliseconds(2000)), "HTTP/1.1 200");
    // The order reached the queue, so the bodiless request was acted on, not merely answered.
    EXPECT_EQ(FSimulator.State().Queued, std::vector<int>{id});
}

// Groups with wrong field types, a bare number in place of a group, or a null list must not stop
// order creation; both orders are still counted.
TEST_F(PlatformSimulatorTest, OddPrintingGroupsStillGiveAnOrder) {
    FSimulator.SetConfiguration(
        json::parse(R"({"printing_groups":[{"id":"x","columns":true},5]})"));
    FSimulator.CreateOrder(1);
    FSimulator.SetConfiguration(json::parse(R"({"printing_groups":null})"));
    FSimulator.CreateOrder(2);
    EXPECT_EQ(FSimulator.State().OrdersCreated, 2);
}

TEST_F(PlatformSimulatorTest, UnknownOrAcceptedOrdersAreRefused) {
    // Both an unknown id and a 20-digit id too large for any built-in integer are answered with
    // 404.
    EXPECT_EQ(Post("/orders/999/request-print")->status, 404);
    EXPECT_EQ(Post("/orders/99999999999999999999/accept")->status, 404);
    const int id = FSimulator.AddOrder(2, {{"", "x", 1}});
    EXPECT_EQ(Post("/orders/" + std::to_string(id) + "/accept")->status, 409);  // not queued
    Post("/orders/" + std::to_string(id) + "/request-print");
    Post("/orders/" + std::to_string(id) + "/accept");
    EXPECT_EQ(Post("/orders/" + std::to_string(id) + "/request-print")->status, 409);
    // Only the one successful request-print is counted; the 404 for order 999 and the later 409
    // are not.
    EXPECT_EQ(FSimulator.State().RequestPrintCalls, 1);
}

TEST_F(PlatformSimulatorTest, FaultsAnswerTheNextMatchingCallsAndChangeNothing) {
    const int id = FSimulator.AddOrder(1, {{"", "<n>x</n>", 1}});
    Post("/orders/" + std::to_string(id) + "/request-print");
    // The fields are, in order, operation, status, number of calls served, delay in milliseconds,
    // gzip and malformed body, as the later faults show. This fault answers the next two accept
    // calls with 500.
    FSimulator.InjectFault({kOpAccept, 500, 2, 0, false, false});
    const std::string accept = "/orders/" + std::to_string(id) + "/accept";
    EXPECT_EQ(Get("/orders/new")->status, 200);  // other operations are not affected
    EXPECT_EQ(Post(accept)->status, 500);
    EXPECT_EQ(Post(accept)->status, 500);
    // The failed accepts left the order queued, so a faulted call changes no state.
    EXPECT_EQ(FSimulator.State().Queued, std::vector<int>{id});
    EXPECT_EQ(Post(accept)->status, 200);
    EXPECT_EQ(FSimulator.State().Accepted, std::vector<int>{id});

    // "*" matches any operation.
    FSimulator.InjectFault({"*", 503, 1, 0, false, false});
    EXPECT_EQ(Get("/stores/printing-configuration")->status, 503);

    // Status 0 keeps the normal 200 while the body is made unparsable. Parsing with exceptions off
    // gives a discarded value instead of throwing.
    FSimulator.InjectFault({kOpPrintQueue, 0, 1, 0, false, true});
    auto malformed = Get("/orders/print-queue");
    EXPECT_EQ(malformed->status, 200);
    EXPECT_TRUE(json::parse(malformed->body, nullptr, false).is_discarded());

    // The body is compressed and labelled gzip, and inflates to the normal empty order list.
    FSimulator.InjectFault({kOpNewOrders, 0, 1, 0, true, false});
    auto gzipped = Get("/orders/new");
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(Gunzip(gzipped->body), R"({"orders":[]})");

    // The normal answer is sent only after a 300 ms delay.
    FSimulator.InjectFault({kOpNewOrders, 0, 1, 300, false, false});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/orders/new")->status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // Six faults were served: two 500s on accept, the 503, the malformed body, the gzip body and
    // the delayed answer.
    EXPECT_EQ(FSimulator.State().FaultsServed, 6);
}

// The /_control endpoints are called without the Authorization header and still succeed.
TEST_F(PlatformSimulatorTest, ControlEndpointsCreateOrdersInjectFaultsAndReportState) {
    auto created = FClient->Post(
        "/_control/orders",
        R"({"service_type_id":2,"count":2,"documents":[{"printing_group_id":3,"text":"Ação"}]})",
        "application/json");
    ASSERT_EQ(created->status, 200);
    // A count of 2 creates two orders with the given document, and their ids come back in the
    // "ids" array.
    const json ids = json::parse(created->body)["ids"];
    ASSERT_EQ(ids.size(), 2u);
    // An empty body is accepted and still creates an order, which is why orders_created reaches 3
    // below.
    ASSERT_EQ(FClient->Post("/_control/orders", "", "application/json")->status, 200);

    Post("/orders/" + ids[0].dump() + "/request-print");
    const json queue = GetJson("/orders/print-queue");
    // The document text arrives as UTF-8 JSON and is served as Windows-1252 bytes inside the
    // Base64.
    EXPECT_EQ(Base64Decode(queue["orders"][0]["documents"][0]["document"]), "A\xE7\xE3o");

    // The operation name "new" targets /orders/new; an unknown name is refused with 400.
    EXPECT_EQ(
        FClient->Post("/_control/faults", R"({"operation":"new","status":502})", "application/json")
            ->status,
        200);
    EXPECT_EQ(Get("/orders/new")->status, 502);
    EXPECT_EQ(
        FClient->Post("/_control/faults", R"({"operation":"nada"})", "application/json")->status,
        400);
    // Invalid JSON and a non-numeric count are both refused with 400.
    EXPECT_EQ(FClient->Post("/_control/orders", "{not json", "application/json")->status, 400);
    EXPECT_EQ(FClient->Post("/_control/orders", R"({"count":"x"})", "application/json")->status,
              400);

    // The configuration is replaced as given, even one whose only value is null, and
    // /stores/printing-configuration returns it unchanged.
    FClient->Post("/_control/configuration", R"({"printing_configuration":null})",
                  "application/json");
    EXPECT_EQ(GetJson("/stores/printing-configuration"),
              json::parse(R"({"printing_configuration":null})"));

    const json state = json::parse(FClient->Get("/_control/state")->body);
    EXPECT_EQ(state["orders_created"], 3);
    EXPECT_EQ(state["orders_request_printed"], 1);
    EXPECT_EQ(state["faults_served"], 1);
    EXPECT_EQ(state["queued"], json::array({ids[0]}));
    // The call to /orders/new that the 502 fault answered still counts as a call.
    EXPECT_EQ(state["calls"]["new"], 1);
}

// FormatMoney takes cents, groups thousands with dots, uses a comma before the cents and puts the
// minus sign before "R$". Base64Encode pads with '=' and keeps embedded zero bytes.
TEST(TicketBuilderTest, MoneyAndBase64Encodings) {
    EXPECT_EQ(FormatMoney(0), "R$ 0,00");
    EXPECT_EQ(FormatMoney(705), "R$ 7,05");
    EXPECT_EQ(FormatMoney(123456), "R$ 1.234,56");
    EXPECT_EQ(FormatMoney(100000000), "R$ 1.000.000,00");
    EXPECT_EQ(FormatMoney(-150), "-R$ 1,50");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("f"), "Zg==");
    EXPECT_EQ(Base64Encode("fo"), "Zm8=");
    EXPECT_EQ(Base64Encode("foo"), "Zm9v");
    EXPECT_EQ(Base64Encode("\xFF\xFE\x00"s), "//4A");
}

TEST(TicketBuilderTest, LogoBmpIsAOneBitPictureWithBlackInk) {
    const TBytes bmp = LogoMonochromeBmp();
    // Reads an unsigned little-endian field `bytes` long, starting at offset `at`.
    auto le = [&](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bmp[at + static_cast<size_t>(i)]);
        return value;
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The size stored in the file header must equal the real byte count.
    EXPECT_EQ(le(2, 4), bmp.size());
    // The width is 96 pixels and the next field is the height, 48.
    EXPECT_EQ(le(18, 4), 96u);
    EXPECT_EQ(le(22, 4), 48u);
    // One colour plane and one bit per pixel.
    EXPECT_EQ(le(26, 2), 1u);
    EXPECT_EQ(le(28, 2), 1u);
    EXPECT_EQ(le(54, 4), 0u);  // palette entry 0 is black
    // 62 is the 54 bytes of headers plus a two-entry palette of 4 bytes each. A row of 96 one-bit
    // pixels takes 12 bytes, already a multiple of 4, and there are 48 rows.
    EXPECT_EQ(bmp.size(), 62u + 12u * 48u);
}

}  // namespace
}  // namespace ruvelo::simulator
