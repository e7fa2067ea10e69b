// The transport's own rules over the platform's HTTP engine: request and response lists, the
// success and redirect rules, inflating compressed GET bodies and the exchange dump.
#include <charconv>
#include <cstring>
#include <utility>

#include <zlib.h>

#include "api/http_engine.h"
#include "api/web_client.h"

namespace ruvelo {

namespace {

// Redirect hops, after the first request, that FollowRedirects makes before giving up with false.
constexpr int kMaxRedirects = 100;
// Size of the output buffer handed to zlib on each inflate call; the output grows chunk by chunk.
constexpr size_t kInflateChunk = 32768;
// The most body bytes (65536) copied into an exchange dump.
constexpr size_t kMaxDumpBody = 64 * 1024;
// Content-Type of requests that carry a body, and the value Clear restores.
constexpr const char* kDefaultMimeType = "text/html";
constexpr const char* kDefaultUserAgent = "Mozilla/4.0 (compatible; RuveloWeb)";

// Folds only A–Z: "GZip" becomes "gzip", and other bytes stay as they are.
std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Strips space, tab, CR and LF at both ends, and all-blank text gives an empty string. For
// example, "  a b \r\n" gives "a b".
std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Replaces the cookie of the same name or appends it; "name=value" from a Set-Cookie value.
void ApplySetCookie(TStringList& cookies, const std::string& setCookie) {
    // Only the part before the first ';' counts, so attributes such as Path are dropped. " sid =
    // abc; Path=/" gives name "sid" and value "abc". A pair with no '=' or with an empty name is
    // ignored.
    const std::string pair = TrimBlanks(setCookie.substr(0, setCookie.find(';')));
    const size_t eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) return;
    const std::string name = TrimBlanks(pair.substr(0, eq));
    cookies.SetValues(name, TrimBlanks(pair.substr(eq + 1)));
}

// Inflates a gzip member or zlib stream, recognised from its header; concatenated gzip members
// are inflated one after the other. Throws ERuveloError with zlib's message; `data` is untouched
// then.
void Inflate(TBytes& data) {
    z_stream stream{};
    // Window bits of 15 + 32 let zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        throw ERuveloError("Erro ao descompactar o documento: zlib não iniciou");
    }
    // The guard frees zlib's state on every exit, including the throws below.
    struct TGuard {
        z_stream* s;
        ~TGuard() { inflateEnd(s); }
    } guard{&stream};

    TBytes output;
    std::string chunk(kInflateChunk, '\0');
    // zlib reads the input in place. `data` is replaced only at the end, after the whole body has
    // been inflated.
    stream.next_in = reinterpret_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int rc = inflate(&stream, Z_NO_FLUSH);
        // The bytes produced by this call are the chunk size minus the room zlib left free.
        output.append(chunk.data(), chunk.size() - stream.avail_out);
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the stream is left out.
            if (stream.avail_in >= 2 && stream.next_in[0] == 0x1f && stream.next_in[1] == 0x8b &&
                inflateReset(&stream) == Z_OK) {
                continue;
            }
            break;
        }
        if (rc == Z_OK) continue;
        // A buffer error with the chunk full only means there was no room left, so another round
        // with a fresh chunk continues. With room left, it means the input ran out before the
        // stream ended.
        if (rc == Z_BUF_ERROR && stream.avail_out == 0) continue;
        // zlib's own message comes first. A buffer error without one is reported as incomplete
        // data, and anything else uses zError's text.
        const char* why = stream.msg != nullptr ? stream.msg
                          : rc == Z_BUF_ERROR   ? "dados incompletos"
                                                : zError(rc);
        throw ERuveloError(Format("Erro ao descompactar o documento: %s", why));
    }
    data = std::move(output);
}

// Keeps state between calls on the same object. Each verb overwrites the method, URL, status,
// response headers, response cookies and FDocument, which afterwards holds the answer's body.
class TSynapseWeb final : public IWebClient {
public:
    explicit TSynapseWeb(std::unique_ptr<IHttpEngine> engine) : FEngine(std::move(engine)) {}

