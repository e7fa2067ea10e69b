// The bytes the transport puts on the wire and how it reads odd answers, checked with a capturing
// listener on loopback; the redirect counter with a scripted engine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "api/capture_server.h"
#include "api/http_engine.h"
#include "api/ruvelo_api.h"
#include "api/web_client.h"
#include "api/zlib_compress.h"
#include "core/environment.h"
#include "core/stop_token.h"

namespace ruvelo {
namespace {

using test::Compress;

// WinHTTP re-writes request headers as "Name: value" and gives a POST without a body
// "Content-Length: 0"; libcurl sends our lines byte for byte.
constexpr bool kWinHttp = RUVELO_API_WINHTTP != 0;

std::string Sent(const std::string& name, const std::string& value) {
    return name + (kWinHttp ? ": " : ":") + value + "\r\n";
}

// Minimal 200 answer whose length comes from the body: a body "ok" gives "Content-Length: 2". Each
// line in headers must end with CRLF.
std::string Response(const std::string& headers, const std::string& body) {
    return "HTTP/1.0 200 OK\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Stores the headers in the order the API operations send them, checked against the real API in
// ApiRequestsCarryTheTokenAndTheBaseUrlAsStored. The empty Accept-Encoding is stored too and goes
// out as a bare name.
std::shared_ptr<IWebClient> ApiLikeClient(const std::string& token) {
    std::shared_ptr<IWebClient> client = TWebClient::NewClient();
    client->SetKeepAlive(true);
    client->SetUserAgent("RuveloEmbedded/1.2.0.0");
    client->GetRequestHeaders().SetValues("Accept-Encoding", "");
    client->GetRequestHeaders().SetValues("Accept", "*/*");
    client->GetRequestHeaders().SetValues("Authorization", token);
    return client;
}

class WebClientWireTest : public ::testing::Test {
protected:
    // Each test gets its own loopback listener. Tests queue its answers with Answer and read the
    // raw bytes it received through Requests.
    test::TCaptureServer FServer;
};

TEST_F(WebClientWireTest, GetSendsHttp10AndTheHeadersInOrderExactlyAsStored) {
    const auto client = ApiLikeClient("tok-123");
    // The doubled slash and the query are part of the expected request line, so the path must
    // reach the wire unchanged.
    ASSERT_TRUE(client->Get(FServer.Url("/base//orders/new?x=1")));
    ASSERT_EQ(FServer.Requests().size(), 1u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(FServer.Port()) + "\r\n";
    // Keep-alive adds "Keep-Alive: 300" and "Connection: keep-alive". These and User-Agent come
    // before the stored headers, which keep the order they were set in.
    EXPECT_EQ(FServer.Requests()[0], "GET /base//orders/new?x=1 HTTP/1.0\r\n" + host +
                                         "Keep-Alive: 300\r\n"
                                         "Connection: keep-alive\r\n"
                                         "User-Agent: RuveloEmbedded/1.2.0.0\r\n" +
                                         Sent("Accept-Encoding", "") + Sent("Accept", "*/*") +
                                         Sent("Authorization", "tok-123") + "\r\n");
}

// With keep-alive off, "Connection: close" is sent. The cookies are joined with "; " into one
// line, and an empty token still sends the Authorization name.
TEST_F(WebClientWireTest, PostWithoutBodyHasNoLengthAndEmptyTokenIsTheBareName) {
    const auto client = ApiLikeClient("");
    client->SetKeepAlive(false);
    client->GetRequestCookies().Add("a=1");
    client->GetRequestCookies().Add("b=2");
    ASSERT_TRUE(client->Post(FServer.Url("/orders/42/accept")));
    const std::string host = "Host: 127.0.0.1:" + std::to_string(FServer.Port()) + "\r\n";
    EXPECT_EQ(FServer.Requests().at(0), "POST /orders/42/accept HTTP/1.0\r\n" + host +
                                            (kWinHttp ? "Content-Length: 0\r\n" : "") +
                                            "Connection: close\r\n"
                                            "Cookie: a=1; b=2\r\n"
                                            "User-Agent: RuveloEmbedded/1.2.0.0\r\n" +
                                            Sent("Accept-Encoding", "") + Sent("Accept", "*/*") +
                                            Sent("Authorization", "") + "\r\n");
}

TEST_F(WebClientWireTest, BodyGoesWithTypeAndLengthBeforeTheRequestHeaders) {
    const auto client = ApiLikeClient("t");
    client->SetMimeType("application/json");
    // The explicit length keeps the NUL inside the 7 bytes.
    const TBytes body("{\"a\":\0}", 7);
    ASSERT_TRUE(client->Put(FServer.Url("/p"), &body));
    const std::string request = FServer.Requests().at(0);
    // Content-Type comes from the mime type. It and Content-Length sit between User-Agent and the
    // stored headers.
    EXPECT_NE(request.find("User-Agent: RuveloEmbedded/1.2.0.0\r\n"
                           "Content-Type: application/json\r\n"
                           "Content-Length: 7\r\n" +
                           Sent("Accept-Encoding", "")),
              std::string::npos)
        << request;
    // Comparing the last 7 bytes proves the NUL reached the wire.
    EXPECT_EQ(request.substr(request.size() - 7), body);
}

// The GET answer is left in the client's document. The next POST must not send it back as a body,
// nor a Content-Type.
TEST_F(WebClientWireTest, ReusedClientSendsNoStaleAnswerButTheBodyWrittenIntoTheDocument) {
    FServer.Answer(Response("", "previous answer"));
    const auto client = ApiLikeClient("t");
    ASSERT_TRUE(client->Get(FServer.Url("/first")));
    ASSERT_TRUE(client->Post(FServer.Url("/second")));
    client->GetDocument() = "novo corpo";
    ASSERT_TRUE(client->Post(FServer.Url("/third")));
    const auto requests = FServer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].find("previous answer"), std::string::npos) << requests[1];
    EXPECT_EQ(requests[1].find("Content-Type"), std::string::npos) << requests[1];
    // "novo corpo" is 10 bytes, so writing it into the document makes it the body of the third
    // request.
    EXPECT_NE(requests[2].find("Content-Length: 10\r\n"), std::string::npos) << requests[2];
    EXPECT_EQ(requests[2].substr(requests[2].size() - 10), "novo corpo");
}

TEST_F(WebClientWireTest, CompressedBodiesAreRecognisedWithOrWithoutBlank) {
    const std::string text(100000, 'x');
    struct TCase {
        const char* header;
        int windowBits;
    };
    // The header name matches in any case, with or without a blank after the colon. windowBits 16
    // + 15 asks zlib for a gzip wrapper and 15 for a zlib wrapper; x-gzip counts as gzip.
    const TCase cases[] = {
        {"content-encoding:gzip\r\n", 16 + 15},    {"Content-Encoding: gzip\r\n", 16 + 15},
        {"Content-Encoding: deflate\r\n", 15},     {"CONTENT-ENCODING:deflate\r\n", 15},
        {"Content-Encoding: x-gzip\r\n", 16 + 15},
    };
    for (const TCase& c : cases) {
        FServer.Answer(Response(c.header, Compress(text, c.windowBits)));
        const auto client = ApiLikeClient("t");
        EXPECT_TRUE(client->Get(FServer.Url("/gz")));
        EXPECT_EQ(client->GetResponseText(), text) << c.header;
    }
}

// The first queued answer goes to the POST and the second to the GET.
TEST_F(WebClientWireTest, PostNeverDecodesAndIdentityStaysRaw) {
    const std::string packed = Compress("abc", 16 + 15);
    FServer.Answer(Response("Content-Encoding: gzip\r\n", packed));
    FServer.Answer(Response("Content-Encoding: identity\r\n", "plain"));
    const auto client = ApiLikeClient("t");
    EXPECT_TRUE(client->Post(FServer.Url("/p")));
    // The POST answer stays packed even though it is marked gzip.
    EXPECT_EQ(client->GetResponseText(), packed);
    EXPECT_TRUE(client->Get(FServer.Url("/p")));
    EXPECT_EQ(client->GetResponseText(), "plain");
}

TEST_F(WebClientWireTest, BrokenCompressedBodyThrowsAndKeepsTheReceivedBytes) {
    const std::string packed = Compress(std::string(5000, 'y'), 16 + 15);
    // A truncated stream and bytes that are not gzip at all must both fail.
    for (const std::string& broken : {packed.substr(0, packed.size() / 2), std::string("xyz")}) {
        FServer.Answer(Response("Content-Encoding: gzip\r\n", broken));
        const auto client = ApiLikeClient("t");
        EXPECT_THROW(client->Get(FServer.Url("/gz")), ERuveloError);
        // The raw bytes and the 200 are kept even though inflating throws.
        EXPECT_EQ(client->GetResponseText(), broken);
        EXPECT_EQ(client->GetResultCode(), 200);
    }
}

// Each status comes with an empty body marked gzip. Inflation must not run on it, and the Get
// still succeeds.
TEST_F(WebClientWireTest, AnswerWithoutBodyIsNoInflateErrorWhateverItsCoding) {
    for (const char* status : {"HTTP/1.0 304 Not Modified\r\n", "HTTP/1.0 204 No Content\r\n",
                               "HTTP/1.0 201 Created\r\n"}) {
        FServer.Answer(std::string(status) + "Content-Encoding: gzip\r\nContent-Length: 0\r\n\r\n");
        const auto client = ApiLikeClient("t");
        EXPECT_NO_THROW(EXPECT_TRUE(client->Get(FServer.Url("/empty")))) << status;
        EXPECT_EQ(client->GetResponseText(), "") << status;
    }
}

TEST_F(WebClientWireTest, ChunkedBodiesAndFoldedHeaderLinesAreJoined) {
    FServer.Answer(
        "HTTP/1.1 200 Tudo certo\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n");
    const auto client = ApiLikeClient("t");
    EXPECT_TRUE(client->Get(FServer.Url("/c")));
    // The reason phrase keeps its inner blank.
    EXPECT_EQ(client->GetResultString(), "Tudo certo");
    EXPECT_EQ(client->GetResponseText(), "abcde");
    if (kWinHttp) return;  // wine's WinHTTP ends the header block at a folded line
    FServer.Answer("HTTP/1.0 200 OK\r\nX-Long: a\r\n\tb\r\nContent-Length: 1\r\n\r\nz");
    EXPECT_TRUE(client->Get(FServer.Url("/c")));
    // The folded line "\tb" is appended to " a" with its tab kept, giving " a\tb".
    EXPECT_EQ(client->GetResponseHeaders().Values("X-Long"), " a\tb");
    EXPECT_EQ(client->GetResponseText(), "z");
}

TEST_F(WebClientWireTest, SilentServerTimesOutAsStatus500) {
    // An empty answer leaves the listener silent, so only the timeout ends the exchange.
    FServer.Answer("");
    const auto client = ApiLikeClient("t");
    client->SetTimeout(1000);
    EXPECT_FALSE(client->Get(FServer.Url("/silent")));
    EXPECT_EQ(client->GetResultCode(), 500);
    // On timeout the first header entry holds the request line that was sent.
    EXPECT_EQ(client->GetResponseHeaders()[0], "GET /silent HTTP/1.0");
}

// Another host name of the same platform needs the token as much as the first one did.
TEST_F(WebClientWireTest, CredentialsFollowARedirectToAnotherHost) {
    // A second listener stands in for another host on the same platform.
    test::TCaptureServer other;
    FServer.Answer("HTTP/1.0 307 Temporary\r\nLocation: /same\r\n\r\n");
    FServer.Answer("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    // The first two answers serve the GET and its relative redirect to /same. This third answer
    // sends the POST on to the other listener, and the 307 keeps the method.
    FServer.Answer("HTTP/1.0 307 Temporary\r\nLocation: " + other.Url("/elsewhere") + "\r\n\r\n");
    const auto client = ApiLikeClient("tok-xyz");
    client->GetRequestCookies().Add("s=1");
    EXPECT_TRUE(client->Get(FServer.Url("/start")));
    EXPECT_TRUE(client->Post(FServer.Url("/start2")));
    ASSERT_EQ(FServer.Requests().size(), 3u);
    EXPECT_NE(FServer.Requests()[1].find("GET /same HTTP/1.0"), std::string::npos);
    EXPECT_NE(FServer.Requests()[1].find(Sent("Authorization", "tok-xyz")), std::string::npos);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_NE(other.Requests()[0].find("POST /elsewhere HTTP/1.0"), std::string::npos);
    EXPECT_NE(other.Requests()[0].find(Sent("Authorization", "tok-xyz")), std::string::npos)
        << other.Requests()[0];
    EXPECT_NE(other.Requests()[0].find("Cookie: s=1"), std::string::npos) << other.Requests()[0];
    // "redirecionamento" is part of the note written when credentials are dropped. Its absence
    // shows that nothing was dropped between two plain http hosts.
    EXPECT_EQ(client->GetDump().find("redirecionamento"), std::string::npos);
}

TEST_F(WebClientWireTest, DumpKeepsTheFirst64KiBOfTheBodyAndTheFullSize) {
    // 5 * 1024 * 1024 = 5242880 bytes, the size the truncation note must report.
    const std::string body(5 * 1024 * 1024, 'E');
    FServer.Answer("HTTP/1.0 500 Erro\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
    const auto client = ApiLikeClient("t");
    EXPECT_FALSE(client->Get(FServer.Url("/big")));
    // The full body stays in the response text; only the dump is cut.
    EXPECT_EQ(client->GetResponseText().size(), body.size());
    const std::string dump = client->GetDump();
    EXPECT_LT(dump.size(), 70u * 1024);
    EXPECT_NE(dump.find("Document.: " + std::string(65536, 'E') +
                        "\r\n(documento cortado: 65536 de 5242880 bytes)\r\n"),
              std::string::npos);
}

TEST_F(WebClientWireTest, DrippingServerIsGivenUpAtTheOverallDeadline) {
    // The header promises 1000000 body bytes that do not arrive at once. Only deadlineMs can end
    // the exchange, and 6 seconds leaves room above 1500 ms.
    FServer.Drip("HTTP/1.0 200 OK\r\nContent-Length: 1000000\r\n\r\n");
    const std::unique_ptr<IHttpEngine> engine = NewHttpEngine();
    THttpEngineSettings settings;
    settings.deadlineMs = 1500;
    // A bare GET with no header lines and no body, sent straight to the engine without a client.
    THttpRequest request{"GET", FServer.Url("/drip"), {}, nullptr};
    THttpResponse response;
    const auto start = std::chrono::steady_clock::now();
    engine->Exchange(request, settings, response);
    // completed stays false for an exchange cut off before its end.
    EXPECT_FALSE(response.completed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

TEST_F(WebClientWireTest, StopRequestCutsAWaitingExchangeShort) {
    // A silent listener keeps the client waiting until the stop arrives.
    FServer.Answer("");
    TStopToken stop;
    // For as long as the scope lives, exchanges watch this token. The thread below requests the
    // stop after 300 ms.
    const TStopScope scope(stop);
    std::thread quitter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.RequestStop();
    });
    const auto client = ApiLikeClient("t");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client->Get(FServer.Url("/silent")));
    const auto took = std::chrono::steady_clock::now() - start;
    quitter.join();
    EXPECT_EQ(client->GetResultCode(), 500);
    // wine's WinHTTP does not cancel a synchronous receive when another thread closes the request
    // handle, as Windows does; under wine the exchange ends at its receive time-out instead.
    EXPECT_LT(took, kWinHttp ? std::chrono::milliseconds(15000) : std::chrono::milliseconds(2300));
    // Once stopping, no new exchange even starts.
    EXPECT_FALSE(client->Get(FServer.Url("/after")));
    // The request made after stopping never reached the listener.
    EXPECT_EQ(FServer.Requests().size(), 1u);
}

// The exchange log folder keeps the newest logs within its size and age; other files stay.
TEST(ExchangeLogFolderTest, OldAndSurplusLogsAreDeletedNewestKept) {
    namespace fs = std::filesystem;
    // A random folder keeps parallel runs apart.
    const fs::path folder =
        fs::temp_directory_path() / ("rv-prune-" + std::to_string(std::random_device()()));
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    const auto write = [&](const std::string& name, size_t size, std::chrono::hours age) {
        std::ofstream(folder / name, std::ios::binary) << std::string(size, 'x');
        // Moving the write time back by age stands the file in for an older log.
        fs::last_write_time(folder / name, now - age);
    };
    write("010203040506.txt", 100, std::chrono::hours(1));       // newest
    write("010203040506-1.txt", 100, std::chrono::hours(2));     // within the size
    write("111111111111.txt", 100, std::chrono::hours(3));       // beyond 250 bytes
    write("222222222222.txt", 10, std::chrono::hours(24 * 31));  // too old
    write("atividade.txt", 1000, std::chrono::hours(24 * 400));  // not an exchange log
    // Eleven digits, not the twelve of a log name, so it is kept whatever its size and age.
    write("12345678901.txt", 1000, std::chrono::hours(24 * 400));
    // Keeps logs newest first while the total stays within 250 bytes, and drops any log older than
    // 30 days. The two newest make 200 bytes; adding the third would reach 300, so it goes. The
    // 31-day-old file goes by age.
    TRuveloApi::PruneLogFolder(folder, 250, std::chrono::hours(24 * 30));
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) {
        left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"010203040506.txt", "010203040506-1.txt",
                                           "atividade.txt", "12345678901.txt"}));
    fs::remove_all(folder);
}

