// A stand-in for the component that owns a dialect: settings held in plain fields and a scripted
// printer behind TxRx (answers queued per request; a request with no answer queued stays silent).
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "posprinter/pos_printer_class.h"

namespace ruvelo::testing {

class TFakePosOwner final : public IPosPrinterOwner {
public:
    TPosPaginaCodigo Pagina = TPosPaginaCodigo::pc850;
    uint8_t Espaco = 0;
    int32_t Colunas = 48;
    TPosFonteStatus Fonte;
    TPosConfigBarras Barras;
    TPosConfigQRCode QRCode;
    TPosConfigLogo Logo;
    TPosConfigGaveta Gaveta;
    TPosConfigModoPagina ModoPagina;
    bool IsAtivo = false;
    bool FailActivation = false;
    int32_t Cheque = 0;
    // Answers by request bytes, consumed in order; a request may also throw.
    std::map<TBytes, std::deque<TBytes>> Answers;
    std::map<TBytes, int> ThrowOn;  // request -> how many times it raises before answering
    struct TRequest {
        TBytes Cmd;
        uint8_t BytesToRead;
        int TimeOut;
        bool WaitForTerminator;
    };
    std::vector<TRequest> Requests;

    TPosPaginaCodigo PaginaDeCodigo() const override { return Pagina; }
    uint8_t EspacoEntreLinhas() const override { return Espaco; }
    int32_t ColunasFonteNormal() const override { return Colunas; }
    TPosFonteStatus FonteStatus() const override { return Fonte; }
    const TPosConfigBarras& ConfigBarras() const override { return Barras; }
    const TPosConfigQRCode& ConfigQRCode() const override { return QRCode; }
    const TPosConfigLogo& ConfigLogo() const override { return Logo; }
    const TPosConfigGaveta& ConfigGaveta() const override { return Gaveta; }
    const TPosConfigModoPagina& ConfigModoPagina() const override { return ModoPagina; }
    bool Ativo() const override { return IsAtivo; }
    void SetAtivo(bool value) override {
        if (value && FailActivation) throw ERuveloError("Porta não definida");
        IsAtivo = value;
    }
    int32_t InfoCheque() override { return Cheque; }
    TBytes TxRx(const TBytes& ACmd, uint8_t BytesToRead, int ATimeOut,
                bool WaitForTerminator) override {
        Requests.push_back({ACmd, BytesToRead, ATimeOut, WaitForTerminator});
        if (auto t = ThrowOn.find(ACmd); t != ThrowOn.end() && t->second > 0) {
            --t->second;
            throw ERuveloError("Erro de leitura");
        }
        auto it = Answers.find(ACmd);
        if (it == Answers.end() || it->second.empty()) return {};
        TBytes answer = it->second.front();
        it->second.pop_front();
        return answer;
    }
    void Answer(const TBytes& request, const TBytes& reply) { Answers[request].push_back(reply); }
};

}  // namespace ruvelo::testing