    bool Delete(const std::string& url) override {
        // Clearing the buffer first means DELETE never sends a body.
        FDocument.clear();
        return Verb("DELETE", url);
    }
    bool Get(const std::string& url, const TBytes* body) override {
        // With a null body, the buffer's current content is sent, unless it is still the last
        // answer (see Verb).
        if (body != nullptr) SetBody(*body);
        const bool result = Verb("GET", url);
        // A compressed body is recognised by the coding's name anywhere in the header's value,
        // with or without a blank after the colon. An answer without a body (304, 204, an error
        // page cut short) has nothing to inflate: it must reach the caller with its status.
        const std::string coding = LowerAscii(GetContentEncoding());
        if (!FDocument.empty() && (coding.find("gzip") != std::string::npos ||
                                   coding.find("deflate") != std::string::npos)) {
            // Inflation happens whatever the status, so a compressed error page is readable in the
            // dump. If Inflate throws, the status stays readable from GetResultCode.
            Inflate(FDocument);
        }
        return result;
    }
    std::string GetContentEncoding() const override {
        // Looked up without regard to letter case; the value keeps any blank after the colon.
        return FResponseHeaders.Values("content-encoding");
    }
    bool GetKeepAlive() const override { return FKeepAlive; }
    int GetKeepAliveTimeout() const override { return FKeepAliveTimeout; }
    std::string GetMethod() const override { return FMethod; }
    std::string GetUrl() const override { return FUrl; }
    std::string GetMimeType() const override { return FMimeType; }
    std::string GetProtocol() const override { return FSettings.protocol; }
    std::string GetProxyHost() const override { return FSettings.proxyHost; }
    std::string GetProxyPass() const override { return FSettings.proxyPass; }
    int GetProxyPort() const override {
        const std::string& text = FSettings.proxyPort;
        int value = 0;
        // Only a whole number in range counts: "8080" gives 8080, while "", "80x" or text out of
        // range give 0.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return (ec == std::errc() && end == text.data() + text.size()) ? value : 0;
    }
    std::string GetProxyUser() const override { return FSettings.proxyUser; }
    TStringList& GetRequestCookies() override { return FRequestCookies; }
    TStringList& GetRequestHeaders() override { return FRequestHeaders; }
    TBytes& GetDocument() override {
        // Whoever takes the buffer may write the next request's body into it.
        FDocumentIsResponse = false;
        return FDocument;
    }
    TStringList& GetResponseCookies() override { return FResponseCookies; }
    TStringList& GetResponseHeaders() override { return FResponseHeaders; }
    // The body bytes as text; after a compressed GET, this is the inflated body.
    std::string GetResponseText() const override { return FDocument; }
    int GetResultCode() const override { return FResultCode; }
    std::string GetResultString() const override { return FResultString; }
    int GetTimeout() const override { return FSettings.timeoutMs; }
    std::string GetUserAgent() const override { return FUserAgent; }
    bool Post(const std::string& url, const TBytes* body) override {
        if (body != nullptr) SetBody(*body);
        return Verb("POST", url);
    }
    bool Put(const std::string& url, const TBytes* body) override {
        if (body != nullptr) SetBody(*body);
        return Verb("PUT", url);
    }
    std::string GetDump() const override;
    void SetKeepAlive(bool value) override { FKeepAlive = value; }
    void SetKeepAliveTimeout(int value) override { FKeepAliveTimeout = value; }
    void SetMimeType(const std::string& value) override { FMimeType = value; }
    void SetProtocol(const std::string& value) override { FSettings.protocol = value; }
    void SetProxyHost(const std::string& value) override { FSettings.proxyHost = value; }
    void SetProxyPass(const std::string& value) override { FSettings.proxyPass = value; }
    // Stored as text, which GetProxyPort parses back.
    void SetProxyPort(int value) override { FSettings.proxyPort = std::to_string(value); }
    void SetProxyUser(const std::string& value) override { FSettings.proxyUser = value; }
    void SetTimeout(int value) override { FSettings.timeoutMs = value; }
    void SetUserAgent(const std::string& value) override { FUserAgent = value; }
    // Empties the four lists and the body and restores the default MIME type. Proxy, timeout,
    // protocol, keep-alive and user agent stay as they are.
    void Clear() override {
        FRequestCookies.Clear();
        FResponseCookies.Clear();
        FRequestHeaders.Clear();
        FResponseHeaders.Clear();
        FDocument.clear();
        FDocumentIsResponse = false;
        FMimeType = kDefaultMimeType;
    }

private:
    // Marks the buffer as a request body, so the next verb sends it.
    void SetBody(const TBytes& body) {
        FDocument = body;
        FDocumentIsResponse = false;
    }

