// TPosPrinter: the printing engine's entry point. A caller configures it (model, port, columns,
// code page, spacing, cutting, status checking), activates it and hands it a text in the tag
// language; it turns the text into the bytes of the selected dialect and writes them once per copy
// through its own device facade.
//
// Threading: one caller thread at a time, no locks. Errors: EPosPrinterException with the
// engine's Portuguese messages; errors of the device layer (ERuveloError) and of the dialect pass
// through unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "device/pos_device.h"
#include "posprinter/pos_config.h"
#include "posprinter/pos_printer_class.h"
#include "posprinter/pos_tag_processor.h"
#include "posprinter/pos_types.h"

namespace ruvelo {

enum class TTagId;  // the engine's own tags, for translating each with one lookup

// A diagnostic line (or outgoing bytes) offered to a handler; setting Tratado true means the
// handler dealt with it.
using TPosGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;

// The component's line buffer: lines waiting to be printed in front of the next Imprimir text.
class TPosLinhas {
public:
    void Add(const std::string& linha);
    void Clear();
    std::size_t Count() const { return FLinhas.size(); }
    const std::vector<std::string>& Linhas() const { return FLinhas; }
    const std::string& operator[](std::size_t i) const { return FLinhas[i]; }
    // Runs after every change that leaves lines in the buffer; may throw (it prints).
    std::function<void()> OnChange;

private:
    friend class TPosPrinter;
    void ClearSilently() noexcept { FLinhas.clear(); }
    std::vector<std::string> FLinhas;
};

class TPosPrinter final : public IPosPrinterOwner {
public:
    TPosPrinter();
    // With the operating-system services of `platform` (tests pass fakes).
    explicit TPosPrinter(const TPosDevicePlatform& platform);
    // Does not deactivate; freeing the device releases what its transports hold.
    ~TPosPrinter() override;
    TPosPrinter(const TPosPrinter&) = delete;
    TPosPrinter& operator=(const TPosPrinter&) = delete;

    // --- published properties -----------------------------------------------------------------
    TPosPrinterModelo Modelo() const { return FModelo; }
    // Deactivates when the model changes and swaps the dialect; "Nenhum Modelo Externo atribuído"
    // for ppExterno without SetModeloExterno. Models without a dialect of their own use the base.
    void SetModelo(TPosPrinterModelo value);
    // The dialect used for ppExterno; not owned, must outlive its use.
    void SetModeloExterno(TPosPrinterClass* value) { FModeloExterno = value; }
    const std::string& Porta() const;
    void SetPorta(const std::string& value);  // only while the device is closed
    TPosDevice& Device() { return *FDevice; }

