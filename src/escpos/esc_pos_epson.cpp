// The Epson ESC/POS dialect.
#include "escpos/esc_pos_epson.h"

#include <algorithm>
#include <string_view>

#include "escpos/epson_graphics.h"
#include "posprinter/text_routines.h"

namespace ruvelo {
namespace {

using enum TPosTipoStatus;

// Bit 0 is the least significant; e.g. BitSet(0x24, 5) is true and BitSet(0x24, 3) is false.
bool BitSet(unsigned char b, int bit) { return ((b >> bit) & 1) != 0; }

// Copies the component's logo settings into the plain struct that the epson_graphics functions
// take, so those functions read the values current at call time.
TEpsonLogoSettings LogoSettings(const TPosConfigLogo& logo) {
    TEpsonLogoSettings s;
    s.KeyCode1 = logo.KeyCode1();
    s.KeyCode2 = logo.KeyCode2();
    s.FatorX = logo.FatorX();
    s.FatorY = logo.FatorY();
    return s;
}

// Strips blanks and control bytes at both ends.
std::string TrimControls(std::string_view s) {
    // Any byte at or below 32 counts as blank; e.g. "\x02 _ABC\r\n" becomes "_ABC".
    size_t first = 0;
    while (first < s.size() && static_cast<unsigned char>(s[first]) <= 32) ++first;
    size_t last = s.size();
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
    return std::string(s.substr(first, last - first));
}

// The information answers start with a "_" header byte.
std::string InfoValue(const TBytes& answer) {
    std::string value = TrimControls(answer);
    // The header is removed only after trimming, so "  _ABC\r\n" gives "ABC".
    if (!value.empty() && value.front() == '_') value.erase(0, 1);
    return value;
}

// Each value is added as a "name=value" line ending in CRLF, in call order.
void AddLine(std::string& text, const char* name, const std::string& value) {
    text += name;
    text += '=';
    text += value;
    text += "\r\n";
}

}  // namespace

// Commands containing a zero byte are built with an explicit length, because a plain C string
// would stop at the zero. There are no italic commands, and the italic and MSI tags are listed as
// unsupported.
TEscPosEpson::TEscPosEpson(IPosPrinterOwner& owner) : TPosPrinterClass(owner) {
    ModeloStr = "EscPosEpson";
    Cmd.Beep = TBytes("\x1B\x28\x41\x05\x00\x61\x64\x01\x32\x32", 10);
    Cmd.AlinhamentoCentro = "\x1B\x61\x01";
    Cmd.AlinhamentoDireita = "\x1B\x61\x02";
    Cmd.AlinhamentoEsquerda = TBytes("\x1B\x61\x00", 3);
    Cmd.CorteParcial = "\x1D\x56\x01";
    Cmd.DesligaAlturaDupla = TBytes("\x1D\x21\x00", 3);
    Cmd.DesligaFonteInvertida = TBytes("\x1D\x42\x00", 3);
    Cmd.DesligaModoPagina = "\x1B\x53";
    Cmd.EspacoEntreLinhasPadrao = "\x1B\x32";
    Cmd.ImprimePagina = "\x1B\x0C";
    Cmd.LigaAlturaDupla = "\x1D\x21\x01";
    Cmd.LigaFonteInvertida = "\x1D\x42\x01";
    Cmd.FonteNormal = TBytes("\x1B\x21\x00", 3);
    Cmd.LigaCondensado = "\x0F";
    Cmd.CorteTotal = TBytes("\x1D\x56\x00", 3);
    Cmd.PrefixoEspacoEntreLinhas = "\x1B\x33";
    Cmd.LigaExpandido = "\x1D\x21\x10";
    Cmd.DesligaCondensado = "\x12";
    Cmd.DesligaExpandido = TBytes("\x1D\x21\x00", 3);
    Cmd.DesligaItalico.clear();
    Cmd.DesligaNegrito = TBytes("\x1B\x45\x00", 3);
    Cmd.DesligaSublinhado = TBytes("\x1B\x2D\x00", 3);
    Cmd.FonteTipoA = TBytes("\x1B\x4D\x00", 3);
    Cmd.FonteTipoB = "\x1B\x4D\x01";
    Cmd.LigaItalico.clear();
    Cmd.LigaModoPagina = "\x1B\x4C";
    Cmd.LigaNegrito = "\x1B\x45\x01";
    Cmd.LigaSublinhado = "\x1B\x2D\x01";
    Cmd.PuloDeLinha = "\x0A";
    Cmd.PuloDePagina = "\x0C";
    Cmd.Zera = "\x1B\x40";
    TagsNaoSuportadas.push_back("<msi>");
    TagsNaoSuportadas.push_back("<i>");
    TagsNaoSuportadas.push_back("</i>");
}

// A refused barcode returns empty bytes, and the reason goes to the component as a warning, so the
// rest of the document still prints.
TBytes TEscPosEpson::ComandoCodBarras(const std::string& ATag, const TBytes& ACodigo) {
    const TPosConfigBarras& cfg = PosPrinter().ConfigBarras();
    std::string recusa;
    TBytes out = ComandoCodBarrasEscPosEpson(ATag, ACodigo, cfg.MostrarCodigo(), cfg.Altura(),
                                             cfg.LarguraLinha(), &recusa);
    if (!recusa.empty()) PosPrinter().Warn(recusa + ": não impresso");
    return out;
}

// Works like ComandoCodBarras: an oversized QR code is left out with a warning and not raised as
// an error.
TBytes TEscPosEpson::ComandoQrCode(const TBytes& ACodigo) {
    const TPosConfigQRCode& cfg = PosPrinter().ConfigQRCode();
    std::string recusa;
    TBytes out = EpsonQrCode(ACodigo, cfg.Tipo(), cfg.LarguraModulo(), cfg.ErrorLevel(), &recusa);
    if (!recusa.empty()) PosPrinter().Warn(recusa + ": não impresso");
    return out;
}

// Translates the code page into an ESC t table number; pcNone and pcUTF8 have no table and give no
// bytes, which leaves the printer's page unchanged.
TBytes TEscPosEpson::ComandoPaginaCodigo(TPosPaginaCodigo APagCodigo) {
    int n = -1;
    switch (APagCodigo) {
        case TPosPaginaCodigo::pc437:
            n = 0;
            break;
        case TPosPaginaCodigo::pc850:
            n = 2;
            break;
        case TPosPaginaCodigo::pc852:
            n = 18;
            break;
        case TPosPaginaCodigo::pc860:
            n = 3;
            break;
        case TPosPaginaCodigo::pc1252:
            n = 16;
            break;
        case TPosPaginaCodigo::pcNone:
        case TPosPaginaCodigo::pcUTF8:
            break;
    }
    if (n < 0) return {};
    // The two-byte prefix is given an explicit length, then n is appended as one byte, e.g. pc850
    // gives 1B 74 02.
    return TBytes("\x1B\x74", 2) + static_cast<char>(n);
}

// Drawer 1 and any lower number select 0, any higher number selects 1; both pulse times from the
// config are sent as one byte each.
TBytes TEscPosEpson::ComandoGaveta(int NumGaveta) {
    const TPosConfigGaveta& cfg = PosPrinter().ConfigGaveta();
    TBytes out("\x1B\x70", 2);
    out += static_cast<char>(NumGaveta > 1 ? 1 : 0);
    out += static_cast<char>(cfg.TempoON());
    out += static_cast<char>(cfg.TempoOFF());
    return out;
}

// Applies the requested change to a copy of the current font state and builds the command from the
// whole resulting state, not from the single change.
TBytes TEscPosEpson::ComandoFonte(TPosTipoFonte TipoFonte, bool Ligar) {
    using enum TPosTipoFonte;
    // The component updates its own state after the tag; here only a local copy changes.
    TPosFonteStatus state = PosPrinter().FonteStatus();
    if (Ligar) {
        state.Incluir(TipoFonte);
    } else {
        state.Excluir(TipoFonte);
    }
    // Condensed print is font B on these printers: ESC M and bit 0 of ESC ! set the same font, so
    // each must keep what the other asked for.
    const bool fonteB = state.Contem(ftCondensado) || state.Contem(ftFonteB);
    if (TipoFonte == ftFonteB) return fonteB ? Cmd.FonteTipoB : Cmd.FonteTipoA;
    if (TipoFonte != ftCondensado && TipoFonte != ftExpandido && TipoFonte != ftNegrito &&
        TipoFonte != ftSublinhado && TipoFonte != ftAlturaDupla) {
        // Types outside ESC ! (such as inverted or italic on their own) use the base class
        // commands.
        return TPosPrinterClass::ComandoFonte(TipoFonte, Ligar);
    }
    // The ESC ! byte is rebuilt from every flag; e.g. bold plus double height gives 0x08 | 0x10 =
    // 0x18.
    unsigned n = 0;
    if (fonteB) n |= 0x01;
    if (state.Contem(ftNegrito)) n |= 0x08;
    if (state.Contem(ftAlturaDupla)) n |= 0x10;
    if (state.Contem(ftExpandido)) n |= 0x20;
    if (state.Contem(ftSublinhado)) n |= 0x80;
    TBytes out("\x1B\x21", 2);
    out += static_cast<char>(n);
    // ESC ! does not cover these two, and a printer may reset them with it.
    if (state.Contem(ftInvertido)) out += Cmd.LigaFonteInvertida;
    if (state.Contem(ftItalico)) out += Cmd.LigaItalico;
    return out;
}

// Counts the bytes from `pos` up to the first control byte (below 0x20, or DEL); bytes from 0x80
// up count as text. Gives 0 when `pos` is already at a control byte.
std::size_t TEscPosEpson::TextLength(std::string_view s, std::size_t pos) const {
    std::size_t fim = pos;
    while (fim < s.size()) {
        const auto b = static_cast<unsigned char>(s[fim]);
        if (b < 0x20 || b == 0x7F) break;
        ++fim;
    }
    return fim - pos;
}

// Returns the length of the command at `pos`, or 0 when `pos` starts text, and updates `font` with
// the condensed and expanded states that the command sets. Results go through fit, so they never
// run past the end of `s`.
std::size_t TEscPosEpson::CommandLength(std::string_view s, std::size_t pos,
                                        TPosFonteStatus& font) const {
    using enum TPosTipoFonte;
    const std::size_t rest = s.size() - pos;
    // Reading 0 past the end keeps the length arithmetic defined on a truncated command.
    const auto at = [&](std::size_t k) -> std::size_t {
        return k < rest ? static_cast<unsigned char>(s[pos + k]) : 0u;
    };
    const auto fit = [rest](std::size_t n) { return std::min(n, rest); };
    const auto set = [&font](TPosTipoFonte f, bool on) {
        if (on) {
            font.Incluir(f);
        } else {
            font.Excluir(f);
        }
    };
    const std::size_t b = at(0);
    if (b >= 0x20 && b != 0x7F) return 0;
    // A prefix byte that is the last byte of the input takes up that one remaining byte.
    if (rest < 2 && (b == 0x1B || b == 0x1D || b == 0x1C || b == 0x10)) return rest;
    const std::size_t c = at(1);
    switch (b) {
        case 0x1B:  // ESC
            switch (c) {
                case '!':
                    if (rest >= 3) {
                        set(ftCondensado, (at(2) & 0x01) != 0);
                        set(ftExpandido, (at(2) & 0x20) != 0);
                    }
                    return fit(3);
                case 'M':
                    if (rest >= 3) set(ftCondensado, (at(2) & 0x01) != 0);
                    return fit(3);
                case '@':
                    set(ftCondensado, false);
                    set(ftExpandido, false);
                    return 2;
                case 'p':
                    return fit(5);
                case 'W':
                    return fit(10);
                case '$':
                case '\\':
                    return fit(4);
                case '*':  // bit image: n columns of 1 or 3 bytes
                    // E.g. ESC * 33 with nL 10 and nH 0 gives 5 + 10 * 3 = 35 bytes; modes below
                    // 32 have one byte per column.
                    return fit(5 + (at(3) + 256 * at(4)) * (at(2) >= 32 ? 3 : 1));
                case '(':
                    // The two bytes after "(" hold a little-endian body length, e.g. the Beep
                    // command's 05 00 gives 5 + 5 = 10 bytes.
                    return fit(5 + at(3) + 256 * at(4));
                case '2':
                case '<':
                case 0x0C:  // ESC FF
                case 'L':
                case 'S':
                    return 2;
                default:  // ESC E, ESC -, ESC a, ESC t, ESC 3, ESC T and the other one-byte forms
                    return fit(3);
            }
        case 0x1D:  // GS
            switch (c) {
                case '!':
                    // Only the width bits 0x70 count as expanded: LigaExpandido's 0x10 sets it,
                    // and LigaAlturaDupla's 0x01 does not.
                    if (rest >= 3) set(ftExpandido, (at(2) & 0x70) != 0);
                    return fit(3);
                case 'k':
                    // Function A data ends at a NUL, which is included in the length; with no NUL
                    // left, the rest of the input is taken.
                    if (at(2) <= 6) {  // function A: data up to a NUL
                        const std::size_t nul = s.find('\0', pos + 3);
                        return nul == std::string_view::npos ? rest : nul - pos + 1;
                    }
                    // Function B is GS k m n followed by n data bytes, so its length is 4 + n.
                    return fit(4 + at(3));
                case '(':
                    return fit(5 + at(3) + 256 * at(4));
                case '8':
                    // GS 8 has a four-byte little-endian length after the function byte, so it can
                    // cover bodies longer than 65535 bytes.
                    return fit(7 + at(3) + (at(4) << 8) + (at(5) << 16) + (at(6) << 24));
                case 'V':
                    // GS V with m at 65 or above carries an extra feed byte.
                    return fit(at(2) >= 65 ? 4 : 3);
                case '$':
                case '\\':
                case 'L':
                case 'W':
                    return fit(4);
                default:  // GS B, GS w, GS h, GS H, GS I and the other one-byte forms
                    return fit(3);
            }
        case 0x1C:  // FS
            // FS p is counted as four bytes; any other FS command is counted as two.
            return fit(c == 'p' ? 4 : 2);
        case 0x10:  // DLE EOT n, DLE ENQ n
            return fit(3);
        default:  // LF, CR, FF, SI, DC2 and other single control bytes
            return 1;
    }
}

// Sends the direction, then the line spacing, then the page area as four IntToLEStr values.
// Direction values outside the four listed ones are sent as their raw number.
TBytes TEscPosEpson::ComandoConfiguraModoPagina() {
    const TPosConfigModoPagina& cfg = PosPrinter().ConfigModoPagina();
    uint8_t d = 0;
    switch (cfg.Direcao()) {
        case TPosDirecao::dirEsquerdaParaDireita:
            d = 0;
            break;
        case TPosDirecao::dirTopoParaBaixo:
            d = 3;
            break;
        case TPosDirecao::dirDireitaParaEsquerda:
            d = 2;
            break;
        case TPosDirecao::dirBaixoParaTopo:
            d = 1;
            break;
        default:
            d = static_cast<uint8_t>(cfg.Direcao());
            break;
    }
    TBytes out("\x1B\x54", 2);
    out += static_cast<char>(d);
    out += ComandoEspacoEntreLinhas(cfg.EspacoEntreLinhas());
    out += "\x1B\x57";
    out += IntToLEStr(cfg.Esquerda()) + IntToLEStr(cfg.Topo()) + IntToLEStr(cfg.Largura()) +
           IntToLEStr(cfg.Altura());
    return out;
}

TBytes TEscPosEpson::ComandoPosicionaModoPagina(TPosPoint APoint) {
    // Sets X through ESC $ and Y through GS $, each followed by its IntToLEStr value.
    return "\x1B\x24" + IntToLEStr(APoint.X) + "\x1D\x24" + IntToLEStr(APoint.Y);
}

TBytes TEscPosEpson::ComandoEsperaCheque(uint8_t SegundosEspera) {
    TBytes out("\x1B\x3D\x01\x1B\x66\x00", 6);
    // The seconds are multiplied by 10 and only the low byte is kept, e.g. 20 gives 200.
    out += static_cast<char>((SegundosEspera * 10) & 0xFF);
    out += TBytes("\x1B\x4A\x00", 3);
    return out;
}

TBytes TEscPosEpson::ComandoCarregaCheque(bool LerCMC7, uint8_t SegundosEspera) {
    // When CMC7 reading is requested, the wait comes from ComandoLerCMC7(0), so SegundosEspera
    // does not affect it.
    TBytes out = LerCMC7 ? ComandoLerCMC7(0) : ComandoEsperaCheque(SegundosEspera);
    out += TBytes("\x1D\x28\x47\x02\x00\x30\x04", 7);
    out += TBytes("\x1D\x28\x47\x02\x00\x54\x01", 7);
    return out;
}

TBytes TEscPosEpson::ComandoEjetarCheque() {
    return "\x10\x05\x03\x18" + Cmd.DesligaModoPagina + "\x1C\x61\x32" + Cmd.PuloDePagina;
}

TBytes TEscPosEpson::ComandoLerCMC7(uint8_t SegundosEspera) {
    return ComandoEsperaCheque(SegundosEspera) +
           TBytes("\x1C\x28\x66\x08\x00\x00\xFF\x01\x01\x02\x01\x03\x00", 13) +
           TBytes("\x1C\x61\x30\x01", 4);
}

// Adds flags to AStatus and never clears it. Each query reads one byte with a 300 ms timeout, and
// a query with no answer leaves its flags out. Any exception adds stErroLeitura and keeps the
// flags already set.
void TEscPosEpson::LerStatus(TPosPrinterStatus& AStatus) {
    try {
        IPosPrinterOwner& owner = PosPrinter();
        // The component is activated before the first TxRx.
        owner.SetAtivo(true);

        auto ask = [&owner](const TBytes& cmd, int& b) {
            const TBytes answer = owner.TxRx(cmd, 1, 300, false);
            if (answer.empty()) return false;
            b = static_cast<unsigned char>(answer[0]);
            return true;
        };
        int b = 0;
        if (ask("\x10\x04\x01", b)) {
            // The drawer bit is inverted: a clear bit 2 means the drawer is open.
            if (!BitSet(b, 2)) AStatus.Incluir(stGavetaAberta);
            if (BitSet(b, 3)) AStatus.Incluir(stOffLine);
            if (BitSet(b, 5)) AStatus.Incluir(stErro);
            if (BitSet(b, 6)) AStatus.Incluir(stImprimindo);
        }
        if (ask("\x10\x04\x02", b)) {
            if (BitSet(b, 2)) AStatus.Incluir(stTampaAberta);
            if (BitSet(b, 3)) AStatus.Incluir(stImprimindo);
            if (BitSet(b, 5)) AStatus.Incluir(stSemPapel);
            if (BitSet(b, 6)) AStatus.Incluir(stErro);
        }
        if (ask("\x10\x04\x04", b)) {
            // Both bits must be set, e.g. 0x0C gives stPoucoPapel while 0x04 alone does not.
            if (BitSet(b, 2) && BitSet(b, 3)) AStatus.Incluir(stPoucoPapel);
            if (BitSet(b, 5) && BitSet(b, 6)) AStatus.Incluir(stSemPapel);
        }
        // Slip and MICR status is asked for only when InfoCheque() is 1.
        if (owner.InfoCheque() == 1) {
            if (ask("\x10\x04\x05", b)) {
                if (!BitSet(b, 2)) AStatus.Incluir(stSlip);
                if (BitSet(b, 3)) AStatus.Incluir(stAguardandoSlip);
                if (!BitSet(b, 5)) AStatus.Incluir(stTOF);
                if (!BitSet(b, 6)) AStatus.Incluir(stBOF);
            }
            if (ask("\x10\x04\x08\x01", b)) {
                if (!BitSet(b, 2)) AStatus.Incluir(stMICR);
                if (BitSet(b, 3)) AStatus.Incluir(stAguardandoSlip);
                if (!BitSet(b, 5)) AStatus.Incluir(stTOF);
                if (!BitSet(b, 6)) AStatus.Incluir(stBOF);
            }
        }
    } catch (...) {
        AStatus.Incluir(stErroLeitura);
    }
}

// The first three queries wait for a terminated answer for up to 500 ms, and InfoValue strips the
// header from each answer.
std::string TEscPosEpson::LerInfo() {
    IPosPrinterOwner& owner = PosPrinter();
    std::string text;
    AddLine(text, "Fabricante", InfoValue(owner.TxRx("\x1D\x49\x42", 0, 500, true)));
    AddLine(text, "Firmware", InfoValue(owner.TxRx("\x1D\x49\x41", 0, 500, true)));
    AddLine(text, "Modelo", InfoValue(owner.TxRx("\x1D\x49\x43", 0, 500, true)));

    TBytes serial;
    try {
        serial = owner.TxRx("\x1D\x49\x44", 0, 500, true);
    } catch (...) {
        // A failed terminated read, or an empty one, is retried next without waiting for a
        // terminator; the Serial line is added only when some answer arrives.
        serial.clear();  // some models answer this one without a terminator
    }
    if (serial.empty()) serial = owner.TxRx("\x1D\x49\x44", 0, 500, false);
    if (!serial.empty()) AddLine(text, "Serial", InfoValue(serial));

    // A single type byte: bit 1 sets the guillotine line, bit 3 sets both the Cheque and MICR
    // lines, and bit 6 sets the authentication line.
    const TBytes tipo = owner.TxRx("\x1D\x49\x32", 1, 500, false);
    if (!tipo.empty()) {
        const auto b = static_cast<unsigned char>(tipo[0]);
        AddLine(text, "Guilhotina", BitSet(b, 1) ? "1" : "0");
        AddLine(text, "Cheque", BitSet(b, 3) ? "1" : "0");
        AddLine(text, " MICR", BitSet(b, 3) ? "1" : "0");
        AddLine(text, "Autenticacao", BitSet(b, 6) ? "1" : "0");
    }
    return text;
}

// The header length depends on how the answer starts: "_" is 2 bytes, "7*" is 3, and "=" means the
// whole answer is data. For headers longer than 1, its last byte with bit 5 set gives an empty
// result. Spaces are then removed and only the part from the first "=" is kept, e.g. "_\x01 12 =
// 34\r" gives "=34".
std::string TEscPosEpson::LeituraCheque() {
    const TBytes r = PosPrinter().TxRx("\x1C\x62", 0, 2000, true);
    size_t h = 0;
    if (r.starts_with("_")) {
        h = 2;
    } else if (r.starts_with("7*")) {
        h = 3;
    } else if (r.starts_with("=")) {
        h = 1;
    }
    std::string result;
    if (h > 0 && r.size() >= h) {
        if (h == 1) {
            result = TrimControls(r);
        } else if (!BitSet(static_cast<unsigned char>(r[h - 1]), 5)) {
            result = TrimControls(std::string_view(r).substr(h));
        }
    }
    if (result.empty()) return result;
    std::string compact;
    for (char c : result) {
        if (c != ' ') compact += c;
    }
    const auto eq = compact.find('=');
    return eq == std::string::npos ? compact : compact.substr(eq);
}

// Both line-spacing commands are built here from the component, because the free function cannot
// reach it.
TBytes TEscPosEpson::ComandoImprimirImagemRasterStr(const TBytes& RasterStr, int AWidth,
                                                    int AHeight) {
    return EpsonImprimirImagemRasterStr(
        RasterStr, AWidth, AHeight, LogoSettings(PosPrinter().ConfigLogo()),
        ComandoEspacoEntreLinhas(16), ComandoEspacoEntreLinhas(PosPrinter().EspacoEntreLinhas()));
}

TBytes TEscPosEpson::ComandoLogo() {
    // With KeyCode2 non-zero the key codes are range-checked before any bytes are built. With
    // KeyCode2 zero the legacy form is used, and no range check is made.
    if (PosPrinter().ConfigLogo().KeyCode2() != 0) ValidaKeyCodes();
    return EpsonComandoLogo(LogoSettings(PosPrinter().ConfigLogo()));
}

TBytes TEscPosEpson::ComandoGravarLogoRasterStr(const TBytes& RasterStr, int AWidth, int AHeight) {
    if (PosPrinter().ConfigLogo().KeyCode2() != 0) ValidaKeyCodes();
    return EpsonGravarLogoRasterStr(RasterStr, AWidth, AHeight,
                                    LogoSettings(PosPrinter().ConfigLogo()));
}

TBytes TEscPosEpson::ComandoApagarLogo() {
    if (PosPrinter().ConfigLogo().KeyCode2() != 0) ValidaKeyCodes();
    return EpsonApagarLogo(LogoSettings(PosPrinter().ConfigLogo()));
}

// Checks the key codes in the component's current logo settings and raises EPosPrinterException
// when either is outside 32..126.
void TEscPosEpson::ValidaKeyCodes() {
    ruvelo::ValidaKeyCodes(LogoSettings(PosPrinter().ConfigLogo()));
}

}  // namespace ruvelo