    // The request, then the redirects it earns when the first answer is not a success.
    bool Verb(const char* method, const std::string& url) {
        // A verb called again on the same object must not send the last answer back as its body.
        const TBytes body = FDocumentIsResponse ? TBytes() : FDocument;
        // Cleared for each call, so that a request succeeding at once does not show the
        // dropped-credentials note of an earlier one.
        FDroppedCredentialsUrl.clear();
        const bool result = Execute(method, url, body, true);
        // A 2xx on the first try ends here. Anything else, including 4xx, 5xx or no answer, goes
        // to FollowRedirects, which acts only on 300 to 308.
        if (result) return true;
        return FollowRedirects(method, body);
    }

    bool FollowRedirects(const std::string& method, const TBytes& body);
    bool Execute(const std::string& method, const std::string& url, const TBytes& body,
                 bool sendCredentials);
    std::vector<std::string> HeaderLines(const TBytes& body, bool sendCredentials) const;

    std::unique_ptr<IHttpEngine> FEngine;
    THttpEngineSettings FSettings;
    bool FKeepAlive = true;
    int FKeepAliveTimeout = 300;
    std::string FUserAgent = kDefaultUserAgent;
    std::string FMimeType = kDefaultMimeType;
    TStringList FRequestCookies{'='};
    TStringList FResponseCookies{'='};
    TStringList FResponseHeaders{':'};
    TStringList FRequestHeaders{':'};
    std::string FUrl;
    std::string FMethod;
    TBytes FDocument;
    bool FDocumentIsResponse = false;  // FDocument holds the last answer, not a request body
    int FResultCode = 0;
    std::string FResultString;
    // Where the last request's redirects went without Authorization and cookies; empty if nowhere.
    std::string FDroppedCredentialsUrl;
};

// Order: connection lines, cookies, user agent, content type and length, then the caller's own
// header lines in their list order.
std::vector<std::string> TSynapseWeb::HeaderLines(const TBytes& body, bool sendCredentials) const {
    std::vector<std::string> lines;
    if (FKeepAlive) {
        lines.push_back("Keep-Alive: " + std::to_string(FKeepAliveTimeout));
        lines.push_back("Connection: keep-alive");
    } else {
        lines.push_back("Connection: close");
    }
    // All cookies go as one header, such as "Cookie: a=1; b=2", and only while credentials are
    // allowed.
    if (sendCredentials && FRequestCookies.Count() > 0) {
        std::string cookie = "Cookie: ";
        for (int i = 0; i < FRequestCookies.Count(); ++i) {
            if (i > 0) cookie += "; ";
            cookie += FRequestCookies[i];
        }
        lines.push_back(std::move(cookie));
    }
    if (!FUserAgent.empty()) lines.push_back("User-Agent: " + FUserAgent);
    // Content-Type and Content-Length appear only with a non-empty body, so an empty POST carries
    // neither.
    if (!body.empty()) {
        if (!FMimeType.empty()) lines.push_back("Content-Type: " + FMimeType);
        lines.push_back("Content-Length: " + std::to_string(body.size()));
    }
    for (int i = 0; i < FRequestHeaders.Count(); ++i) {
        // Without credentials, Authorization lines in any letter case are left out; every other
        // custom header is still sent.
        if (!sendCredentials && SameTextAscii(FRequestHeaders.NameOf(i), "Authorization")) {
            continue;
        }
        lines.push_back(FRequestHeaders[i]);
    }
    return lines;
}