// Checks the whole dump. Each section opens and closes with the same marker line, and the request
// section lists only the stored headers. Authorization is blanked in both directions, including
// the lower-case echo from the server.
TEST_F(WebClientWireTest, DumpHasItsFormatAndHidesTheToken) {
    FServer.Answer(
        "HTTP/1.0 404 Not Found\r\nSet-Cookie: k=v; Path=/\r\nauthorization: eco\r\n"
        "Content-Length: 3\r\n\r\na\r\n");
    const auto client = ApiLikeClient("tok-secret");
    client->GetRequestCookies().Add("c=1");
    EXPECT_FALSE(client->Get(FServer.Url("/x")));
    // The body "a\r\n" is followed by the line end the dump adds. The response cookies hold the
    // request cookie and k=v without its Path attribute.
    EXPECT_EQ(client->GetDump(),
              "Command..: GET\r\n"
              "URL......: " +
                  FServer.Url("/x") +
                  "\r\n"
                  "HTTP Code: 404\r\n"
                  "Return...: Not Found\r\n"
                  "Document.: a\r\n\r\n"
                  "======== Request Headers ========\r\n"
                  "Accept-Encoding:\r\n"
                  "Accept:*/*\r\n"
                  "Authorization:\r\n"
                  "======== Request Headers ========\r\n"
                  "======== Response Headers ========\r\n"
                  "HTTP/1.0 404 Not Found\r\n"
                  "Set-Cookie: k=v; Path=/\r\n"
                  "authorization:\r\n"
                  "Content-Length: 3\r\n"
                  "\r\n"
                  "======== Response Headers ========\r\n"
                  "======== Request Cookies ========\r\n"
                  "c=1\r\n"
                  "======== Request Cookies ========\r\n"
                  "======== Response Cookies ========\r\n"
                  "c=1\r\n"
                  "k=v\r\n"
                  "======== Response Cookies ========\r\n");
}

