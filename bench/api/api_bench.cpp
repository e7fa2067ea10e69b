// Costs of reading a large print queue and of inflating a compressed answer.
#include <benchmark/benchmark.h>

#include <string>

#include "api/http_engine.h"
#include "api/print_queue.h"
#include "api/web_client.h"
#include "api/zlib_compress.h"

#include <zlib.h>

namespace {

// Each order carries one document of 2000 'Q' characters, so the text grows by a little over 2000
// bytes per order; with Arg(200) that is roughly 420 KB of JSON.
std::string QueueJson(int orders) {
    std::string text = "{\"orders\":[";
    for (int i = 0; i < orders; ++i) {
        // The comma goes only between entries, so the array stays valid JSON; zero orders give
        // {"orders":[]}.
        if (i > 0) text += ',';
        text += "{\"id\":" + std::to_string(i) +
                ",\"service_type_id\":1,\"documents\":[{\"printer\":\"Cozinha\",\"document\":\"" +
                std::string(2000, 'Q') + "\",\"printing_group_id\":3}]}";
    }
    return text + "]}";
}

void BM_LoadPrintQueue(benchmark::State& state) {
    // The text is built once, outside the timed loop, so only the parsing is measured.
    const std::string text = QueueJson(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A fresh queue each iteration makes every pass parse into an empty record.
        ruvelo::TPrintQueue queue;
        queue.LoadFromJson(text);
        // Reading the order count keeps the compiler from dropping the parse as unused.
        benchmark::DoNotOptimize(queue.orders.Count());
    }
    // Throughput is reported against the JSON text length.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadPrintQueue)->Arg(10)->Arg(200);

// An engine that hands back the same gzip answer without any network.
class TCannedEngine final : public ruvelo::IHttpEngine {
public:
    explicit TCannedEngine(std::string body) : FBody(std::move(body)) {}
    void Exchange(const ruvelo::THttpRequest&, const ruvelo::THttpEngineSettings&,
                  ruvelo::THttpResponse& response) override {
        // Starting from a default response keeps nothing from a previous exchange in the reply.
        response = ruvelo::THttpResponse();
        response.statusReceived = response.completed = true;
        response.code = 200;
        // The gzip Content-Encoding line is what sends the canned body down the inflating path
        // this benchmark times.
        response.headerLines = {"HTTP/1.0 200 OK", "Content-Encoding: gzip"};
        response.body = FBody;
    }

private:
    std::string FBody;
};

std::string Gzip(const std::string& data) {
    // 16 + 15 follows zlib's windowBits convention: a 32 KB window with a gzip wrapper instead of
    // the zlib one.
    return ruvelo::test::Compress(data, 16 + 15, Z_DEFAULT_COMPRESSION);
}

void BM_GetInflatesGzipBody(benchmark::State& state) {
    const std::string plain = QueueJson(static_cast<int>(state.range(0)));
    const std::string packed = Gzip(plain);
    for (auto _ : state) {
        // A new client each iteration puts client construction in the timing along with the GET
        // and the inflate.
        auto client = ruvelo::NewWebClientWithEngine(std::make_unique<TCannedEngine>(packed));
        client->Get("http://h/orders/print-queue");
        benchmark::DoNotOptimize(client->GetResponseText().size());
    }
    // Bytes processed count the inflated JSON, not the compressed body.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain.size()));
}
BENCHMARK(BM_GetInflatesGzipBody)->Arg(200);

}  // namespace
