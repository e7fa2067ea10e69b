// The HTTP engine on libcurl: one easy handle per transport, so redirects re-use its connection.
// libcurl is asked for the bare exchange only: no redirects, no decoding, no cookie engine, and
// every header after Host comes from our own ordered list.
//
// libcurl is opened with the first transport, not linked: with the libraries it pulls in (TLS,
// Kerberos, LDAP, SSH, RTMP...) loading it is most of the work of starting a process, and the
// service starts long before its first platform call, while most commands never make one.
#include <curl/curl.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "api/http_engine.h"
#include "api/string_list.h"
#include "core/posix/shared_library.h"
#include "core/stop_token.h"

namespace ruvelo {

namespace {

struct TCurl {
    TSharedLibrary Library{RUVELO_CURL_SONAME};
#define RUVELO_CURL_FUNCTION(name) decltype(::name)* name = Library.Find<decltype(::name)>(#name)
    RUVELO_CURL_FUNCTION(curl_global_init);
    RUVELO_CURL_FUNCTION(curl_easy_init);
    RUVELO_CURL_FUNCTION(curl_easy_cleanup);
    RUVELO_CURL_FUNCTION(curl_easy_reset);
    RUVELO_CURL_FUNCTION(curl_easy_setopt);
    RUVELO_CURL_FUNCTION(curl_easy_perform);
    RUVELO_CURL_FUNCTION(curl_easy_strerror);
    RUVELO_CURL_FUNCTION(curl_slist_append);
    RUVELO_CURL_FUNCTION(curl_slist_free_all);
#undef RUVELO_CURL_FUNCTION

    bool Usable() const {
        return curl_global_init != nullptr && curl_easy_init != nullptr &&
               curl_easy_cleanup != nullptr && curl_easy_reset != nullptr &&
               curl_easy_setopt != nullptr && curl_easy_perform != nullptr &&
               curl_easy_strerror != nullptr && curl_slist_append != nullptr &&
               curl_slist_free_all != nullptr;
    }
};

// The library, opened and initialised once for the process. Throws ERuveloError when it cannot
// be opened.
const TCurl& Curl() {
    static const TCurl curl;
    static std::once_flag once;
    if (!curl.Usable()) {
        throw ERuveloError("Falha ao iniciar o cliente HTTP: biblioteca " RUVELO_CURL_SONAME
                           " não encontrada");
    }
    std::call_once(once, [] { curl.curl_global_init(CURL_GLOBAL_DEFAULT); });
    return curl;
}

// Headers whose absence from our list must not let libcurl add its own.
constexpr const char* kSuppressed[] = {"Accept", "Content-Type", "Content-Length", "Expect",
                                       "Transfer-Encoding"};

bool HasHeader(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        const size_t colon = line.find(':');
        if (colon != std::string::npos &&
            SameTextAscii(std::string_view(line).substr(0, colon), name)) {
            return true;
        }
    }
    return false;
}

class TCurlSlist {
public:
    TCurlSlist() = default;
    TCurlSlist(const TCurlSlist&) = delete;
    TCurlSlist& operator=(const TCurlSlist&) = delete;
    ~TCurlSlist() { Curl().curl_slist_free_all(FList); }
    void Append(const std::string& line) {
        curl_slist* next = Curl().curl_slist_append(FList, line.c_str());
        if (next == nullptr) throw std::bad_alloc();
        FList = next;
    }
    curl_slist* Get() const { return FList; }

private:
    curl_slist* FList = nullptr;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* response = static_cast<THttpResponse*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a proxy's CONNECT answer) starts a new header block.
        response->headerLines.clear();
        response->statusReceived = true;
        const size_t first = line.find(' ');
        const size_t second =
            first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
        response->code = 0;
        if (first != std::string::npos) {
            response->code = std::atoi(line.c_str() + first + 1);
            response->reason = second == std::string::npos ? "" : line.substr(second + 1);
        }
        response->headerLines.push_back(std::move(line));
    } else if (!line.empty()) {
        response->headerLines.push_back(std::move(line));
    }
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    static_cast<THttpResponse*>(user)->body.append(data, size * count);
    return size * count;
}

// libcurl calls this at least once a second, also while nothing arrives.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return StopRequested() ? 1 : 0;
}

class TCurlHttpEngine final : public IHttpEngine {
public:
    TCurlHttpEngine() : FLib(Curl()) {
        FCurl = FLib.curl_easy_init();
        if (FCurl == nullptr) throw ERuveloError("Falha ao iniciar o cliente HTTP (libcurl)");
    }
    TCurlHttpEngine(const TCurlHttpEngine&) = delete;
    TCurlHttpEngine& operator=(const TCurlHttpEngine&) = delete;
    ~TCurlHttpEngine() override { FLib.curl_easy_cleanup(FCurl); }

    void Exchange(const THttpRequest& request, const THttpEngineSettings& settings,
                  THttpResponse& response) override {
        response = THttpResponse();
        if (StopRequested()) {
            response.error = "Interrompido: o serviço está encerrando";
            return;
        }
        CURL* c = FCurl;
        const auto curl_easy_setopt = FLib.curl_easy_setopt;
        FLib.curl_easy_reset(c);

        TCurlSlist headers;
        for (const std::string& line : request.headerLines) {
            const size_t colon = line.find(':');
            // libcurl reads "Name:" as "remove Name"; "Name;" sends the bare name and colon.
            if (colon != std::string::npos && colon + 1 == line.size()) {
                headers.Append(line.substr(0, colon) + ";");
            } else {
                headers.Append(line);
            }
        }
        for (const char* name : kSuppressed) {
            if (!HasHeader(request.headerLines, name)) headers.Append(std::string(name) + ":");
        }

        const bool hasBody = request.body != nullptr && !request.body->empty();
        const long timeoutSeconds = settings.timeoutMs <= 0 ? 0 : (settings.timeoutMs + 999) / 1000;

        curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(
            c, CURLOPT_HTTP_VERSION,
            settings.protocol == "1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.Get());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (hasBody) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body->size()));
        } else {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        }
        // Each wait is bounded: the connection (TLS included) and every stretch without data.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.timeoutMs));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, timeoutSeconds);
        // The stall check restarts at every burst, so a dripping server needs a deadline too.
        if (settings.deadlineMs > 0) {
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.deadlineMs));
        }
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!settings.proxyHost.empty()) {
            const std::string proxy = settings.proxyHost + ":" + settings.proxyPort;
            curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
            if (!settings.proxyUser.empty()) {
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
                curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, settings.proxyPass.c_str());
            }
        } else {
            // The environment's proxy variables do not apply: the transport's own settings do.
            curl_easy_setopt(c, CURLOPT_PROXY, "");
        }
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &response);

        const CURLcode rc = FLib.curl_easy_perform(c);
        response.completed = rc == CURLE_OK;
        if (rc != CURLE_OK) response.error = FLib.curl_easy_strerror(rc);
    }

private:
    const TCurl& FLib;
    CURL* FCurl = nullptr;
};

}  // namespace

std::unique_ptr<IHttpEngine> NewHttpEngine() { return std::make_unique<TCurlHttpEngine>(); }

}  // namespace ruvelo
