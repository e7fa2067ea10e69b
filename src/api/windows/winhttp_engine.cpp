// The HTTP engine on WinHTTP (libcurl does not exist for the store PCs' toolchain). WinHTTP is
// asked for the bare exchange: redirects, cookies and decompression off, our header lines sent
// in our order as far as WinHTTP lets them through.
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/http_engine.h"
#include "core/stop_token.h"

namespace ruvelo {

namespace {

// Owns one WinHTTP handle and closes it on destruction or Reset. It is move-only, so each handle
// is closed once. Release hands the handle out and leaves this object empty, which is how a
// request handle passes to TRequestWatch.
class THandle {
public:
    THandle() = default;
    explicit THandle(HINTERNET handle) : FHandle(handle) {}
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    THandle(THandle&& other) noexcept : FHandle(other.FHandle) { other.FHandle = nullptr; }
    // Self-move is ignored; otherwise the current handle is closed before the other's is taken
    // over.
    THandle& operator=(THandle&& other) noexcept {
        if (this != &other) {
            Reset();
            FHandle = other.FHandle;
            other.FHandle = nullptr;
        }
        return *this;
    }
    ~THandle() { Reset(); }
    void Reset() {
        if (FHandle != nullptr) WinHttpCloseHandle(FHandle);
        FHandle = nullptr;
    }
    HINTERNET Get() const { return FHandle; }
    HINTERNET Release() {
        HINTERNET handle = FHandle;
        FHandle = nullptr;
        return handle;
    }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    HINTERNET FHandle = nullptr;
};

// Owns a request handle while its exchange runs and closes it from a thread of its own when the
// exchange's deadline passes or a stop is requested: closing the handle is how a synchronous
// WinHTTP call waiting in another thread is cancelled (it then fails).
class TRequestWatch {
public:
    // A deadline of 0 or less becomes INT32_MAX ms, about 24.8 days, so in practice only FDone or
    // a stop ends the wait.
    TRequestWatch(HINTERNET request, int deadlineMs) : FRequest(request) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(deadlineMs > 0 ? deadlineMs : INT32_MAX);
        // The thread starts in the body, after every member it reads (FMutex, FChanged, FDone) is
        // initialised. It uses wait_for rather than wait, so a stop request is seen within one
        // kStopPollInterval even without a notify.
        FThread = std::thread([this, deadline] {
            std::unique_lock<std::mutex> lock(FMutex);
            while (!FDone && !StopRequested() && std::chrono::steady_clock::now() < deadline) {
                FChanged.wait_for(lock, kStopPollInterval);
            }
            // Close runs while the lock is held. The destructor sets FDone under the same mutex,
            // so the watch never closes the handle after FDone is set.
            if (!FDone) Close();
        });
    }
    // Sets FDone, wakes the thread, joins it and then closes the handle if the thread did not. The
    // atomic exchange in Close lets only one of the two calls reach WinHttpCloseHandle.
    ~TRequestWatch() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDone = true;
        }
        FChanged.notify_all();
        FThread.join();
        Close();
    }
    TRequestWatch(const TRequestWatch&) = delete;
    TRequestWatch& operator=(const TRequestWatch&) = delete;
    // The handle value given at construction. Close does not change it, so a call made with it
    // after a cancel reaches a closed handle and fails.
    HINTERNET Get() const { return FHandleValue; }

private:
    void Close() {
        HINTERNET request = FRequest.exchange(nullptr);
        if (request != nullptr) WinHttpCloseHandle(request);
    }
    std::atomic<HINTERNET> FRequest;
    // FRequest is declared first, so it is already initialised when this member reads it.
    HINTERNET FHandleValue = FRequest.load();
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FDone = false;
    std::thread FThread;
};

// Uses two passes: the first call returns the needed length in wide characters, and the second
// converts into a string of that size. An empty string is returned directly, without calling the
// conversion.
std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// Header bytes travel as they are: each byte becomes the code unit of the same value.
std::wstring BytesToWide(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (unsigned char c : text) wide.push_back(static_cast<wchar_t>(c));
    return wide;
}

// Inverse of BytesToWide: each code unit keeps only its low byte. U+00E9 gives 0xE9, and a unit
// above 0xFF, such as U+20AC, gives 0xAC.
std::string WideToBytes(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (wchar_t c : text) bytes.push_back(static_cast<char>(c & 0xFF));
    return bytes;
}

