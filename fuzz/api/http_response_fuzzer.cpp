// Feeds arbitrary answers to the transport's own response handling (header list, folded lines,
// cookies, redirects, inflating): only ERuveloError from a broken compressed body may come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/http_engine.h"
#include "api/web_client.h"

namespace {

// Input: header lines separated by LF, an empty line, then the body. Each exchange answers with
// the same bytes, so Location headers drive the redirect loop.
class TFuzzEngine final : public ruvelo::IHttpEngine {
public:
    explicit TFuzzEngine(std::string_view data) : FData(data) {}
    void Exchange(const ruvelo::THttpRequest&, const ruvelo::THttpEngineSettings&,
                  ruvelo::THttpResponse& response) override {
        response = ruvelo::THttpResponse();
        const size_t split = FData.find("\n\n");
        const std::string_view head = FData.substr(0, split);
        if (split != std::string_view::npos) response.body = std::string(FData.substr(split + 2));
        size_t start = 0;
        while (start <= head.size()) {
            const size_t end = std::min(head.find('\n', start), head.size());
            response.headerLines.emplace_back(head.substr(start, end - start));
            start = end + 1;
        }
        response.statusReceived = !head.empty();
        response.completed = true;
        const std::string& status = response.headerLines.front();
        response.code = status.size() >= 3
                            ? (status[0] - '0') * 100 + (status[1] - '0') * 10 + (status[2] - '0')
                            : 500;
    }

private:
    std::string_view FData;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const bool get : {true, false}) {
        auto client = ruvelo::NewWebClientWithEngine(std::make_unique<TFuzzEngine>(input));
        client->GetRequestHeaders().SetValues("Authorization", "x");
        try {
            if (get) {
                client->Get("http://h/p");
            } else {
                client->Post("https://h:8/p?q");
            }
        } catch (const ruvelo::ERuveloError&) {
        }
        (void)client->GetDump();
    }
    return 0;
}
