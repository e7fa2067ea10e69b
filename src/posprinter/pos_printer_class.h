// The command-set interface: every control byte the engine sends comes from one TPosPrinterClass
// object (or a dialect derived from it). The base class is itself the plain-text dialect: it
// emits only line feeds and form feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/errors.h"
#include "posprinter/pos_config.h"
#include "posprinter/pos_types.h"

namespace ruvelo {

// The dialect's fixed control sequences. Empty means the printer lacks the command.
struct TPosComandos {
    TBytes Beep;
    TBytes AlinhamentoCentro;
    TBytes AlinhamentoDireita;
    TBytes AlinhamentoEsquerda;
    TBytes CorteParcial;
    TBytes DesligaAlturaDupla;
    TBytes DesligaFonteInvertida;
    TBytes DesligaModoPagina;
    TBytes EspacoEntreLinhasPadrao;
    TBytes ImprimePagina;
    TBytes LigaAlturaDupla;
    TBytes LigaFonteInvertida;
    TBytes FonteNormal;
    TBytes LigaCondensado;
    TBytes CorteTotal;
    TBytes PrefixoEspacoEntreLinhas;
    TBytes LigaExpandido;
    TBytes DesligaCondensado;
    TBytes DesligaExpandido;
    TBytes DesligaItalico;
    TBytes DesligaNegrito;
    TBytes DesligaSublinhado;
    TBytes FonteTipoA;
    TBytes FonteTipoB;
    TBytes LigaItalico;
    TBytes LigaModoPagina;
    TBytes LigaNegrito;
    TBytes LigaSublinhado;
    TBytes PuloDeLinha = "\x0A";
    TBytes PuloDePagina = "\x0C";
    TBytes Zera;
};

// Divisors turning the normal column count into condensed and expanded counts.
struct TPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

// What a dialect may read from (and ask of) the component that owns it. TPosPrinter implements
// it; tests implement it with a fake. Settings are read at call time.
class IPosPrinterOwner {
public:
    virtual ~IPosPrinterOwner() = default;
    virtual TPosPaginaCodigo PaginaDeCodigo() const = 0;
    virtual uint8_t EspacoEntreLinhas() const = 0;
    virtual int32_t ColunasFonteNormal() const = 0;
    virtual TPosFonteStatus FonteStatus() const = 0;
    virtual const TPosConfigBarras& ConfigBarras() const = 0;
    virtual const TPosConfigQRCode& ConfigQRCode() const = 0;
    virtual const TPosConfigLogo& ConfigLogo() const = 0;
    virtual const TPosConfigGaveta& ConfigGaveta() const = 0;
    virtual const TPosConfigModoPagina& ConfigModoPagina() const = 0;
    virtual bool Ativo() const = 0;
    // Writing true activates (opens the port) and may throw; false deactivates.
    virtual void SetAtivo(bool value) = 0;
    // The cheque-station capability read from the printer information (may query the printer).
    virtual int32_t InfoCheque() = 0;
    // Sends ACmd and reads the answer: BytesToRead bytes, or up to the byte whose value is
    // BytesToRead when WaitForTerminator. Device errors propagate.
    virtual TBytes TxRx(const TBytes& ACmd, uint8_t BytesToRead, int ATimeOut,
                        bool WaitForTerminator) = 0;
};

class TPosPrinterClass {
public:
    // `owner` must outlive this object.
    explicit TPosPrinterClass(IPosPrinterOwner& owner);
    virtual ~TPosPrinterClass() = default;
    TPosPrinterClass(const TPosPrinterClass&) = delete;
    TPosPrinterClass& operator=(const TPosPrinterClass&) = delete;

    TPosComandos Cmd;
    TPosRazaoColunaFonte RazaoColunaFonte;
    // Lower-case tags with angle brackets ("<i>") this dialect cannot perform.
    std::vector<std::string> TagsNaoSuportadas;
    std::string ModeloStr = "Texto";
    IPosPrinterOwner& PosPrinter() const { return FPosPrinter; }

    virtual void AntesDeDecodificarTags(TBytes& ABinaryString);
    virtual void AoAdicionarTexto(const TBytes& ATexto);
    virtual void DepoisDeDecodificarTags(TBytes& ABinaryString);
    virtual bool TraduzirTag(const std::string& ATag, TBytes& TagTraduzida);
    virtual bool TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco,
                                  TBytes& BlocoTraduzido);
    virtual TBytes ComandoCodBarras(const std::string& ATag, const TBytes& ACodigo);
    virtual TBytes ComandoQrCode(const TBytes& ACodigo);
    virtual TBytes ComandoEspacoEntreLinhas(uint8_t Espacos);
    virtual TBytes ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo);
    virtual TBytes ComandoGaveta(int NumGaveta = 1);
    virtual TBytes ComandoInicializa();
    virtual TBytes ComandoPuloLinhas(int NLinhas);
    virtual TBytes ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar);
    virtual TBytes ComandoConfiguraModoPagina();
    virtual TBytes ComandoPosicionaModoPagina(TPosPoint APoint);
    virtual TBytes ComandoCarregaCheque(bool LerCMC7 = true, uint8_t SegundosEspera = 5);
    virtual TBytes ComandoEjetarCheque();
    virtual void Configurar();
    // Adds flags to AStatus; never removes any.
    virtual void LerStatus(TPosPrinterStatus& AStatus);
    // "name=value" lines separated by CR LF.
    virtual std::string LerInfo();
    virtual TBytes ComandoLerCMC7(uint8_t SegundosEspera = 0);
    virtual std::string LeituraCheque();
    virtual TBytes ComandoImprimirImagemRasterStr(const TBytes& RasterStr, int AWidth, int AHeight);
    virtual TBytes ComandoLogo();
    virtual TBytes ComandoGravarLogoRasterStr(const TBytes& RasterStr, int AWidth, int AHeight);
    virtual TBytes ComandoApagarLogo();

    // Loads a picture file and prints it; a blank name prints an empty raster. Raises
    // EPosPrinterException "Arquivo: %s não encontrado" or the picture errors (EPosImage).
    TBytes ComandoImprimirImagemArquivo(const std::string& ArquivoBMP);
    // A monochrome BMP held in memory; picture errors raise EPosImage.
    TBytes ComandoImprimirImagemStream(const TBytes& ABMPStream);

private:
    IPosPrinterOwner& FPosPrinter;
};

}  // namespace ruvelo