// Reads GetLastError, so it has to be called right after the failing WinHTTP call, before anything
// else can set the thread's last error.
std::string ErrorText(const char* step) {
    return Format("%s falhou (WinHTTP %lu)", step, static_cast<unsigned long>(GetLastError()));
}

class TWinHttpEngine final : public IHttpEngine {
public:
    // Starts from an empty response so that no field of an earlier exchange survives. A pending
    // stop fails the exchange before any network work.
    void Exchange(const THttpRequest& request, const THttpEngineSettings& settings,
                  THttpResponse& response) override {
        response = THttpResponse();
        if (StopRequested()) {
            response.error = "Interrompido: o serviço está encerrando";
            return;
        }
        Run(request, settings, response);
    }

private:
    // The steps are: crack the URL, reuse or open the session and connection, open and configure
    // the request, send it under a TRequestWatch, then read headers and body. Each failure sets
    // response.error and returns without reaching ReadBody.
    void Run(const THttpRequest& request, const THttpEngineSettings& settings,
             THttpResponse& response) {
        const std::wstring url = Utf8ToWide(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof(parts);
        // A nonzero length with a null pointer makes WinHttpCrackUrl point each part into `url`
        // and store its length instead of copying. That is why host and path are copied out below
        // while `url` is still alive.
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
            response.error = ErrorText("WinHttpCrackUrl");
            return;
        }
        if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
            response.error = "Esquema de URL não suportado";
            return;
        }
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";

