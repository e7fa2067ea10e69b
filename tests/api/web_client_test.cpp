// The transport against a real nginx on loopback, over HTTP and HTTPS. Built for both platforms:
// natively over libcurl, under wine over WinHTTP.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "api/nginx_server.h"
#include "api/web_client.h"

namespace ruvelo {
namespace {

class WebClientTest : public test::TNginxSuite {
protected:
    // Sets up a client as the API does. The Authorization value is a marker, searched for in dumps
    // to prove it is hidden.
    static std::shared_ptr<IWebClient> NewClient() {
        std::shared_ptr<IWebClient> client = TWebClient::NewClient();
        client->SetUserAgent("RuveloEmbedded/1.2.0.0");
        client->GetRequestHeaders().SetValues("Accept", "*/*");
        client->GetRequestHeaders().SetValues("Authorization", "segredo-do-teste");
        return client;
    }
};

// Binary read, so the inflated body can be compared byte for byte with the file nginx compressed.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Values of a client that has made no request: result code 0, protocol "1.0", keep-alive on with
// 300, and proxy port 8080 until it is set.
TEST_F(WebClientTest, FreshClientHasTheEngineDefaults) {
    const auto client = TWebClient::NewClient();
    EXPECT_EQ(client->GetResultCode(), 0);
    EXPECT_EQ(client->GetTimeout(), 90000);
    EXPECT_EQ(client->GetProtocol(), "1.0");
    EXPECT_TRUE(client->GetKeepAlive());
    EXPECT_EQ(client->GetKeepAliveTimeout(), 300);
    EXPECT_EQ(client->GetMimeType(), "text/html");
    EXPECT_EQ(client->GetProxyPort(), 8080);
    client->SetProxyPort(3128);
    EXPECT_EQ(client->GetProxyPort(), 3128);
}

TEST_F(WebClientTest, GetOverHttpAndHttpsReturnsStatusReasonAndBody) {
    // The same expectations hold over both schemes.
    for (const std::string& url : {Server().Http("/text"), Server().Https("/text")}) {
        const auto client = NewClient();
        EXPECT_TRUE(client->Get(url)) << url;
        EXPECT_EQ(client->GetResultCode(), 200);
        EXPECT_EQ(client->GetResultString(), "OK");
        EXPECT_EQ(client->GetResponseText(), "linha 1\nlinha 2");
        EXPECT_EQ(client->GetMethod(), "GET");
        EXPECT_EQ(client->GetUrl(), url);
        const TStringList& headers = client->GetResponseHeaders();
        ASSERT_GE(headers.Count(), 2);
        EXPECT_EQ(headers[0].rfind("HTTP/1.", 0), 0u) << headers[0];
        // The header list starts with the status line and ends with an empty entry, the blank line
        // that closes the header block.
        EXPECT_EQ(headers[headers.Count() - 1], "");
    }
}

// This listener presents a certificate for another host name. The verification failure reads like
// a dead port: code 500, empty reason and body, and the prepared request line as the first header.
TEST_F(WebClientTest, WrongHostNameFailsVerificationAndReadsAs500) {
    const auto client = NewClient();
    EXPECT_FALSE(client->Get(Server().WrongHost("/text")));
    EXPECT_EQ(client->GetResultCode(), 500);
    EXPECT_EQ(client->GetResultString(), "");
    EXPECT_EQ(client->GetResponseText(), "");
    EXPECT_EQ(client->GetResponseHeaders()[0], "GET /text HTTP/1.0");
}

TEST_F(WebClientTest, GzipBodyIsInflatedByTheTransport) {
    for (const std::string& url : {Server().Http("/gz/big"), Server().Https("/gz/big")}) {
        const auto client = NewClient();
        EXPECT_TRUE(client->Get(url));
        // The value is kept as it follows the colon, leading blank included.
        EXPECT_EQ(client->GetContentEncoding(), " gzip");
        EXPECT_EQ(client->GetResponseText(), ReadFile(Server().Html("big.json"))) << url;
    }
}

// Each row gives the method, the path, the expected Get/Post/Put/Delete result, the final code and
// the body of the final answer. Where the row checks a body, the final answer echoes the method of
// the last request.
TEST_F(WebClientTest, RedirectsFollowTheRulesOfEachStatus) {
    struct TCase {
        const char* method;
        const char* path;
        bool ok;
        int code;
        const char* body;  // null: not checked
    };
    // GET follows 301 and 302; POST and PUT stop there and report the redirect as a failure. 303
    // turns any method into GET, while 307 and 308 keep it. 304 counts as success without being
    // followed.
    const TCase cases[] = {
        {"GET", "/r/301", true, 200, "GET"},        {"GET", "/r/302", true, 200, "GET"},
        {"POST", "/r/301", false, 301, nullptr},    {"POST", "/r/302", false, 302, nullptr},
        {"PUT", "/r/302", false, 302, nullptr},     {"POST", "/r/303", true, 200, "GET"},
        {"PUT", "/r/303", true, 200, "GET"},        {"GET", "/r/307", true, 200, "GET"},
        {"POST", "/r/307", true, 200, "POST"},      {"POST", "/r/308", true, 200, "POST"},
        {"DELETE", "/r/308", true, 200, "DELETE"},  {"GET", "/r/304", true, 304, nullptr},
        {"GET", "/status/404", false, 404, "nada"},
    };
    for (const TCase& c : cases) {
        const auto client = NewClient();
        const std::string url = Server().Http(c.path);
        const std::string method = c.method;
        // Any method other than GET, POST or PUT goes to Delete.
        const bool ok = method == "GET"    ? client->Get(url)
                        : method == "POST" ? client->Post(url)
                        : method == "PUT"  ? client->Put(url)
                                           : client->Delete(url);
        EXPECT_EQ(ok, c.ok) << c.method << " " << c.path;
        EXPECT_EQ(client->GetResultCode(), c.code) << c.method << " " << c.path;
        if (c.body != nullptr) {
            EXPECT_EQ(client->GetResponseText(), c.body) << c.method << " " << c.path;
        }
    }
}

// The loop never ends on the server side. The client gives up and reports the last status it read,
// the 302.
TEST_F(WebClientTest, RedirectLoopEndsInFailureAfter100ReissuedRequests) {
    const auto client = NewClient();
    EXPECT_FALSE(client->Get(Server().Http("/loop")));
    EXPECT_EQ(client->GetResultCode(), 302);
}

TEST_F(WebClientTest, OtherSuccessStatusesAreSuccessForTheTransport) {
    for (const int code : {201, 204}) {
        const auto client = NewClient();
        // The transport reports success for 201 and 204; the API layer turns these into failures.
        EXPECT_TRUE(client->Post(Server().Http("/status/" + std::to_string(code))));
        EXPECT_EQ(client->GetResultCode(), code);
    }
}

TEST_F(WebClientTest, SetCookieReachesTheResponseCookies) {
    const auto client = NewClient();
    client->GetRequestCookies().Add("cliente=1");
    EXPECT_TRUE(client->Get(Server().Http("/cookie")));
    // The response cookies hold the Set-Cookie value and also the cookie the request sent.
    EXPECT_EQ(client->GetResponseCookies().Values("sessao"), "abc");
    EXPECT_EQ(client->GetResponseCookies().Values("cliente"), "1");
}

// Port 1 refuses the connection. The dump still carries the request exactly as prepared, Host line
// included.
TEST_F(WebClientTest, DeadPortReads500WithThePreparedRequestInTheDump) {
    const auto client = NewClient();
    EXPECT_FALSE(client->Post("http://127.0.0.1:1/orders/7/accept"));
    EXPECT_EQ(client->GetResultCode(), 500);
    EXPECT_EQ(client->GetResultString(), "");
    EXPECT_EQ(client->GetResponseText(), "");
    const std::string dump = client->GetDump();
    EXPECT_NE(dump.find("Command..: POST\r\nURL......: http://127.0.0.1:1/orders/7/accept\r\n"
                        "HTTP Code: 500\r\nReturn...: \r\nDocument.: \r\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("======== Response Headers ========\r\n"
                        "POST /orders/7/accept HTTP/1.0\r\nHost: 127.0.0.1:1\r\n"),
              std::string::npos)
        << dump;
    // The Authorization line is dumped with its name only, and the secret value must not appear
    // anywhere.
    EXPECT_NE(dump.find("\r\nAuthorization:\r\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("segredo-do-teste"), std::string::npos) << dump;
}

}  // namespace
}  // namespace ruvelo
