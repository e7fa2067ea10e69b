// Previews per second of the reference 40-line restaurant ticket with a QR code: the engine's
// bytes drawn as the printer prints them and written as a PNG.
#include <benchmark/benchmark.h>

#include "preview/escpos_preview.h"
#include "workflow/esc_pos_printer.h"

namespace {

// This ticket has 10 items, not 12, and adds a QR code.
ruvelo::TBytes Ticket() {
    ruvelo::TBytes t =
        "<ce><e><n>PIZZARIA RUVELO</n></e></ce>\r\n<ce>Rua das Flores, 123</ce>\r\n"
        "</linha_dupla>\r\n<n>PEDIDO 4242 - DELIVERY</n>\r\nData: 15/12/2026 19:42\r\n"
        "</linha_simples>\r\n";
    for (int i = 1; i <= 10; ++i) {
        t += "<n>" + std::to_string(i) + "x Pizza Grande Calabresa</n>\r\n";
        t += "<c>  + borda recheada catupiry, sem cebola</c>\r\n";
        t += "<ad>R$ " + std::to_string(40 + i) + ",90</ad>\r\n";
    }
    t += "</linha_simples>\r\n<ad><e>TOTAL R$ 599,00</e></ad>\r\n<ce>Obrigado!</ce>\r\n"
         "<qrcode>https://pedidos.ruvelo.com.br/acompanhar/4242</qrcode>\r\n"
         "<code128>PED004242</code128>\r\n</corte>";
    return t;
}

void BM_PreviewTicketPng(benchmark::State& state) {
    // The document is turned into 48-column printer bytes once, so the loop times only the
    // preview.
    const ruvelo::TBytes escpos = ruvelo::RenderDocumentBytes(Ticket(), 48);
    size_t bytes = 0;
    for (auto _ : state) {
        const ruvelo::TBytes png = ruvelo::preview::RenderEscPosPng(escpos);
        // Every pass yields the same PNG, so keeping the last size is enough for the counter.
        bytes = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.SetItemsProcessed(state.iterations());
    // png_bytes reports the size of one encoded preview.
    state.counters["png_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PreviewTicketPng)->Unit(benchmark::kMillisecond);

void BM_PreviewTicketPictureOnly(benchmark::State& state) {
    const ruvelo::TBytes escpos = ruvelo::RenderDocumentBytes(Ticket(), 48);
    for (auto _ : state) {
        // Reading Height keeps the drawn image alive; with no PNG encoding here, comparing this
        // with the benchmark above isolates the encoding cost.
        benchmark::DoNotOptimize(ruvelo::preview::RenderEscPosImage(escpos).Height());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreviewTicketPictureOnly)->Unit(benchmark::kMillisecond);

}  // namespace
