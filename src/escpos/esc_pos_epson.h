// The Epson ESC/POS dialect: fixed control sequences, character attributes through ESC !, code
// pages, cash drawer, page mode, real-time status and printer information, the cheque station.
// Barcodes, QR codes, pictures and logos are built by escpos/epson_graphics.h.
#pragma once

#include "posprinter/pos_printer_class.h"

namespace ruvelo {

class TEscPosEpson : public TPosPrinterClass {
public:
    explicit TEscPosEpson(IPosPrinterOwner& owner);

    TBytes ComandoCodBarras(const std::string& ATag, const TBytes& ACodigo) override;
    TBytes ComandoQrCode(const TBytes& ACodigo) override;
    TBytes ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) override;
    TBytes ComandoGaveta(int NumGaveta = 1) override;
    TBytes ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) override;
    TBytes ComandoConfiguraModoPagina() override;
    TBytes ComandoPosicionaModoPagina(TPosPoint APoint) override;
    TBytes ComandoCarregaCheque(bool LerCMC7 = true, uint8_t SegundosEspera = 5) override;
    TBytes ComandoEjetarCheque() override;
    // Never throws: a failed activation or read adds stErroLeitura; flags found before stay.
    void LerStatus(TPosPrinterStatus& AStatus) override;
    // Fabricante, Firmware, Modelo, then Serial and the capability lines when the printer
    // answers. Errors of the requests propagate, except those of the first serial request.
    std::string LerInfo() override;
    TBytes ComandoLerCMC7(uint8_t SegundosEspera = 0) override;
    std::string LeituraCheque() override;
    TBytes ComandoImprimirImagemRasterStr(const TBytes& RasterStr, int AWidth,
                                          int AHeight) override;
    TBytes ComandoLogo() override;
    TBytes ComandoGravarLogoRasterStr(const TBytes& RasterStr, int AWidth, int AHeight) override;
    TBytes ComandoApagarLogo() override;
    std::size_t CommandLength(std::string_view s, std::size_t pos,
                              TPosFonteStatus& font) const override;
    // Only the control bytes (below 0x20 and DEL) start a command.
    std::size_t TextLength(std::string_view s, std::size_t pos) const override;
    // Raises EPosPrinterException "KeyCode1 deve estar entre 32 a 126" (or KeyCode2).
    virtual void ValidaKeyCodes();

    TBytes ComandoEsperaCheque(uint8_t SegundosEspera);
};

}  // namespace ruvelo