    TPosPaginaCodigo PaginaDeCodigo() const override { return FPaginaDeCodigo; }
    void SetPaginaDeCodigo(TPosPaginaCodigo value) { FPaginaDeCodigo = value; }
    int32_t ColunasFonteNormal() const override { return FColunasFonteNormal; }
    void SetColunasFonteNormal(int32_t value) { FColunasFonteNormal = value; }
    uint8_t EspacoEntreLinhas() const override { return FEspacoEntreLinhas; }
    void SetEspacoEntreLinhas(uint8_t value) { FEspacoEntreLinhas = value; }
    const TPosConfigBarras& ConfigBarras() const override { return FConfigBarras; }
    TPosConfigBarras& ConfigBarras() { return FConfigBarras; }
    const TPosConfigQRCode& ConfigQRCode() const override { return FConfigQRCode; }
    TPosConfigQRCode& ConfigQRCode() { return FConfigQRCode; }
    const TPosConfigLogo& ConfigLogo() const override { return FConfigLogo; }
    TPosConfigLogo& ConfigLogo() { return FConfigLogo; }
    const TPosConfigGaveta& ConfigGaveta() const override { return FConfigGaveta; }
    TPosConfigGaveta& ConfigGaveta() { return FConfigGaveta; }
    const TPosConfigModoPagina& ConfigModoPagina() const override { return FConfigModoPagina; }
    TPosConfigModoPagina& ConfigModoPagina() { return FConfigModoPagina; }
    int32_t LinhasEntreCupons() const { return FLinhasEntreCupons; }
    void SetLinhasEntreCupons(int32_t value) { FLinhasEntreCupons = value; }
    bool CortaPapel() const { return FCortaPapel; }
    void SetCortaPapel(bool value) { FCortaPapel = value; }
    TPosTipoCorte TipoCorte() const { return FTipoCorte; }
    void SetTipoCorte(TPosTipoCorte value) { FTipoCorte = value; }
    bool TraduzirTags() const { return FTagProcessor.TraduzirTags; }
    void SetTraduzirTags(bool value) { FTagProcessor.TraduzirTags = value; }
    bool IgnorarTags() const { return FTagProcessor.IgnorarTags; }
    void SetIgnorarTags(bool value) { FTagProcessor.IgnorarTags = value; }
    int32_t LinhasBuffer() const { return FLinhasBuffer; }
    void SetLinhasBuffer(int32_t value) { FLinhasBuffer = value; }
    bool ControlePorta() const { return FControlePorta; }
    void SetControlePorta(bool value) { FControlePorta = value; }
    bool VerificarImpressora() const { return FVerificarImpressora; }
    void SetVerificarImpressora(bool value) { FVerificarImpressora = value; }
    const std::string& ArqLOG() const { return FArqLOG; }
    void SetArqLOG(const std::string& value) { FArqLOG = value; }
    TPosGravarLog OnGravarLog;
    // Receives every byte string right before it is written; Tratado true takes over the writing.
    TPosGravarLog OnEnviarStringDevice;
    // One line for each part of a document left out or changed because it could not print as
    // written (a barcode or QR code too long for its symbol, a picture cut short). The line also
    // goes to the diagnostic log. A handler must not throw.
    std::function<void(const std::string& message)> OnWarning;

    // --- state --------------------------------------------------------------------------------
    bool Ativo() const override { return FAtivo; }
    void SetAtivo(bool value) override;
    // Opens the device; its errors propagate and leave the component inactive.
    void Ativar();
    void Desativar();
    bool Inicializada() const { return FInicializada; }
    TPosFonteStatus FonteStatus() const override { return FFonteStatus; }
    uint8_t Alinhamento() const { return FAlinhamento; }
    bool ModoPaginaLigado() const { return FModoPaginaLigado; }
    int32_t InfoGuilhotina();
    int32_t InfoCheque() override;
    int32_t InfoAutenticacao();
    int32_t InfoMICR();
    TPosPrinterClass& PosPrinterClass() { return *FPosPrinterClass; }
    TPosTagProcessor& TagProcessor() { return FTagProcessor; }
    TPosLinhas& Buffer() { return FBuffer; }

    int32_t ColunasFonte() const;
    int32_t ColunasFonteCondensada() const;
    int32_t ColunasFonteExpandida() const;

