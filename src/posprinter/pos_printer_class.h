// The command-set interface: every control byte the engine sends comes from one TPosPrinterClass
// object (or a dialect derived from it). The base class is itself the plain-text dialect: it
// emits only line feeds and form feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
    // A part of the document that could not print as written (a code too long for its symbol, a
    // picture cut short): one line for whoever watches the printing. Must not throw.
    virtual void Warn(const std::string& message) { (void)message; }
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
    virtual void AoAdicionarTexto(std::string_view ATexto);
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

    // For laying text out in columns: the length of the printer command that starts at `pos`
    // (0 when the byte there prints as a character), applying to `font` what the command does to
    // the character width (ftCondensado for the narrow font, ftExpandido for double width). A
    // command cut short by the end of `s` counts up to the end. The base dialect sends no
    // commands but control bytes, each one byte long.
    virtual std::size_t CommandLength(std::string_view s, std::size_t pos,
                                      TPosFonteStatus& font) const;
    // How many bytes from `pos` on print as characters: CommandLength is 0 for each of them and
    // not for the byte after them (or they reach the end). A dialect that knows which bytes can
    // start a command answers without asking CommandLength byte by byte.
    virtual std::size_t TextLength(std::string_view s, std::size_t pos) const;

    // Loads a picture file and prints it; a blank name prints an empty raster. Raises
    // EPosPrinterException "Arquivo: %s não encontrado" or the picture errors (EPosImage).
    // A one-bit BMP cut short prints blank rows where data is missing and warns the owner.
    TBytes ComandoImprimirImagemArquivo(const std::string& ArquivoBMP);
    // A monochrome BMP held in memory; picture errors raise EPosImage, a BMP cut short prints as
    // above.
    TBytes ComandoImprimirImagemStream(const TBytes& ABMPStream);

private:
    void AvisarImagemTruncada(int faltando, int altura) const;

    IPosPrinterOwner& FPosPrinter;
};

}  // namespace ruvelo