        // A new session when the proxy settings change; the session keeps the connection.
        const std::string proxyKey = settings.proxyHost + ":" + settings.proxyPort;
        // The connection is reset before the session because it was opened from it. With no proxy
        // host the key is ":" plus the port, so a port change alone also reopens both.
        if (!FSession || proxyKey != FProxyKey) {
            FConnection.Reset();
            FSession.Reset();
            // With no proxy host the session is direct. Otherwise WinHTTP gets "host:port" as a
            // named proxy with no bypass list.
            if (settings.proxyHost.empty()) {
                FSession = THandle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY,
                                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
            } else {
                const std::wstring proxy = Utf8ToWide(proxyKey);
                FSession = THandle(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                                               proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, 0));
            }
            if (!FSession) {
                response.error = ErrorText("WinHttpOpen");
                return;
            }
            // The key is stored only after a successful open, so a failed open is tried again on
            // the next exchange.
            FProxyKey = proxyKey;
        }
        // Any change of host, port or scheme opens a new connection handle under the current
        // session; otherwise the cached one is reused.
        const std::wstring connectionKey =
            host + L":" + std::to_wstring(parts.nPort) + L":" + std::to_wstring(parts.nScheme);
        if (!FConnection || connectionKey != FConnectionKey) {
            FConnection = THandle(WinHttpConnect(FSession.Get(), host.c_str(), parts.nPort, 0));
            if (!FConnection) {
                response.error = ErrorText("WinHttpConnect");
                return;
            }
            FConnectionKey = connectionKey;
        }
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        const std::wstring method = Utf8ToWide(request.method);
        // settings.protocol carries the version number alone: "1.1" becomes "HTTP/1.1".
        const std::wstring version = L"HTTP/" + Utf8ToWide(settings.protocol);
        THandle handle(WinHttpOpenRequest(
            FConnection.Get(), method.c_str(), path.c_str(), version.c_str(), WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!handle) {
            response.error = ErrorText("WinHttpOpenRequest");
            return;
        }
        const int timeout = settings.timeoutMs;
        // One value covers the resolve, connect, send and receive waits; the option set next
        // bounds the wait for the response as well.
        WinHttpSetTimeouts(handle.Get(), timeout, timeout, timeout, timeout);
        DWORD responseTimeout = static_cast<DWORD>(timeout);
        WinHttpSetOption(handle.Get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                         sizeof(responseTimeout));
        // With redirects and cookies off, a 3xx status and its Set-Cookie lines come back to the
        // caller as the response.
        DWORD flag = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
        WinHttpSetOption(handle.Get(), WINHTTP_OPTION_DISABLE_FEATURE, &flag, sizeof(flag));
        // Basic proxy credentials are set only when a proxy host and a user are both configured;
        // an empty password is passed as it is.
        if (!settings.proxyHost.empty() && !settings.proxyUser.empty()) {
            const std::wstring user = Utf8ToWide(settings.proxyUser);
            const std::wstring pass = Utf8ToWide(settings.proxyPass);
            WinHttpSetCredentials(handle.Get(), WINHTTP_AUTH_TARGET_PROXY,
                                  WINHTTP_AUTH_SCHEME_BASIC, user.c_str(), pass.c_str(), nullptr);
        }

        // The watch takes over the request handle (Release leaves `handle` empty), so from here on
        // the deadline or a stop can close it under a waiting call. The watch also closes it when
        // Run leaves this scope.
        const TRequestWatch watch(handle.Release(), settings.deadlineMs);
        // Each line is widened byte by byte and ended by CR LF; WinHTTP receives the length in
        // characters.
        std::wstring headers;
        for (const std::string& line : request.headerLines) {
            headers += BytesToWide(line);
            headers += L"\r\n";
        }
        // An absent or empty body sends no data and a total length of 0. The const_cast is there
        // because WinHttpSendRequest takes a non-const pointer.
        const bool hasBody = request.body != nullptr && !request.body->empty();
        const DWORD bodySize = hasBody ? static_cast<DWORD>(request.body->size()) : 0;
        LPVOID bodyData =
            hasBody ? const_cast<char*>(request.body->data()) : WINHTTP_NO_REQUEST_DATA;
        if (!WinHttpSendRequest(
                watch.Get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                static_cast<DWORD>(headers.size()), bodyData, bodySize, bodySize, 0) ||
            !WinHttpReceiveResponse(watch.Get(), nullptr)) {
            response.error = ErrorText("WinHttpSendRequest");
            // The connection handle is dropped after a failed exchange, so the next exchange opens
            // a fresh one.
            FConnection.Reset();
            return;
        }
        // Headers are read before the body from the same handle. A header failure sets error but
        // still lets ReadBody run.
        ReadHeaders(watch.Get(), response);
        ReadBody(watch.Get(), response);
        // A cancelled read can look like the end of the body.
        if (StopRequested()) response.completed = false;
    }

    // The first query, with no buffer, only learns the size in bytes; the buffer gets one extra
    // wide character of room. After the second query `size` holds the bytes written, so the resize
    // keeps just the header text.
    static void ReadHeaders(HINTERNET handle, THttpResponse& response) {
        DWORD size = 0;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            nullptr, &size, WINHTTP_NO_HEADER_INDEX);
        std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                 WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX)) {
            response.error = ErrorText("WinHttpQueryHeaders");
            return;
        }
        raw.resize(size / sizeof(wchar_t));
        const std::string text = WideToBytes(raw);
        // Lines are split at CR LF and empty ones, the final one included, are skipped. The first
        // kept line is the status line: "HTTP/1.1 404 Not Found" gives code 404 and reason "Not
        // Found". With no space the code is 0, yet statusReceived is still set.
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 2;
            if (line.empty()) continue;
            if (response.headerLines.empty()) {
                const size_t first = line.find(' ');
                const size_t second =
                    first == std::string::npos ? std::string::npos : line.find(' ', first + 1);
                response.code =
                    first == std::string::npos ? 0 : std::atoi(line.c_str() + first + 1);
                response.reason = second == std::string::npos ? "" : line.substr(second + 1);
                response.statusReceived = true;
            }
            response.headerLines.push_back(std::move(line));
        }
    }

    // Reads until WinHTTP reports no more data or a read returns nothing. An error returns at once
    // and leaves completed unset. completed mirrors statusReceived, so a body without a parsed
    // status line never counts as complete.
    static void ReadBody(HINTERNET handle, THttpResponse& response) {
        std::string chunk;
        for (;;) {
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(handle, &available)) {
                response.error = ErrorText("WinHttpQueryDataAvailable");
                return;
            }
            if (available == 0) break;
            chunk.resize(available);
            DWORD read = 0;
            if (!WinHttpReadData(handle, chunk.data(), available, &read)) {
                response.error = ErrorText("WinHttpReadData");
                return;
            }
            if (read == 0) break;
            response.body.append(chunk.data(), read);
        }
        response.completed = response.statusReceived;
    }

    // Declared before FConnection, so the session is destroyed after the connection opened from
    // it.
    THandle FSession;
    std::string FProxyKey;
    THandle FConnection;
    std::wstring FConnectionKey;
};

}  // namespace

// Each engine holds its own session and connection cache.
std::unique_ptr<IHttpEngine> NewHttpEngine() { return std::make_unique<TWinHttpEngine>(); }

}  // namespace ruvelo
