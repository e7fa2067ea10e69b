// The HTTP transport: one object per logical request, shared through IWebClient.
#pragma once

#include <memory>
#include <string>

#include "api/string_list.h"
#include "core/errors.h"

namespace ruvelo {

// HTTP outcomes are a boolean and a status code, never an exception. A verb succeeds when the
// exchange completed with a 2xx status (after any redirect it follows). A failure before a status
// line (no connection, TLS verification failed, time-out) reads as status 500 with an empty reason
// and empty response text, and leaves the prepared request block in the response headers.
// HTTPS always verifies the certificate chain and host name against the system's trust store.
// Not thread-safe: one thread at a time per object.
class IWebClient {
public:
    virtual ~IWebClient() = default;

    // DELETE, never with a body.
    virtual bool Delete(const std::string& url) = 0;
    // GET; `body`, when given, becomes the document buffer first. Afterwards a body whose
    // content-encoding names gzip or deflate is inflated. Throws ERuveloError only when that
    // inflation fails (the buffer then keeps the bytes as received).
    virtual bool Get(const std::string& url, const TBytes* body = nullptr) = 0;
    // Raw value of the response header "content-encoding"; empty when absent.
    virtual std::string GetContentEncoding() const = 0;
    virtual bool GetKeepAlive() const = 0;
    virtual int GetKeepAliveTimeout() const = 0;
    virtual std::string GetMethod() const = 0;
    virtual std::string GetUrl() const = 0;
    virtual std::string GetMimeType() const = 0;
    virtual std::string GetProtocol() const = 0;
    virtual std::string GetProxyHost() const = 0;
    virtual std::string GetProxyPass() const = 0;
    // The stored port read as a decimal number; 0 when it is not one.
    virtual int GetProxyPort() const = 0;
    virtual std::string GetProxyUser() const = 0;
    // Cookies to send, "name=value" per line; editable.
    virtual TStringList& GetRequestCookies() = 0;
    // Header lines to send, "Name:value" exactly as they go out; editable.
    virtual TStringList& GetRequestHeaders() = 0;
    // The document buffer: the request body before a request, the response body after it.
    virtual TBytes& GetDocument() = 0;
    virtual TStringList& GetResponseCookies() = 0;
    // Status line, header lines and the empty line that ends them; or the prepared request block
    // when no response arrived.
    virtual TStringList& GetResponseHeaders() = 0;
    virtual std::string GetResponseText() const = 0;
    // 0 before the first request.
    virtual int GetResultCode() const = 0;
    virtual std::string GetResultString() const = 0;
    // Limit of each network wait, ms.
    virtual int GetTimeout() const = 0;
    virtual std::string GetUserAgent() const = 0;
    // POST; `body`, when given, becomes the document buffer first. An empty buffer sends neither
    // Content-Length nor Content-Type.
    virtual bool Post(const std::string& url, const TBytes* body = nullptr) = 0;
    virtual bool Put(const std::string& url, const TBytes* body = nullptr) = 0;
    // Diagnostic text of the last exchange, lines ended by CR LF. Authorization lines show only
    // their name and colon.
    virtual std::string GetDump() const = 0;
    virtual void SetKeepAlive(bool value) = 0;
    virtual void SetKeepAliveTimeout(int value) = 0;
    virtual void SetMimeType(const std::string& value) = 0;
    virtual void SetProtocol(const std::string& value) = 0;
    virtual void SetProxyHost(const std::string& value) = 0;
    virtual void SetProxyPass(const std::string& value) = 0;
    virtual void SetProxyPort(int value) = 0;
    virtual void SetProxyUser(const std::string& value) = 0;
    virtual void SetTimeout(int value) = 0;
    virtual void SetUserAgent(const std::string& value) = 0;
    // Empties the four lists and the document; MimeType back to "text/html".
    virtual void Clear() = 0;
};

// Class-level factory; never instantiated.
class TWebClient final {
public:
    TWebClient() = delete;
    // A new transport over the platform's HTTP library (libcurl, or WinHTTP on Windows).
    static std::shared_ptr<IWebClient> NewClient();
};

}  // namespace ruvelo