bool TSynapseWeb::Execute(const std::string& method, const std::string& url, const TBytes& body,
                          bool sendCredentials) {
    FMethod = method;
    FUrl = url;
    // Preset so that an exchange which gets no status reads as 500 with an empty reason.
    FResultCode = 500;
    FResultString.clear();

    THttpRequest request;
    request.method = method;
    request.url = url;
    request.headerLines = HeaderLines(body, sendCredentials);
    request.body = &body;

    // Until a response arrives, the header list holds the request block prepared for sending.
    const TUrlParts parts = SplitUrl(url);
    std::vector<std::string> block;
    block.push_back(method + " " + (FSettings.proxyHost.empty() ? parts.pathQuery : url) +
                    " HTTP/" + FSettings.protocol);
    block.push_back("Host: " + parts.Authority());
    block.insert(block.end(), request.headerLines.begin(), request.headerLines.end());
    // The empty last line ends the block, as on the wire.
    block.emplace_back();

    // Response cookies start as a copy of the request cookies and take each Set-Cookie on top. A
    // reply that sets none leaves them equal to the request cookies.
    TStringList engineCookies('=');
    engineCookies.Assign(FRequestCookies);

    THttpResponse response;
    FEngine->Exchange(request, FSettings, response);

    if (response.statusReceived) {
        FResultCode = response.code;
        FResultString = response.reason;
        std::vector<std::string> lines;
        for (std::string& line : response.headerLines) {
            // A folded line continues the header before it.
            if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
                lines.back() += line;
            } else {
                lines.push_back(std::move(line));
            }
        }
        // Index 0 is never read as a header. Each Set-Cookie after it updates or adds a cookie by
        // name, and the last one for a name wins.
        for (size_t i = 1; i < lines.size(); ++i) {
            const size_t colon = lines[i].find(':');
            if (colon != std::string::npos &&
                SameTextAscii(std::string_view(lines[i]).substr(0, colon), "Set-Cookie")) {
                ApplySetCookie(engineCookies, lines[i].substr(colon + 1));
            }
        }
        // A final empty line, as in the request block, so both forms of the header list end alike.
        lines.emplace_back();
        FResponseHeaders.Assign(std::move(lines));
        FDocument = std::move(response.body);
    } else {
        // With no status, the header list shows the prepared request block and the body is
        // emptied.
        FResponseHeaders.Assign(std::move(block));
        FDocument.clear();
    }
    // Set on failure too, so a following verb does not send this answer, or the emptied buffer,
    // back.
    FDocumentIsResponse = true;
    FResponseCookies.Assign(engineCookies);
    // Success needs a status, a completed exchange and a 2xx code: a 204 counts, a 304 does not.
    return response.statusReceived && response.completed && FResultCode >= 200 &&
           FResultCode <= 299;
}

// Each Execute overwrites FUrl and FResultCode. Every round therefore resolves the Location
// against the URL just visited and decides on the status just received.
bool TSynapseWeb::FollowRedirects(const std::string& method, const TBytes& body) {
    int counter = 0;
    bool result = false;
    // The same header and cookie lists follow the redirect wherever it leads (another host name
    // of the platform needs the token as much as the first), except down from https to plain
    // http, where they would cross the network in the clear; once dropped they stay dropped.
    bool credentials = true;
    FDroppedCredentialsUrl.clear();
    while (FResultCode >= 300 && FResultCode <= 308 && counter < kMaxRedirects) {
        ++counter;
        // A missing Location gives an empty string, which ResolveLocation turns into the current
        // URL.
        const std::string location =
            ResolveLocation(FUrl, TrimBlanks(FResponseHeaders.Values("Location")));
        if (credentials && SplitUrl(FUrl).scheme == "https" &&
            SplitUrl(location).scheme == "http") {
            credentials = false;
            FDroppedCredentialsUrl = location;
        }
        switch (FResultCode) {
            case 300:
            case 301:
            case 302:
                // 300 to 302 are followed only for GET; any other method returns the failure of
                // the request so far.
                if (method != "GET") return result;
                result = Execute("GET", location, TBytes(), credentials);
                break;
            case 303:
                // 303 turns any method into a GET without a body.
                result = Execute("GET", location, TBytes(), credentials);
                break;
            case 304:
                // 304 counts as success, with whatever the answer held.
                return true;
            case 307:
            case 308:
                // 307 and 308 repeat the method with the same body.
                result = Execute(method, location, body, credentials);
                break;
            default:  // 305, 306
                return result;
        }
    }
    if (counter >= kMaxRedirects) return false;
    return result;
}

