// A typical 40-line restaurant ticket through the engine, as the document printer prints it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "posprinter/pos_printer.h"

namespace {

// The 40-line restaurant ticket that bench/compare.sh also builds through other libraries.
ruvelo::TBytes ReferenceTicket() {
    // Binary mode keeps the file's CRLF line ends exactly as stored.
    std::ifstream file(RUVELO_BENCH_DIR "/reference-ticket.txt", std::ios::binary);
    // A missing file throws instead of letting the benchmark time an empty document.
    if (!file) throw std::runtime_error("bench/reference-ticket.txt not found");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

ruvelo::TBytes Ticket() {
    ruvelo::TBytes t =
        "<ce><e><n>PIZZARIA RUVELO</n></e></ce>\r\n<ce>Rua das Flores, 123</ce>\r\n"
        "</linha_dupla>\r\n<n>PEDIDO 4242 - DELIVERY</n>\r\nData: 15/12/2026 19:42\r\n"
        "</linha_simples>\r\n";
    // 12 items of three lines each, plus the header and footer lines, make up the ticket.
    for (int i = 1; i <= 12; ++i) {
        t += "<n>" + std::to_string(i) + "x Pizza Grande Calabresa</n>\r\n";
        t += "<c>  + borda recheada catupiry, sem cebola</c>\r\n";
        t += "<ad>R$ " + std::to_string(40 + i) + ",90</ad>\r\n";
    }
    t += "</linha_simples>\r\n<ad><e>TOTAL R$ 599,00</e></ad>\r\n<ce>Obrigado!</ce>\r\n"
         "<code128>4242</code128>\r\n</corte>";
    return t;
}

// Renders `ticket` as the document printer does: tags decoded, no code page conversion.
void Render(benchmark::State& state, const ruvelo::TBytes& ticket) {
    using namespace ruvelo;
    TPosPrinter impressora;
    impressora.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    impressora.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
    impressora.SetColunasFonteNormal(48);
    impressora.SetLinhasEntreCupons(30);
    impressora.SetEspacoEntreLinhas(5);
    impressora.SetPorta("NULL");
    std::size_t bytes = 0;
    // The handler claims every chunk by setting tratado, and only sums its size; the total runs
    // over all iterations.
    impressora.OnEnviarStringDevice = [&bytes](const std::string& b, bool& tratado) {
        bytes += b.size();
        tratado = true;
    };
    // Activation happens once, before timing, so each pass measures only Imprimir.
    impressora.Ativar();
    for (auto _ : state) {
        impressora.Imprimir(ticket, false, true, false, 1);
    }
    state.SetItemsProcessed(state.iterations());
    // Bytes processed are the total emitted over every iteration, so the reported rate is output
    // bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Dividing the running total by iterations gives the average command bytes one ticket
    // produces.
    state.counters["bytes_per_ticket"] =
        static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

// The ticket text is built before Render's loop starts, so building it is not timed.
void BM_RenderTicket(benchmark::State& state) { Render(state, Ticket()); }
BENCHMARK(BM_RenderTicket);

void BM_RenderReferenceTicket(benchmark::State& state) { Render(state, ReferenceTicket()); }
BENCHMARK(BM_RenderReferenceTicket);

// Only tag decoding is timed: no activation, port or output handler is involved.
void BM_DecodeTagsOnly(benchmark::State& state) {
    using namespace ruvelo;
    const TBytes ticket = Ticket();
    TPosPrinter impressora;
    impressora.SetModelo(TPosPrinterModelo::ppEscPosEpson);
    for (auto _ : state) {
        benchmark::DoNotOptimize(impressora.DecodificarTagsFormatacao(ticket));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeTagsOnly);

}  // namespace