    // --- operations ---------------------------------------------------------------------------
    // "Não está Ativo" unless Ativo or ControlePorta; with VerificarImpressora, "Impressora ..."
    // on a blocking status. Buffered lines are discarded whatever happens. With
    // VerificarImpressora and a printer that answered the status before the document, the
    // printer must also confirm afterwards that it took the document (ConfirmarRecebimento).
    void Imprimir(const TBytes& AString = {}, bool PulaLinha = false, bool DecodificarTags = true,
                  bool CodificarPagina = true, int Copias = 1);
    // Asks for the paper sensor status with a command the printer answers only after processing
    // every byte sent before it (GS r 1), waits the device time-out for the answer, then reads the
    // status again. Raises EPosPrinterException when no answer comes (connection closed or reset
    // included), or the paper is out, the cover open, the printer off-line or in error.
    void ConfirmarRecebimento();
    // Writes S (with the initialisation sequence in front when it is due).
    void EnviarStringDevice(TBytes AString);
    TBytes DecodificarTagsFormatacao(const TBytes& ABinaryString);
    TBytes CodificarPaginaDeCodigo(const std::string& ATexto) const;
    TPosPrinterStatus LerStatusImpressora(int Tentativas = 1);
    // "Leitura de Informações não disponível na porta: <type>" on a write-only port.
    std::string LerInfoImpressora();
    void LerCapacidades();
    TBytes TxRx(const TBytes& ACmd, uint8_t BytesToRead, int ATimeOut,
                bool WaitForTerminator) override;
    TBytes TxRx(const TBytes& ACmd) { return TxRx(ACmd, 1, 300, false); }
    void Warn(const std::string& message) override;
    TBytes AjustarCodBarras(const TBytes& ABarCode, const std::string& ABarCodeTag) const;
    TBytes ProcessarComandoBMP(const TBytes& ConteudoBloco);
    TBytes ProcessarPosicionaXY(const TBytes& ConteudoBloco);
    void GravarLog(const std::string& AString, bool Traduz = false, bool AdicionaTempo = false);

private:
    void Construir();
    void RegistrarTags();
    void TraduzirTag(const std::string& ATag, TBytes& TagTraduzida);
    void TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco,
                          TBytes& BlocoTraduzido);
    TBytes TraduzirTagSimples(TTagId id);
    TBytes TraduzirBloco(const std::string& ATag, const TBytes& ConteudoBloco,
                         TPosFonteStatus fonteInicio);
    // Pads (or cuts) a block's content to the line: 0 left, 1 centre, 2 right.
    TBytes Alinhar(const TBytes& conteudo, int modo, TPosFonteStatus fonteInicio) const;
    // Width of one character of `font` in normal-font columns.
    double LarguraCaractere(TPosFonteStatus font) const;
    // The commands that bring the printer back from the current font state to the normal font;
    // ESC ! 0 (FonteNormal) only when an attribute it covers is on, unless `sempre`.
    TBytes ComandoVoltarFonteNormal(bool sempre) const;
    // ESC @ and what the component configured (line spacing, code page, font B kept).
    TBytes ComandoReinicializa();
    void AtualizarStatusTag(TTagId id);
    // Decodes a text the caller no longer needs (no copy of it is made).
    TBytes Decodificar(TBytes texto);
    bool RegistrandoLog() const { return OnGravarLog || !FArqLOG.empty(); }
    bool TagNaoSuportada(const std::string& ATag) const;
    void AtivarPorta();
    void DesativarPorta();
    void RestaurarAtivo(bool ativo) noexcept;
    void VerificarBuffer();

    std::unique_ptr<TPosDevice> FDevice;
    std::unique_ptr<TPosPrinterClass> FClasseInterna;  // owned dialect (null while external)
    TPosPrinterClass* FPosPrinterClass = nullptr;
    TPosPrinterClass* FModeloExterno = nullptr;
    TPosGravarLog FOnEnviarStringDeviceSalvo;
    TPosTagProcessor FTagProcessor;
    TPosLinhas FBuffer;

    TPosPrinterModelo FModelo = TPosPrinterModelo::ppTexto;
    TPosPaginaCodigo FPaginaDeCodigo = TPosPaginaCodigo::pc850;
    int32_t FColunasFonteNormal = 48;
    uint8_t FEspacoEntreLinhas = 0;
    TPosConfigBarras FConfigBarras;
    TPosConfigQRCode FConfigQRCode;
    TPosConfigLogo FConfigLogo;
    TPosConfigGaveta FConfigGaveta;
    TPosConfigModoPagina FConfigModoPagina;
    int32_t FLinhasEntreCupons = 0;
    bool FCortaPapel = true;
    TPosTipoCorte FTipoCorte = TPosTipoCorte::ctTotal;
    int32_t FLinhasBuffer = 0;
    bool FControlePorta = false;
    bool FVerificarImpressora = false;
    std::string FArqLOG;

    bool FAtivo = false;
    bool FInicializada = false;
    TPosFonteStatus FFonteStatus{TPosTipoFonte::ftNormal};
    std::vector<TPosFonteStatus> FFonteBlocos;  // font state where each open block started
    uint8_t FAlinhamento = 0;
    bool FModoPaginaLigado = false;
    int32_t FInfoGuilhotina = -2;
    int32_t FInfoCheque = -2;
    int32_t FInfoAutenticacao = -2;
    int32_t FInfoMICR = -2;
    int FRespostasRecebidas = 0;  // answers that TxRx received; tells a printer that answers
};

}  // namespace ruvelo