// The listener acts as the proxy, so it sees the absolute URL and the Host of the real target.
TEST_F(WebClientWireTest, ProxyReceivesTheFullUrlAndItsCredentials) {
    const auto client = ApiLikeClient("t");
    client->SetProxyHost("127.0.0.1");
    client->SetProxyPort(FServer.Port());
    client->SetProxyUser("loja");
    client->SetProxyPass("senha");
    ASSERT_TRUE(client->Get("http://api.example.invalid/orders/new"));
    const std::string request = FServer.Requests().at(0);
    // WinHTTP writes the default port into the absolute form and answers the proxy's challenge
    // instead of sending credentials up front.
    const std::string line = kWinHttp ? "GET http://api.example.invalid:80/orders/new HTTP/1.0\r\n"
                                      : "GET http://api.example.invalid/orders/new HTTP/1.0\r\n";
    EXPECT_EQ(request.rfind(line, 0), 0u) << request;
    EXPECT_NE(request.find("Host: api.example.invalid\r\n"), std::string::npos);
    if (!kWinHttp) {
        // "loja:senha" in Base64.
        EXPECT_NE(request.find("Proxy-Authorization: Basic bG9qYTpzZW5oYQ==\r\n"),
                  std::string::npos);
    }
    // The stored Authorization still goes to the proxy along with everything else.
    EXPECT_NE(request.find("\r\n" + Sent("Authorization", "t")), std::string::npos);

    client->SetProxyPort(1);
    // A proxy on port 1 refuses the connection. The first header entry keeps the absolute request
    // line without ":80" on both platforms.
    EXPECT_FALSE(client->Get("http://api.example.invalid/orders/new"));
    EXPECT_EQ(client->GetResponseHeaders()[0],
              "GET http://api.example.invalid/orders/new HTTP/1.0");
}