// Writes the last exchange as CR LF lines: method, URL, status, reason, body, then the four lists
// between bars, and finally the dropped-credentials note if there is one.
std::string TSynapseWeb::GetDump() const {
    std::string dump;
    const auto line = [&dump](const std::string& text) {
        dump += text;
        dump += "\r\n";
    };
    const auto section = [&line](const char* bar, const TStringList& list, bool mask) {
        line(bar);
        for (int i = 0; i < list.Count(); ++i) {
            // Only the value of Authorization lines is withheld, in request and response headers
            // alike; cookies are written in full.
            if (mask && SameTextAscii(list.NameOf(i), "Authorization")) {
                line(std::string(list.NameOf(i)) + ":");
            } else {
                line(list[i]);
            }
        }
        line(bar);
    };
    line("Command..: " + FMethod);
    line("URL......: " + FUrl);
    line("HTTP Code: " + std::to_string(FResultCode));
    line("Return...: " + FResultString);
    // A huge error page must not turn every failed call into a huge file.
    if (FDocument.size() > kMaxDumpBody) {
        // A 100000-byte page, for example, gives its first 65536 bytes and a note naming both
        // sizes.
        line("Document.: " + FDocument.substr(0, kMaxDumpBody));
        line(Format("(documento cortado: %zu de %zu bytes)", kMaxDumpBody, FDocument.size()));
    } else {
        line("Document.: " + GetResponseText());
    }
    section("======== Request Headers ========", FRequestHeaders, true);
    section("======== Response Headers ========", FResponseHeaders, true);
    section("======== Request Cookies ========", FRequestCookies, false);
    section("======== Response Cookies ========", FResponseCookies, false);
    if (!FDroppedCredentialsUrl.empty()) {
        line("Authorization e cookies não enviados no redirecionamento de https para " +
             FDroppedCredentialsUrl);
    }
    return dump;
}

}  // namespace

// Adds the port only when it differs from the scheme's default. On https, host "h" with port 443
// gives "h", and with 8443 gives "h:8443".
std::string TUrlParts::Authority() const { return defaultPort ? host : host + ":" + port; }

TUrlParts SplitUrl(const std::string& url) {
    TUrlParts parts;
    std::string rest = url;
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        parts.scheme = LowerAscii(rest.substr(0, schemeEnd));
        rest = rest.substr(schemeEnd + 3);
    } else {
        parts.scheme = "http";
    }
    const size_t fragment = rest.find('#');
    if (fragment != std::string::npos) rest.resize(fragment);
    const size_t pathStart = rest.find_first_of("/?");
    std::string authority = rest.substr(0, pathStart);
    parts.pathQuery = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (!parts.pathQuery.empty() && parts.pathQuery[0] == '?') parts.pathQuery.insert(0, "/");
    const size_t at = authority.rfind('@');
    // Everything up to the last '@' is user information and is dropped.
    if (at != std::string::npos) authority = authority.substr(at + 1);
    // A colon separates the port only when it comes after any ']'. "[::1]:8080" splits into
    // "[::1]" and "8080", while "[::1]" stays whole.
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        parts.host = authority.substr(0, colon);
        parts.port = authority.substr(colon + 1);
    } else {
        parts.host = authority;
    }
    const char* defaultPort = parts.scheme == "https" ? "443" : "80";
    parts.defaultPort = parts.port.empty() || parts.port == defaultPort;
    return parts;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
    // A "://" before any '/', '?' or '#' marks an absolute URL, which is returned unchanged.
    if (location.find("://") != std::string::npos &&
        location.find("://") < location.find_first_of("/?#")) {
        return location;
    }
    const TUrlParts parts = SplitUrl(base);
    const std::string origin = parts.scheme + "://" + parts.Authority();
    if (location.rfind("//", 0) == 0) return parts.scheme + ":" + location;
    if (location.empty()) return base;
    if (location[0] == '/') return origin + location;
    std::string path = parts.pathQuery.substr(0, parts.pathQuery.find('?'));
    if (location[0] == '?') return origin + path + location;
    path.resize(path.rfind('/') + 1);
    return origin + path + location;
}

// Lets a caller supply the engine, such as a fake in tests.
std::shared_ptr<IWebClient> NewWebClientWithEngine(std::unique_ptr<IHttpEngine> engine) {
    return std::make_shared<TSynapseWeb>(std::move(engine));
}

// Clients for the operations, built over the real engine.
std::shared_ptr<IWebClient> TWebClient::NewClient() {
    return NewWebClientWithEngine(NewHttpEngine());
}

}  // namespace ruvelo