TEST_F(WebClientWireTest, ApiRequestsCarryTheTokenAndTheBaseUrlAsStored) {
    test::TCaptureServer& capture = FServer;
    // The base is stored with a trailing slash and the operation paths start with one, giving
    // "//orders/…" on the wire.
    TEnvironment::Instance().SetUrl(capture.Url("/"));
    TEnvironment::Instance().SetToken("");
    TRuveloApi::AcceptOrder(9);
    TEnvironment::Instance().SetToken("abc");
    // The JSON body {"orders":[{}]} is exactly 15 bytes and holds one empty order.
    capture.Answer("HTTP/1.0 200 OK\r\nContent-Length: 15\r\n\r\n{\"orders\":[{}]}");
    EXPECT_EQ(TRuveloApi::GetNewOrders()->orders.Count(), 1);
    const auto requests = capture.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].rfind("POST //orders/9/accept HTTP/1.0\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\n" + Sent("Accept-Encoding", "") + Sent("Accept", "*/*") +
                               Sent("Authorization", "") + "\r\n"),
              std::string::npos)
        << requests[0];
    // Only WinHTTP adds a Content-Length to the body-less POST.
    EXPECT_EQ(requests[0].find("Content-Length") == std::string::npos, !kWinHttp);
    EXPECT_EQ(requests[1].rfind("GET //orders/new HTTP/1.0\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("\r\n" + Sent("Authorization", "abc") + "\r\n"), std::string::npos);
}

// An engine that answers every request with a redirect until `redirects` were issued, then 200.
class TRedirectingEngine final : public IHttpEngine {
public:
    // FCalls is public so the test can count the exchanges. With redirects = 2, calls 0 and 1 get
    // a 302 and call 2 gets a 200.
    explicit TRedirectingEngine(int redirects) : FRedirects(redirects) {}
    void Exchange(const THttpRequest&, const THttpEngineSettings&,
                  THttpResponse& response) override {
        // Resetting the whole response leaves nothing from an earlier exchange.
        response = THttpResponse();
        response.statusReceived = true;
        response.completed = true;
        if (FCalls++ < FRedirects) {
            response.code = 302;
            response.headerLines = {"HTTP/1.0 302 Found", "Location: /next"};
        } else {
            response.code = 200;
            response.headerLines = {"HTTP/1.0 200 OK"};
            response.body = "fim";
        }
    }
    int FCalls = 0;

private:
    int FRedirects;
};

TEST(WebClientRedirectTest, NinetyNineReissuedRequestsSucceedAndAHundredFail) {
    // 99 redirects mean 100 exchanges and success. 100 redirects mean 101 exchanges: the last one
    // still reads 200, but the Get reports failure.
    for (const auto& [redirects, ok] : {std::pair{99, true}, std::pair{100, false}}) {
        auto engine = std::make_unique<TRedirectingEngine>(redirects);
        TRedirectingEngine& counted = *engine;
        const auto client = NewWebClientWithEngine(std::move(engine));
        EXPECT_EQ(client->Get("http://h/start"), ok) << redirects;
        EXPECT_EQ(client->GetResultCode(), 200) << redirects;
        EXPECT_EQ(counted.FCalls, redirects + 1);
        EXPECT_EQ(client->GetUrl(), "http://h/next");
    }
}

// Records the header lines of every request; answers with the scripted redirects, then 401 or 200.
class TScriptedEngine final : public IHttpEngine {
public:
    // Locations holds the redirect targets, one per exchange in order, and Sent holds the header
    // lines of each request.
    std::vector<std::string> Locations;
    std::vector<std::vector<std::string>> Sent;
    void Exchange(const THttpRequest& request, const THttpEngineSettings&,
                  THttpResponse& response) override {
        response = THttpResponse();
        response.statusReceived = response.completed = true;
        Sent.push_back(request.headerLines);
        // After push_back, exchange n (counting from 1) gets Locations[n-1] while n is within the
        // list. After that it answers 401.
        if (Sent.size() <= Locations.size()) {
            response.code = 307;
            response.headerLines = {"HTTP/1.0 307 Temporary",
                                    "Location: " + Locations[Sent.size() - 1]};
        } else {
            response.code = 401;
            response.headerLines = {"HTTP/1.0 401 Unauthorized"};
        }
    }
};

// The POST makes 4 exchanges: https to https on another host keeps credentials, https to http
// drops them, and the later move back to https does not restore them. The final 401 makes the Post
// fail.
TEST(WebClientRedirectTest, CredentialsAreDroppedOnlyFromHttpsDownToHttpAndTheDropIsDumped) {
    auto engine = std::make_unique<TScriptedEngine>();
    TScriptedEngine& script = *engine;
    script.Locations = {"https://outro.exemplo/a", "http://outro.exemplo/b",
                        "https://outro.exemplo/c"};
    const auto client = NewWebClientWithEngine(std::move(engine));
    client->GetRequestHeaders().SetValues("Authorization", "tok");
    client->GetRequestCookies().Add("s=1");
    EXPECT_FALSE(client->Post("https://plataforma.exemplo/x"));
    ASSERT_EQ(script.Sent.size(), 4u);
    const auto carries = [](const std::vector<std::string>& lines, const std::string& prefix) {
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0) return true;
        }
        return false;
    };
    const bool expected[] = {true, true, false, false};  // never back once dropped
    for (size_t i = 0; i < 4; ++i) {
        // The stored Authorization reaches the engine as the plain line "Authorization:tok".
        EXPECT_EQ(carries(script.Sent[i], "Authorization:tok"), expected[i]) << i;
        EXPECT_EQ(carries(script.Sent[i], "Cookie: s=1"), expected[i]) << i;
    }
    // The note names the http URL at which the credentials were dropped.
    EXPECT_NE(client->GetDump().find("Authorization e cookies não enviados no redirecionamento de "
                                     "https para http://outro.exemplo/b\r\n"),
              std::string::npos)
        << client->GetDump();
}

TEST(WebClientRedirectTest, RelativeLocationsResolveAgainstTheLastUrl) {
    struct TCase {
        const char* base;
        const char* location;
        const char* expected;
    };
    // An absolute path keeps scheme, host and port but drops the query. A bare segment replaces
    // the last one, and a query alone keeps the path. A scheme-relative location takes the base
    // scheme, and an absolute URL is used as given.
    const TCase cases[] = {
        {"http://h:8/a/b?q", "/x", "http://h:8/x"},
        {"http://h:8/a/b?q", "c", "http://h:8/a/c"},
        {"http://h/a/b", "?z", "http://h/a/b?z"},
        {"https://h/a", "//o/p", "https://o/p"},
        {"http://h/a", "https://o:9/p", "https://o:9/p"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ResolveLocation(c.base, c.location), c.expected) << c.base << " " << c.location;
    }
}

}  // namespace
}  // namespace ruvelo
