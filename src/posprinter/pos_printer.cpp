// The POS printer component: activation, the print pipeline, status and information reads, the
// tag translators and the diagnostic log.
#include "posprinter/pos_printer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "core/base64.h"
#include "core/clock.h"
#include "device/device_platform.h"
#include "escpos/esc_pos_epson.h"
#include "escpos/pos_image.h"
#include "posprinter/text_routines.h"

namespace ruvelo {
namespace {

using enum TPosTipoFonte;

// The 80-dash rule that frames the activation and deactivation entries in the diagnostic log.
const std::string kLinha80(80, '-');

// Calendar fields of the current time, filled by Agora and formatted by the two timestamp helpers
// below.
struct TTempo {
    int dia, mes, ano, hora, minuto, segundo, milis;
};

// The clock is built on the first call only, as a function-local static, and kept for the process.
// Flooring to whole days gives the date; the rest of the day gives hours, minutes, seconds and the
// sub-second count.
TTempo Agora() {
    static const std::unique_ptr<IClock> clock = NewSystemClock();
    const TDateTime now = clock->Now();
    const auto dias = std::chrono::floor<std::chrono::days>(now);
    const std::chrono::year_month_day ymd{dias};
    const std::chrono::hh_mm_ss hms{now - dias};
    return {static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(ymd.year()),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count()),
            static_cast<int>(hms.subseconds().count())};
}

// "dd/mm/yy hh:nn:ss:zzz"
std::string TempoAtivacao() {
    // The modulo keeps only the last two digits of the year. Every field is zero-padded to its
    // width, and the buffer has room to spare for these widths.
    const TTempo t = Agora();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d:%02d:%03d", t.dia, t.mes, t.ano % 100,
                  t.hora, t.minuto, t.segundo, t.milis);
    return buf;
}

// "dd/mm hh:nn:ss:zzz"
std::string TempoLog() {
    const TTempo t = Agora();
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d/%02d %02d:%02d:%02d:%03d", t.dia, t.mes, t.hora, t.minuto,
                  t.segundo, t.milis);
    return buf;
}

// Bytes 0 to 32 count as blanks at both ends. The unsigned cast keeps bytes of 128 and above, such
// as parts of UTF-8 sequences, from being taken as blanks. An all-blank input gives an empty
// string.
std::string Trim(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && static_cast<unsigned char>(s[first]) <= 32) ++first;
    std::size_t last = s.size();
    while (last > first && static_cast<unsigned char>(s[last - 1]) <= 32) --last;
    return std::string(s.substr(first, last - first));
}

// Only ASCII A to Z are lowered; every other byte is kept as it is.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// A decimal 32-bit integer with an optional sign, blanks around it allowed.
std::optional<int32_t> TryInt(const std::string& text) {
    // Traces: " +12 " gives 12, "-2147483648" gives INT32_MIN, "2147483648" and "12a" give
    // nothing, and so do "", "-" and blanks alone.
    const std::string s = Trim(text);
    std::size_t i = 0;
    bool negativo = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
        // The bound is the magnitude of INT32_MIN. Stopping as soon as it is passed keeps long
        // digit runs from overflowing int64. The positive side is checked after the sign is
        // applied.
        if (v > 2147483648LL) return std::nullopt;
    }
    if (negativo) v = -v;
    if (v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

// Any text TryInt refuses, such as "", "1,5" or "3000000000", gives the default.
int32_t IntDef(const std::string& text, int32_t padrao) { return TryInt(text).value_or(padrao); }

// A non-zero number or "true" is true, zero or "false" is false (any letter case).
bool BoolDef(const std::string& text, bool padrao) {
    // Examples: " TRUE " gives true, "-5" gives true, "0" gives false, and "sim" or "" give
    // padrao.
    const std::string s = Lower(Trim(text));
    if (s == "true") return true;
    if (s == "false") return false;
    const std::optional<int32_t> v = TryInt(s);
    return v ? *v != 0 : padrao;
}

TBytes ReplaceAll(const TBytes& s, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position without advancing, so it returns the input.
    // When the pattern is absent, the input is also returned unchanged without building a new
    // string.
    if (from.empty() || s.find(from) == TBytes::npos) return s;
    TBytes out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = s.find(from, pos);
        if (hit == TBytes::npos) break;
        out.append(s, pos, hit - pos);
        out.append(to);
        // The search resumes after the match in the source, so text taken from `to` is never
        // searched again. Replacing "\r" with "\r\n" therefore cannot loop or double up.
        pos = hit + from.size();
    }
    out.append(s, pos, TBytes::npos);
    return out;
}

}  // namespace

// Which engine tag a tag string is. All barcode tags share CodBarras; the tag string itself
// travels on to AjustarCodBarras and the dialect to tell them apart.
enum class TTagId {
    LigaExpandido,
    DesligaExpandido,
    LigaAlturaDupla,
    DesligaAlturaDupla,
    LigaNegrito,
    DesligaNegrito,
    LigaSublinhado,
    DesligaSublinhado,
    LigaCondensado,
    DesligaCondensado,
    LigaItalico,
    DesligaItalico,
    FonteNormal,
    FonteA,
    FonteB,
    LigaInvertido,
    DesligaInvertido,
    AlinhaEsquerda,
    AlinhaCentro,
    AlinhaDireita,
    LinhaSimples,
    LinhaDupla,
    PularLinhas,
    Logo,
    Corte,
    CorteParcial,
    CorteTotal,
    AbreGaveta,
    Beep,
    Zera,
    Lf,
    Cr,
    Reset,
    ModoPagina,
    FimModoPagina,
    ImprimirPagina,
    ConfigurarPagina,
    Ff,
    // blocks
    BlocoEsquerda,
    BlocoDireita,
    BlocoCentro,
    BlocoGaveta,
    QrCode,
    QrTipo,
    QrLargura,
    QrError,
    BarraMostrar,
    BarraLargura,
    BarraAltura,
    Bmp,
    MpDirecao,
    MpEsquerda,
    MpTopo,
    MpLargura,
    MpAltura,
    MpEspaco,
    MpPos,
    LogoImprimir,
    LogoKc1,
    LogoKc2,
    LogoFatorX,
    LogoFatorY,
    CodBarras,
    Nenhuma,  // not a tag of the engine
};

namespace {

TTagId AcharTagId(std::string_view tag) {
    // Built once on the first call as a function-local static; each later lookup is a single Find.
    static const TPosTagTable<TTagId> ids = [] {
        TPosTagTable<TTagId> t;
        for (const auto& [nome, id] : std::initializer_list<std::pair<std::string_view, TTagId>>{
                 {"<e>", TTagId::LigaExpandido},
                 {"</e>", TTagId::DesligaExpandido},
                 {"<a>", TTagId::LigaAlturaDupla},
                 {"</a>", TTagId::DesligaAlturaDupla},
                 {"<n>", TTagId::LigaNegrito},
                 {"</n>", TTagId::DesligaNegrito},
                 {"<s>", TTagId::LigaSublinhado},
                 {"</s>", TTagId::DesligaSublinhado},
                 {"<c>", TTagId::LigaCondensado},
                 {"</c>", TTagId::DesligaCondensado},
                 {"<i>", TTagId::LigaItalico},
                 {"</i>", TTagId::DesligaItalico},
                 {"</fn>", TTagId::FonteNormal},
                 {"</fa>", TTagId::FonteA},
                 {"</fb>", TTagId::FonteB},
                 {"<in>", TTagId::LigaInvertido},
                 {"</in>", TTagId::DesligaInvertido},
                 {"</ae>", TTagId::AlinhaEsquerda},
                 {"</ce>", TTagId::AlinhaCentro},
                 {"</ad>", TTagId::AlinhaDireita},
                 {"</linha_simples>", TTagId::LinhaSimples},
                 {"</linha_dupla>", TTagId::LinhaDupla},
                 {"</pular_linhas>", TTagId::PularLinhas},
                 {"</logo>", TTagId::Logo},
                 {"</corte>", TTagId::Corte},
                 {"</corte_parcial>", TTagId::CorteParcial},
                 {"</corte_total>", TTagId::CorteTotal},
                 {"</abre_gaveta>", TTagId::AbreGaveta},
                 {"</beep>", TTagId::Beep},
                 {"</zera>", TTagId::Zera},
                 {"</lf>", TTagId::Lf},
                 {"</cr>", TTagId::Cr},
                 {"</reset>", TTagId::Reset},
                 {"<mp>", TTagId::ModoPagina},
                 {"</mp>", TTagId::FimModoPagina},
                 {"</mp_imprimir>", TTagId::ImprimirPagina},
                 {"</mp_configurar>", TTagId::ConfigurarPagina},
                 {"</ff>", TTagId::Ff},
                 {"<ae>", TTagId::BlocoEsquerda},
                 {"<ad>", TTagId::BlocoDireita},
                 {"<ce>", TTagId::BlocoCentro},
                 {"<abre_gaveta>", TTagId::BlocoGaveta},
                 {"<qrcode>", TTagId::QrCode},
                 {"<qrcode_tipo>", TTagId::QrTipo},
                 {"<qrcode_largura>", TTagId::QrLargura},
                 {"<qrcode_error>", TTagId::QrError},
                 {"<barra_mostrar>", TTagId::BarraMostrar},
                 {"<barra_largura>", TTagId::BarraLargura},
                 {"<barra_altura>", TTagId::BarraAltura},
                 {"<bmp>", TTagId::Bmp},
                 {"<mp_direcao>", TTagId::MpDirecao},
                 {"<mp_esquerda>", TTagId::MpEsquerda},
                 {"<mp_topo>", TTagId::MpTopo},
                 {"<mp_largura>", TTagId::MpLargura},
                 {"<mp_altura>", TTagId::MpAltura},
                 {"<mp_espaco>", TTagId::MpEspaco},
                 {"<mp_pos>", TTagId::MpPos},
                 {"<logo_imprimir>", TTagId::LogoImprimir},
                 {"<logo_kc1>", TTagId::LogoKc1},
                 {"<logo_kc2>", TTagId::LogoKc2},
                 {"<logo_fatorx>", TTagId::LogoFatorX},
                 {"<logo_fatory>", TTagId::LogoFatorY},
                 {"<ean8>", TTagId::CodBarras},
                 {"<ean13>", TTagId::CodBarras},
                 {"<std>", TTagId::CodBarras},
                 {"<inter>", TTagId::CodBarras},
                 {"<code11>", TTagId::CodBarras},
                 {"<code39>", TTagId::CodBarras},
                 {"<code93>", TTagId::CodBarras},
                 {"<code128>", TTagId::CodBarras},
                 {"<upca>", TTagId::CodBarras},
                 {"<upce>", TTagId::CodBarras},
                 {"<codabar>", TTagId::CodBarras},
                 {"<msi>", TTagId::CodBarras},
                 {"<code128a>", TTagId::CodBarras},
                 {"<code128b>", TTagId::CodBarras},
                 {"<code128c>", TTagId::CodBarras},
             }) {
            t.Add(nome, id);
        }
        return t;
    }();
    // A tag missing from the table maps to Nenhuma, which every switch in this file sends to its
    // default branch.
    const TTagId* id = ids.Find(tag);
    return id == nullptr ? TTagId::Nenhuma : *id;
}

// Line ends of the document become the dialect's. One pass and no copy for the usual "\n".
void NormalizarQuebras(TBytes& texto, const TBytes& lf) {
    // Any dialect line end other than a lone LF goes through up to three whole-text replacements.
    if (lf != "\n") {
        if (lf != "\r\n") texto = ReplaceAll(texto, "\r\n", lf);
        if (lf != "\r") texto = ReplaceAll(texto, "\r", lf);
        texto = ReplaceAll(texto, "\n", lf);
        return;
    }
    // Fast path for LF: the text is compacted in place, starting at the first CR. The write index
    // w never passes the read index r, so memmove only moves bytes left.
    std::size_t r = texto.find('\r');
    if (r == TBytes::npos) return;
    char* p = texto.data();
    const std::size_t n = texto.size();
    std::size_t w = r;
    while (r < n) {
        p[w++] = '\n';  // p[r] is a CR
        // A CR LF pair is consumed as one line end, a lone CR as one. Trace for "a\r\nb\rc": the
        // CR at index 1 becomes LF, "b" moves to index 2, the CR at 4 becomes LF at 3, and "c"
        // moves to 4.
        r += r + 1 < n && p[r + 1] == '\n' ? 2 : 1;
        const void* cr = std::memchr(p + r, '\r', n - r);
        const std::size_t fim =
            cr == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(cr) - p);
        std::memmove(p + w, p + r, fim - r);
        w += fim - r;
        r = fim;
    }
    // In the trace, the 6 bytes shrink to 5, "a\nb\nc": each CR LF pair lost one byte, and each
    // lone CR was replaced in place.
    texto.resize(w);
}

}  // namespace

// --- line buffer ------------------------------------------------------------------------------

void TPosLinhas::Add(const std::string& linha) {
    // OnChange runs after the line is stored, so VerificarBuffer sees the new count and may print
    // the whole buffer from inside Add.
    FLinhas.push_back(linha);
    if (OnChange) OnChange();
}

// Unlike Add, clearing does not call OnChange.
void TPosLinhas::Clear() { FLinhas.clear(); }

// --- construction -----------------------------------------------------------------------------

TPosPrinter::TPosPrinter() : FDevice(std::make_unique<TPosDevice>()) { Construir(); }

// Same set-up as the default constructor, with the device built on the given platform.
TPosPrinter::TPosPrinter(const TPosDevicePlatform& platform)
    : FDevice(std::make_unique<TPosDevice>(platform)) {
    Construir();
}

TPosPrinter::~TPosPrinter() = default;

// The component starts on a generic dialect owned by FClasseInterna. FPosPrinterClass is the
// pointer every call goes through; after SetModelo it may point at an external dialect that is not
// owned here. The tag processor's hooks send single tags, blocks, block starts and plain text back
// into this object.
void TPosPrinter::Construir() {
    FClasseInterna = std::make_unique<TPosPrinterClass>(*this);
    FClasseInterna->RazaoColunaFonte = {1.0, 1.0};
    FPosPrinterClass = FClasseInterna.get();
    RegistrarTags();
    FTagProcessor.OnTraduzirTag = [this](const std::string& tag, TBytes& out) {
        TraduzirTag(tag, out);
    };
    FTagProcessor.OnTraduzirTagBloco = [this](const std::string& tag, const TBytes& content,
                                              TBytes& out) { TraduzirTagBloco(tag, content, out); };
    // The font at the moment a block opens is pushed here. Tags inside the block change
    // FFonteStatus before the block's close reaches TraduzirTagBloco, which pops this saved font
    // for the alignment.
    FTagProcessor.OnBlockStart = [this](const std::string&) {
        FFonteBlocos.push_back(FFonteStatus);
    };
    FTagProcessor.OnAdicionarTexto = [this](std::string_view texto) {
        FPosPrinterClass->AoAdicionarTexto(texto);
    };
    // Every line added can trigger an automatic print once the buffer grows past FLinhasBuffer.
    FBuffer.OnChange = [this] { VerificarBuffer(); };
}

void TPosPrinter::RegistrarTags() {
    TPosTagProcessor& p = FTagProcessor;
    // Descriptions pair with tags by position. The last argument is true for every tag that
    // TraduzirBloco handles, and false for every tag that TraduzirTagSimples handles.
    p.AdicionarTags({"<e>", "</e>", "<a>", "</a>", "<n>", "</n>", "<s>", "</s>", "<c>", "</c>",
                     "<i>", "</i>", "</fn>"},
                    {"Liga Expandido", "Desliga Expandido", "Liga Altura Dupla",
                     "Desliga Altura Dupla", "Liga Negrito", "Desliga Negrito", "Liga Sublinhado",
                     "Desliga Sublinhado", "Liga Condensado", "Desliga Condensado", "Liga Italico",
                     "Desliga Italico", "Fonte Normal"},
                    false);
    p.AdicionarTags(
        {"</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"},
        {"Liga Fonte Tipo A (normal)", "Liga Fonte Tipo B (condensada)",
         "Liga Fonte Invertida (Fundo Preto)", "Desliga Fonte Invertida",
         "Liga Alinhamento a Esquerda", "Liga Alinhamento ao Centro", "Liga Alinhamento a Direita"},
        false);
    p.AdicionarTags({"</linha_simples>", "</linha_dupla>", "</pular_linhas>"},
                    {"Imprime Linha Simples", "Imprime Linha Dupla",
                     "Pula N Linhas de acordo com propriedade do componente"},
                    false);
    p.AdicionarTags(
        {"</logo>", "</corte>", "</corte_parcial>", "</corte_total>", "</abre_gaveta>", "</beep>",
         "</zera>", "</lf>", "</cr>", "</reset>"},
        {"Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)",
         "Efetua Corte, conforme configuração de \"TipoCorte\"",
         "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)",
         "Efetua Corte Total no papel", "Aciona a abertura da Gaveta de Dinheiro",
         "Emite um Beep na Impressora (não disponivel em alguns modelos)",
         "Reseta as configurações de Fonte Alinhamento.\nAjusta Página de Código e Espaço "
         "entre Linhas",
         "Pula para a própxima linha", "Retorna para o Inicio da Linha",
         "Reseta as configurações de Fonte Alinhamento"},
        false);
    p.AdicionarTags({"<ad>", "<ae>", "<ce>"},
                    {"Texto Alinhado a Direita", "Texto Alinhado a Esquerda", "Texto Centralizado"},
                    true);
    p.AdicionarTags(
        {"<ean8>", "<ean13>", "<std>", "<inter>", "<code11>", "<code39>", "<code93>", "<code128>",
         "<upca>", "<upce>", "<codabar>", "<msi>", "<code128a>", "<code128b>", "<code128c>",
         "<qrcode>"},
        {"Cod.Barras EAN8 - 7 numeros e 1 dig.verificador",
         "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador",
         "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre",
         "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR",
         "Cod.Barras Code11 - apenas números, tamanho livre",
         "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre",
         "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre",
         "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre",
         "Cod.Barras UPCA - 11 numeros e 1 dig.verificador",
         "Cod.Barras UPCE - 11 numeros e 1 dig.verificador",
         "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre",
         "Cod.Barra MSI - Apenas números, 1 dígito verificador", "Cod.Barras Code128 - Subtipo A",
         "Cod.Barras Code128 - Subtipo B (padrão) = <code128>",
         "Cod.Barras Code128 - Subtipo C (informar valores em BCD)", "Cod.Barras QrCode"},
        true);
    p.AdicionarTags({"<abre_gaveta>"}, {"Abertura de Gaveta Específica (1 ou 2)"}, true);
    p.AdicionarTags({"<barra_mostrar>"},
                    {"Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM"}, true);
    p.AdicionarTags({"<barra_largura>"},
                    {"Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)"}, true);
    p.AdicionarTags({"<barra_altura>"}, {"Configura a Altura do Cod.Barras: 0 a 255. (0=default)"},
                    true);
    p.AdicionarTags({"<qrcode>"}, {"Imprime QRCode de acordo com \"ConfigQRCode\""}, true);
    p.AdicionarTags({"<qrcode_tipo>"}, {"Configura o Tipo de QRCode: 1,2"}, true);
    p.AdicionarTags({"<qrcode_largura>"}, {"Configura a Largura do QRCode: 1 a 16"}, true);
    p.AdicionarTags({"<qrcode_error>"}, {"Configura o Error Level do QRCode: 0 a 3"}, true);
    p.AdicionarTags({"<bmp>"},
                    {"Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream "
                     "em Base64 ou AscII Art (0 e 1)"},
                    true);
    p.AdicionarTags({"<mp>"}, {"Liga Modo de Impressão em Página (em memória)"}, false);
    p.AdicionarTags({"</mp>"}, {"Desliga Modo de Impressão Página (em memória)"}, false);
    p.AdicionarTags({"</mp_imprimir>"}, {"Comanda a Impressão da Página na memória"}, false);
    p.AdicionarTags({"<mp_direcao>"},
                    {"Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, "
                     "2-Direita/Esquerda, 3-Baixo/Topo"},
                    true);
    p.AdicionarTags({"<mp_esquerda>"}, {"Posição Inicial Horizontal Modo Página (Esquerda)"}, true);
    p.AdicionarTags({"<mp_topo>"}, {"Posição Inicial Vertical Modo Página (Topo)"}, true);
    p.AdicionarTags({"<mp_largura>"}, {"Largura da Região no Modo Página"}, true);
    p.AdicionarTags({"<mp_altura>"}, {"Altura da Região no Modo Página"}, true);
    p.AdicionarTags({"<mp_espaco>"}, {"Espaço entre Linhas na Região no Modo Página"}, true);
    p.AdicionarTags({"</mp_configurar>"},
                    {"Envia a configuração de Coordenadas da Região e direção do Modo Página"},
                    false);
    p.AdicionarTags({"<mp_pos>"}, {"Define Posição X,Y no Modo Página"}, true);
    p.AdicionarTags({"<logo_imprimir>"},
                    {"Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)"},
                    true);
    p.AdicionarTags({"<logo_kc1>"}, {"Configura a posição KC1 do Logo a ser impresso. Ex: 0=48"},
                    true);
    p.AdicionarTags({"<logo_kc2>"}, {"Configura a posição KC2 do Logo a ser impresso. Ex: 1=49"},
                    true);
    p.AdicionarTags({"<logo_fatorx>"}, {"Configura o aumento Horizonal do Logo, de 1 a 4"}, true);
    p.AdicionarTags({"<logo_fatory>"}, {"Configura o aumento Vertical do Logo, de 1 a 4"}, true);
    p.AdicionarTags({"<ignorar_tags>"}, {"Ignora todas as Tags contidas no Bloco"}, true);
    p.AdicionarTags({"</ff>"}, {}, false);
}

// --- properties -------------------------------------------------------------------------------

const std::string& TPosPrinter::Porta() const { return FDevice->Porta(); }

// The port lives on the device; the component keeps no copy of it.
void TPosPrinter::SetPorta(const std::string& value) { FDevice->SetPorta(value); }

// Only a change of state activates or deactivates, so repeating the current value neither touches
// the device nor writes to the log.
void TPosPrinter::SetAtivo(bool value) {
    if (value == FAtivo) return;
    if (value) {
        Ativar();
    } else {
        Desativar();
    }
}

void TPosPrinter::SetModelo(TPosPrinterModelo value) {
    if (value == FModelo) return;
    // The component is deactivated before anything else, so the next activation configures the new
    // dialect. A refused switch to ppExterno still leaves it deactivated, with the model
    // unchanged.
    if (FAtivo) Desativar();
    GravarLog(std::string("SetModelo(") + PrinterModeloName(value) + ")");
    if (value == TPosPrinterModelo::ppExterno && FModeloExterno == nullptr) {
        throw EPosPrinterException("Nenhum Modelo Externo atribuído");
    }
    std::unique_ptr<TPosPrinterClass> nova;
    // Epson gets its own dialect and ppExterno builds nothing. Every other model gets the generic
    // class with both ratios at 1.0, where condensed and expanded lines hold as many columns as
    // the normal font.
    switch (value) {
        case TPosPrinterModelo::ppEscPosEpson:
            nova = std::make_unique<TEscPosEpson>(*this);
            break;
        case TPosPrinterModelo::ppExterno:
            break;
        default:
            nova = std::make_unique<TPosPrinterClass>(*this);
            nova->RazaoColunaFonte = {1.0, 1.0};
            break;
    }
    // Leaving ppExterno puts back the send hook saved on entry. The early return rules out a
    // switch from ppExterno to ppExterno, so a save and a restore never meet in one call.
    if (FModelo == TPosPrinterModelo::ppExterno) {
        OnEnviarStringDevice = FOnEnviarStringDeviceSalvo;
    }
    if (value == TPosPrinterModelo::ppExterno) {
        // An external dialect may hook the outgoing bytes; what was there comes back on leaving.
        FOnEnviarStringDeviceSalvo = OnEnviarStringDevice;
        // The owned dialect is released, and the external one, owned elsewhere, takes its place.
        FClasseInterna.reset();
        FPosPrinterClass = FModeloExterno;
    } else {
        FClasseInterna = std::move(nova);
        FPosPrinterClass = FClasseInterna.get();
    }
    // Recorded last, so the check for leaving ppExterno above still sees the old model.
    FModelo = value;
}

namespace {

// Truncated toward zero; a ratio an outside dialect left at zero (or worse) keeps the normal count.
int32_t Colunas(int32_t normal, double razao) {
    // A NaN ratio also fails the test. With 48 normal columns, a ratio of 0.75 gives 64 and 2.0
    // gives 24. Results beyond the int32 range are clamped to it.
    if (!(razao > 0.0)) return normal;
    const double v = normal / razao;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

int32_t TPosPrinter::ColunasFonteCondensada() const {
    return Colunas(FColunasFonteNormal, FPosPrinterClass->RazaoColunaFonte.Condensada);
}

int32_t TPosPrinter::ColunasFonteExpandida() const {
    return Colunas(FColunasFonteNormal, FPosPrinterClass->RazaoColunaFonte.Expandida);
}

// Condensed wins when both condensed and expanded are on.
int32_t TPosPrinter::ColunasFonte() const {
    if (FFonteStatus.Contem(ftCondensado)) return ColunasFonteCondensada();
    if (FFonteStatus.Contem(ftExpandido)) return ColunasFonteExpandida();
    return FColunasFonteNormal;
}

int32_t TPosPrinter::InfoGuilhotina() {
    // -2 means not read since the last activation or deactivation and triggers one LerCapacidades,
    // which fills all four values. -1 means the port cannot be read. If the read throws, the value
    // stays -2 and the next call tries again.
    if (FInfoGuilhotina < -1) LerCapacidades();
    return FInfoGuilhotina;
}

int32_t TPosPrinter::InfoCheque() {
    // Same lazy read as InfoGuilhotina.
    if (FInfoCheque < -1) LerCapacidades();
    return FInfoCheque;
}

int32_t TPosPrinter::InfoAutenticacao() {
    if (FInfoAutenticacao < -1) LerCapacidades();
    return FInfoAutenticacao;
}

int32_t TPosPrinter::InfoMICR() {
    if (FInfoMICR < -1) LerCapacidades();
    return FInfoMICR;
}

// --- activation -------------------------------------------------------------------------------

void TPosPrinter::Ativar() {
    if (FAtivo) return;
    std::string tipo = DeviceTypeName(FDevice->DeviceType());
    // Drops the first two characters of the type's name and keeps at most 20 of the rest.
    tipo = tipo.size() > 2 ? tipo.substr(2, 20) : tipo;
    std::string porta = "  - Porta..: " + FDevice->Porta() + "\r\n  - Tipo...: " + tipo;
    if (FDevice->PortaSerial()) porta += "\r\n  - Params.: " + FDevice->DeviceToString(false);
    GravarLog("\r\n" + kLinha80 + "\r\nATIVAR - " + TempoAtivacao() +
              "\r\n  - Modelo.: " + FPosPrinterClass->ModeloStr + "\r\n  - TimeOut: " +
              std::to_string(FDevice->TimeOut()) + "\r\n" + porta + "\r\n" + kLinha80 + "\r\n");

    const TPosDeviceType type = FDevice->DeviceType();
    // Only serial and USB ports are probed. A hardware code of 2 or more stops activation before
    // the device opens. A protocol code from 1 up to the value just below ppExterno is taken as a
    // model number, so this relies on the numeric order of TPosPrinterModelo.
    if (type == TPosDeviceType::dtSerial || type == TPosDeviceType::dtUSB) {
        uint8_t hardware = 0;
        int protocolo = 0;
        FDevice->IdentificarDispositivoUSB(hardware, protocolo);
        if (hardware >= 2) {
            throw EPosPrinterException("Porta: " + FDevice->Porta() +
                                       " não está conectada a uma Impressora");
        }
        if (protocolo > 0 && protocolo < static_cast<int>(TPosPrinterModelo::ppExterno)) {
            // FAtivo is still false here, so SetModelo does not try to deactivate.
            SetModelo(static_cast<TPosPrinterModelo>(protocolo));
        }
    }

    FDevice->Ativar();
    FAtivo = true;
    // Configurar runs on whichever dialect is in place after any model switch above.
    FPosPrinterClass->Configurar();
    // A fresh activation makes the next send prepend the initialize command, and it resets the
    // capability cache to "not read".
    FInicializada = false;
    FInfoGuilhotina = FInfoCheque = FInfoAutenticacao = FInfoMICR = -2;
}

void TPosPrinter::Desativar() {
    if (!FAtivo) return;
    GravarLog("\r\n" + kLinha80 + "\r\nDESATIVAR - " + TempoAtivacao() + "\r\n" + kLinha80 +
              "\r\n");
    FDevice->Desativar();
    FAtivo = false;
    // The same resets as activation, so a later activation on another port or model starts clean.
    FInicializada = false;
    FInfoGuilhotina = FInfoCheque = FInfoAutenticacao = FInfoMICR = -2;
}

void TPosPrinter::AtivarPorta() {
    // The open port is separate from the active flag. With FControlePorta, each operation opens
    // the port and closes it afterwards while FAtivo stays true.
    if (FDevice->Ativo()) return;
    GravarLog("Ativando a porta: " + FDevice->Porta());
    FDevice->Ativar();
}

void TPosPrinter::DesativarPorta() {
    if (!FDevice->Ativo()) return;
    GravarLog("Desativando a porta: " + FDevice->Porta());
    FDevice->Desativar();
    // A serial printer keeps its state across openings; a spooler job or a socket does not.
    if (!FDevice->PortaSerial()) FInicializada = false;
}

void TPosPrinter::RestaurarAtivo(bool ativo) noexcept {
    // Used on error paths: it restores the earlier active state and closes a port under port
    // control. Any failure is swallowed, because noexcept would otherwise end the process.
    try {
        SetAtivo(ativo);
        if (FControlePorta) DesativarPorta();
    } catch (...) {
        // Restoring runs while another error may be on its way; it must not replace it.
    }
}

// --- printing ---------------------------------------------------------------------------------

void TPosPrinter::VerificarBuffer() {
    // FLinhasBuffer of 0 or less turns this off. With 10, the eleventh Add prints all 11 lines,
    // and Imprimir's guard empties the buffer.
    if (FLinhasBuffer > 0 && FBuffer.Count() > static_cast<std::size_t>(FLinhasBuffer)) {
        GravarLog("Esvaziando Buffer: " + std::to_string(FBuffer.Count()) + " linhas");
        // No text of its own and no final line feed; tags are decoded, the code page applied, and
        // one copy is sent.
        Imprimir({}, false, true, true, 1);
    }
}

namespace {

void RecusarSeBloqueada(const TPosPrinterStatus& status) {
    const char* motivo = nullptr;
    if (status.Contem(TPosTipoStatus::stTampaAberta)) {
        motivo = "com Tampa Aberta";
    } else if (status.Contem(TPosTipoStatus::stSemPapel)) {
        motivo = "Sem Papel";
    } else if (status.Contem(TPosTipoStatus::stOffLine)) {
        motivo = "Desligada";
    } else if (status.Contem(TPosTipoStatus::stErro)) {
        motivo = "em Erro";
    }
    if (motivo != nullptr) throw EPosPrinterException(std::string("Impressora ") + motivo);
}

}  // namespace

void TPosPrinter::Imprimir(const TBytes& AString, bool PulaLinha, bool DecodificarTags,
                           bool CodificarPagina, int Copias) {
    TBytes texto;
    // A printer that answered the status before the document can say whether it took it; one
    // that answered nothing could never confirm anything.
    bool confirmar = false;
    {
        // A refused or failed print discards the buffered lines too.
        struct TLimparBuffer {
            TPosLinhas& buffer;
            ~TLimparBuffer() { buffer.ClearSilently(); }
        } limpar{FBuffer};

        // Without port control the caller must have activated; with it, Imprimir activates on
        // demand.
        if (!FControlePorta && !FAtivo) throw EPosPrinterException("Não está Ativo");
        if (!FAtivo) Ativar();

        if (FVerificarImpressora) {
            // The counter is reset just before the status read, so only replies received during
            // this read decide whether the print is confirmed afterwards.
            FRespostasRecebidas = 0;
            RecusarSeBloqueada(LerStatusImpressora(1));
            confirmar = FRespostasRecebidas > 0;
        }

        const TBytes& lf = FPosPrinterClass->Cmd.PuloDeLinha;
        // Lines are joined with the dialect's line feed, with none after the last: "A" and "B"
        // give "A", lf, "B". The guard then clears the buffer, since texto holds copies.
        for (std::size_t i = 0; i < FBuffer.Count(); ++i) {
            if (i > 0) texto += lf;
            texto += FBuffer[i];
        }
    }
    // The caller's text follows the last buffered line directly, with no separator.
    texto += AString;

    // The raw text is logged before any conversion.
    if (RegistrandoLog()) {
        GravarLog("Imprimir, Copias:" + std::to_string(Copias) +
                      ", DecodificarTags:" + (DecodificarTags ? "SIM" : "NAO") +
                      ", TraduzirTags:" + (TraduzirTags() ? "SIM" : "NAO"),
                  false, true);
        GravarLog(texto, true, true);
    }

    // Code-page conversion runs before tag decoding, so the command bytes that tags produce never
    // pass through it.
    if (CodificarPagina) texto = CodificarPaginaDeCodigo(texto);

    const TBytes lf = FPosPrinterClass->Cmd.PuloDeLinha;
    // Line ends of every kind become the dialect's own. PulaLinha adds one more after them.
    NormalizarQuebras(texto, lf);
    if (PulaLinha) texto += lf;

    if (DecodificarTags) {
        // Every document starts from the normal font, whatever an earlier one (maybe for another
        // printer) left on, and hands the printer back in it, so copies and the next document
        // start alike.
        FFonteStatus = TPosFonteStatus{ftNormal};
        FAlinhamento = 0;
        texto = Decodificar(std::move(texto));
        // FFonteStatus here is what the document's last tag left. Only the needed off-commands are
        // added, and alignment goes back to left only when it was changed.
        texto += ComandoVoltarFonteNormal(false);
        if (FAlinhamento != 0) texto += FPosPrinterClass->Cmd.AlinhamentoEsquerda;
        FFonteStatus = TPosFonteStatus{ftNormal};
        FAlinhamento = 0;
    }

    // The text was decoded once, so setting tags in it update the configuration once, however many
    // copies go out. Copias of 0 or less sends nothing and also skips the confirmation.
    for (int i = 0; i < Copias; ++i) EnviarStringDevice(texto);
    // One confirmation covers all copies, and it runs only when the status read before the
    // document got an answer.
    if (confirmar && Copias > 0 && !texto.empty()) ConfirmarRecebimento();
}

void TPosPrinter::ConfirmarRecebimento() {
    // Bytes accepted by the socket or the serial driver are not yet on paper: a printer that
    // closes the connection mid-ticket or runs out of paper loses them silently. GS r is not a
    // real-time command, so its answer comes only after everything before it was processed.
    GravarLog("ConfirmarRecebimento");
    AtivarPorta();
    // Reads one byte, waiting up to the device's normal timeout.
    const TBytes resposta = TxRx("\x1D\x72\x01", 1, FDevice->TimeOutMilissegundos(), false);
    if (resposta.empty()) {
        if (FControlePorta) DesativarPorta();
        throw EPosPrinterException("Impressora não confirmou o recebimento do documento");
    }
    // Bits 2 and 3: the roll paper end sensor found no paper.
    if ((static_cast<unsigned char>(resposta[0]) & 0x0C) != 0) {
        if (FControlePorta) DesativarPorta();
        throw EPosPrinterException("Impressora Sem Papel");
    }
    // After the paper bits, a full status read refuses a cover, paper, off-line or error state
    // with the same messages as before printing.
    RecusarSeBloqueada(LerStatusImpressora(1));
}

void TPosPrinter::EnviarStringDevice(TBytes AString) {
    // Empty data sends nothing, not even the initialize command, and leaves the port as it was.
    if (AString.empty()) return;
    AtivarPorta();
    if (!FInicializada) {
        const TBytes inicializa = FPosPrinterClass->ComandoInicializa();
        // With an initialize command "I", a first send "Hello" becomes "IHello" and marks the
        // printer initialized. Data that already holds the command, or a dialect without one, adds
        // nothing. Data equal to Cmd.Zera goes out alone and FInicializada stays false, so the
        // following send gets the command.
        FInicializada = inicializa.empty() || AString.find(inicializa) != TBytes::npos;
        if (!FInicializada && AString != FPosPrinterClass->Cmd.Zera) {
            GravarLog("EnviarStringDevice - Inicializando: " + inicializa);
            AString = inicializa + AString;
            FInicializada = true;
        }
    }
    bool tratado = false;
    // A handler that sets tratado takes over the bytes, and the device is not written.
    if (OnEnviarStringDevice) OnEnviarStringDevice(AString, tratado);
    try {
        if (tratado) {
            if (RegistrandoLog()) GravarLog("OnEnviarStringDevice(" + AString + ")", true);
        } else {
            if (RegistrandoLog()) GravarLog("EnviarStringDevice(" + AString + ")", true);
            FDevice->EnviaString(AString);
        }
    } catch (...) {
        if (FControlePorta) {
            try {
                DesativarPorta();
            } catch (...) {
                // the write error is the one the caller needs
            }
        }
        throw;
    }
    // Under port control the port closes after every send. For non-serial ports that clears
    // FInicializada, so each later send starts with the initialize command again.
    if (FControlePorta) DesativarPorta();
}

TBytes TPosPrinter::DecodificarTagsFormatacao(const TBytes& ABinaryString) {
    // Copies the input because Decodificar takes its text by value.
    return Decodificar(TBytes(ABinaryString));
}

TBytes TPosPrinter::Decodificar(TBytes texto) {
    // Blocks left open by a translation that threw belong to no decode any more.
    if (FTagProcessor.Nivel() == 0) FFonteBlocos.clear();
    // The dialect sees the text before the tag processor runs and the result after it.
    FPosPrinterClass->AntesDeDecodificarTags(texto);
    TBytes resultado = FTagProcessor.DecodificarTagsFormatacao(texto);
    FPosPrinterClass->DepoisDeDecodificarTags(resultado);
    return resultado;
}

TBytes TPosPrinter::CodificarPaginaDeCodigo(const std::string& ATexto) const {
    const int cp = CodigoPaginaCodigo(FPaginaDeCodigo);
    // Page 0 strips accents instead of converting. Any other page goes through Utf8ToCp1252 and
    // then TranslateString into that page.
    if (cp == 0) return TiraAcentos(ATexto);
    return TranslateString(Utf8ToCp1252(ATexto), cp, 0);
}

// --- status and information -------------------------------------------------------------------

TPosPrinterStatus TPosPrinter::LerStatusImpressora(int Tentativas) {
    // Fewer than one try counts as one.
    if (Tentativas < 1) Tentativas = 1;
    GravarLog("LerStatusImpressora( " + std::to_string(Tentativas) + " )");
    TPosPrinterStatus status;
    auto logar = [this, &status] {
        if (status.Vazio()) return;
        std::string linha = "   ";
        // Flags 0 to 15 are listed by ordinal, comma-separated; an empty status writes no line.
        for (int i = 0; i < 16; ++i) {
            const auto flag = static_cast<TPosTipoStatus>(i);
            if (status.Contem(flag)) linha += std::string(TipoStatusName(flag)) + ", ";
        }
        GravarLog(linha);
    };
    // A write-only port answers stApenasEscrita alone, without opening anything or changing the
    // active state.
    if (!FDevice->PodeLer()) {
        status.Incluir(TPosTipoStatus::stApenasEscrita);
        logar();
        return status;
    }
    const bool eraAtivo = FAtivo;
    try {
        Ativar();
        AtivarPorta();
        for (int i = 0; i < Tentativas; ++i) {
            // The status is cleared on each try, so flags from a failed read do not carry over.
            // Tries stop at the first read without stErroLeitura; after Tentativas failures, the
            // last result is returned with the flag still set.
            status = {};
            FPosPrinterClass->LerStatus(status);
            if (!status.Contem(TPosTipoStatus::stErroLeitura)) break;
        }
        // Applied after the loop, so the drawer flag is flipped once, whatever the number of
        // tries.
        if (FConfigGaveta.SinalInvertido()) status.Alternar(TPosTipoStatus::stGavetaAberta);
    } catch (...) {
        RestaurarAtivo(eraAtivo);
        logar();
        throw;
    }
    // Puts the active state back as it was; a component that was inactive is deactivated again,
    // which logs DESATIVAR.
    SetAtivo(eraAtivo);
    if (FControlePorta) DesativarPorta();
    logar();
    return status;
}

std::string TPosPrinter::LerInfoImpressora() {
    GravarLog("LerInfoImpressora");
    const bool eraAtivo = FAtivo;
    // Unlike the status read, a port that cannot be read is an error here.
    if (!FDevice->PodeLer()) {
        throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                                   DeviceTypeName(FDevice->DeviceType()));
    }
    std::string info;
    try {
        Ativar();
        AtivarPorta();
        info = FPosPrinterClass->LerInfo();
        if (!info.empty()) GravarLog("   " + info, true);
    } catch (...) {
        RestaurarAtivo(eraAtivo);
        throw;
    }
    SetAtivo(eraAtivo);
    if (FControlePorta) DesativarPorta();
    return info;
}

void TPosPrinter::LerCapacidades() {
    if (!FDevice->PodeLer()) {
        // All four at -1 means "cannot tell", and it stops the Info getters from trying again
        // until the next activation or deactivation sets them back to -2.
        FInfoGuilhotina = FInfoCheque = FInfoAutenticacao = FInfoMICR = -1;
        return;
    }
    const std::string info = LerInfoImpressora();
    // Finds a line "name=value" where the name matches exactly, with a trailing CR removed.
    // "Guilhotina=1\r\nCheque=0" gives 1 and 0; a missing name or a value that is not a number
    // gives 0. The first match wins.
    auto valor = [&info](const std::string& nome) {
        std::size_t inicio = 0;
        while (inicio < info.size()) {
            std::size_t fim = info.find('\n', inicio);
            if (fim == std::string::npos) fim = info.size();
            std::string linha = info.substr(inicio, fim - inicio);
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            const std::size_t igual = linha.find('=');
            if (igual != std::string::npos && linha.substr(0, igual) == nome) {
                return IntDef(linha.substr(igual + 1), 0);
            }
            inicio = fim + 1;
        }
        return 0;
    };
    FInfoGuilhotina = valor("Guilhotina");
    FInfoCheque = valor("Cheque");
    FInfoAutenticacao = valor("Autenticacao");
    FInfoMICR = valor(" MICR");
}

TBytes TPosPrinter::TxRx(const TBytes& ACmd, uint8_t BytesToRead, int ATimeOut,
                         bool WaitForTerminator) {
    // Pending input is discarded so that an earlier reply is not read as the answer to this
    // command.
    FDevice->Limpar();
    GravarLog("TX -> " + ACmd, true);
    const int timeOut = FDevice->TimeOutMilissegundos();
    const int intervalo = FDevice->SendBytesInterval();
    // The exchange uses the caller's timeout and no gap between bytes. Both device settings are
    // restored on the normal path and on the error path.
    FDevice->SetTimeOutMilissegundos(ATimeOut);
    FDevice->SetSendBytesInterval(0);
    TBytes resposta;
    try {
        FDevice->EnviaString(ACmd);
        // A short pause between writing the command and starting to read.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (WaitForTerminator) {
            // With WaitForTerminator, BytesToRead is not a count but the byte that ends the
            // answer; reading goes on with a count of 0 until it arrives.
            resposta = FDevice->LeString(ATimeOut, 0, TBytes(1, static_cast<char>(BytesToRead)));
        } else {
            resposta = FDevice->LeString(ATimeOut, BytesToRead);
        }
    } catch (...) {
        FDevice->SetTimeOutMilissegundos(timeOut);
        FDevice->SetSendBytesInterval(intervalo);
        throw;
    }
    FDevice->SetTimeOutMilissegundos(timeOut);
    FDevice->SetSendBytesInterval(intervalo);
    GravarLog("RX <- " + resposta, true);
    // Only non-empty answers to commands that start with these two bytes count. Imprimir resets
    // this counter before its status read and tests it afterwards.
    if (!resposta.empty() && ACmd.starts_with("\x10\x04")) ++FRespostasRecebidas;
    return resposta;
}

// --- log --------------------------------------------------------------------------------------

void TPosPrinter::Warn(const std::string& message) {
    try {
        // Logged with a timestamp, then passed to OnWarning. Anything either of them throws is
        // swallowed.
        GravarLog("AVISO: " + message, false, true);
        if (OnWarning) OnWarning(message);
    } catch (...) {
        // A warning must never stop the ticket it is about.
    }
}

void TPosPrinter::GravarLog(const std::string& AString, bool Traduz, bool AdicionaTempo) {
    if (!RegistrandoLog()) return;  // nobody listens: skip the formatting
    // With Traduz, unprintable bytes are made readable before the handler sees the line. The
    // handler gets the line without the timestamp; setting tratado, or an empty FArqLOG, keeps it
    // out of the file.
    std::string linha = Traduz ? TranslateUnprintable(AString) : AString;
    bool tratado = false;
    if (OnGravarLog) OnGravarLog(linha, tratado);
    if (tratado || FArqLOG.empty()) return;
    if (AdicionaTempo) linha = "-- " + TempoLog() + " - " + linha;
    // The file is opened for each line and appended in binary mode, so the CR LF goes out as
    // written. A file line reads "-- dd/mm hh:nn:ss:zzz - text" when a timestamp was asked for.
    std::ofstream arquivo(FArqLOG, std::ios::binary | std::ios::app);
    arquivo << linha << "\r\n";  // a diagnostic log that cannot be written is not an error
}

// --- tag translation --------------------------------------------------------------------------

bool TPosPrinter::TagNaoSuportada(const std::string& ATag) const {
    // An exact string match against the dialect's list, one entry at a time.
    for (const auto& t : FPosPrinterClass->TagsNaoSuportadas) {
        if (t == ATag) return true;
    }
    return false;
}

void TPosPrinter::TraduzirTag(const std::string& ATag, TBytes& TagTraduzida) {
    // The output is cleared first, so an unsupported tag yields nothing, and its font and
    // alignment state are left untouched.
    TagTraduzida.clear();
    if (TagNaoSuportada(ATag)) return;
    const TTagId id = AcharTagId(ATag);
    // The dialect gets the first chance; the generic translation is used only when it declines.
    // The state update below runs in both cases.
    if (!FPosPrinterClass->TraduzirTag(ATag, TagTraduzida)) {
        TagTraduzida = TraduzirTagSimples(id);
    }
    AtualizarStatusTag(id);
    if (RegistrandoLog()) GravarLog("TraduzirTag(" + ATag + ") -> " + TagTraduzida, true, true);
}

TBytes TPosPrinter::TraduzirTagSimples(TTagId id) {
    TPosPrinterClass& c = *FPosPrinterClass;
    const TPosComandos& cmd = c.Cmd;
    auto corte = [&](const TBytes& comando) {
        // The feed comes first, so the cut falls below the printed text. With FCortaPapel off,
        // only the feed is sent.
        return c.ComandoPuloLinhas(FLinhasEntreCupons) + (FCortaPapel ? comando : TBytes());
    };
    switch (id) {
        case TTagId::LigaExpandido:
            return c.ComandoFonte(ftExpandido, true);
        case TTagId::DesligaExpandido:
            return c.ComandoFonte(ftExpandido, false);
        case TTagId::LigaAlturaDupla:
            return c.ComandoFonte(ftAlturaDupla, true);
        case TTagId::DesligaAlturaDupla:
            return c.ComandoFonte(ftAlturaDupla, false);
        case TTagId::LigaNegrito:
            return c.ComandoFonte(ftNegrito, true);
        case TTagId::DesligaNegrito:
            return c.ComandoFonte(ftNegrito, false);
        case TTagId::LigaSublinhado:
            return c.ComandoFonte(ftSublinhado, true);
        case TTagId::DesligaSublinhado:
            return c.ComandoFonte(ftSublinhado, false);
        case TTagId::LigaCondensado:
            return c.ComandoFonte(ftCondensado, true);
        case TTagId::DesligaCondensado:
            return c.ComandoFonte(ftCondensado, false);
        case TTagId::LigaItalico:
            return c.ComandoFonte(ftItalico, true);
        case TTagId::DesligaItalico:
            return c.ComandoFonte(ftItalico, false);
        case TTagId::LigaInvertido:
            return c.ComandoFonte(ftInvertido, true);
        case TTagId::DesligaInvertido:
            return c.ComandoFonte(ftInvertido, false);
        // </fb> and </fa> turn the same ftFonteB flag on and off.
        case TTagId::FonteB:
            return c.ComandoFonte(ftFonteB, true);
        case TTagId::FonteA:
            return c.ComandoFonte(ftFonteB, false);
        case TTagId::FonteNormal:
            // ESC ! alone leaves inverted print and the font chosen by </fb> on.
            return ComandoVoltarFonteNormal(true);
        case TTagId::AlinhaEsquerda:
            return cmd.AlinhamentoEsquerda;
        case TTagId::AlinhaCentro:
            return cmd.AlinhamentoCentro;
        case TTagId::AlinhaDireita:
            return cmd.AlinhamentoDireita;
        case TTagId::Zera:
        case TTagId::Reset:
            // The printer's own defaults would print what follows from another code page.
            return ComandoReinicializa();
        case TTagId::LinhaSimples:
            // A rule the width of a line in the current font: 48 normal columns with a condensed
            // ratio of 0.75 give 64 dashes. A negative count gives an empty rule.
            return TBytes(std::max(0, ColunasFonte()), '-');
        case TTagId::LinhaDupla:
            return TBytes(std::max(0, ColunasFonte()), '=');
        case TTagId::PularLinhas:
            return c.ComandoPuloLinhas(FLinhasEntreCupons);
        case TTagId::CorteTotal:
            return corte(cmd.CorteTotal);
        case TTagId::CorteParcial:
            return corte(cmd.CorteParcial);
        case TTagId::Corte:
            return corte(FTipoCorte == TPosTipoCorte::ctParcial ? cmd.CorteParcial
                                                                : cmd.CorteTotal);
        case TTagId::AbreGaveta:
            return c.ComandoGaveta(1);
        case TTagId::Beep:
            return cmd.Beep;
        case TTagId::Logo:
            return FConfigLogo.IgnorarLogo() ? TBytes() : c.ComandoLogo();
        case TTagId::Lf:
            return c.ComandoPuloLinhas(1);
        case TTagId::Ff:
            return cmd.PuloDePagina;
        case TTagId::Cr:
            // A bare CR, not the dialect's line end.
            return "\r";
        case TTagId::ModoPagina:
            return cmd.LigaModoPagina;
        case TTagId::FimModoPagina:
            // Ending page mode prints the page first.
            return cmd.ImprimePagina + cmd.DesligaModoPagina;
        case TTagId::ImprimirPagina:
            return cmd.ImprimePagina;
        case TTagId::ConfigurarPagina:
            return c.ComandoConfiguraModoPagina();
        // Nenhuma and every block id translate to nothing here.
        default:
            return {};
    }
}

void TPosPrinter::AtualizarStatusTag(TTagId id) {
    // Mirrors what each translated command did to the printer, so ColunasFonte, Alinhar and
    // ComandoVoltarFonteNormal can work without asking the printer.
    auto liga = [this](TPosTipoFonte f, bool on) {
        if (on) {
            FFonteStatus.Incluir(f);
        } else {
            FFonteStatus.Excluir(f);
        }
    };
    // Keeps font B, matching ComandoReinicializa, which sends FonteTipoB again after the reset.
    auto resetaFonte = [this] {
        const bool fonteB = FFonteStatus.Contem(ftFonteB);
        FFonteStatus = TPosFonteStatus{ftNormal};
        if (fonteB) FFonteStatus.Incluir(ftFonteB);
    };
    switch (id) {
        case TTagId::LigaExpandido:
            liga(ftExpandido, true);
            break;
        case TTagId::DesligaExpandido:
            liga(ftExpandido, false);
            break;
        case TTagId::LigaAlturaDupla:
            liga(ftAlturaDupla, true);
            break;
        case TTagId::DesligaAlturaDupla:
            liga(ftAlturaDupla, false);
            break;
        case TTagId::LigaNegrito:
            liga(ftNegrito, true);
            break;
        case TTagId::DesligaNegrito:
            liga(ftNegrito, false);
            break;
        case TTagId::LigaSublinhado:
            liga(ftSublinhado, true);
            break;
        case TTagId::DesligaSublinhado:
            liga(ftSublinhado, false);
            break;
        case TTagId::LigaCondensado:
            liga(ftCondensado, true);
            break;
        case TTagId::DesligaCondensado:
            liga(ftCondensado, false);
            break;
        case TTagId::LigaItalico:
            liga(ftItalico, true);
            break;
        case TTagId::DesligaItalico:
            liga(ftItalico, false);
            break;
        case TTagId::LigaInvertido:
            liga(ftInvertido, true);
            break;
        case TTagId::DesligaInvertido:
            liga(ftInvertido, false);
            break;
        case TTagId::FonteB:
            liga(ftFonteB, true);
            break;
        case TTagId::FonteA:
            liga(ftFonteB, false);
            break;
        case TTagId::FonteNormal:
            // Everything goes, font B included. TraduzirTag translates before this update, so
            // ComandoVoltarFonteNormal still saw the old flags and sent FonteTipoA if B was on.
            FFonteStatus = TPosFonteStatus{ftNormal};
            break;
        case TTagId::AlinhaEsquerda:
            FAlinhamento = 0;
            break;
        case TTagId::AlinhaCentro:
            FAlinhamento = 1;
            break;
        case TTagId::AlinhaDireita:
            FAlinhamento = 2;
            break;
        case TTagId::Zera:
            // Zera and Reset both send ComandoReinicializa. Zera counts the printer as
            // initialized; Reset leaves FInicializada false, so EnviarStringDevice checks for the
            // initialize command again on its next send.
            resetaFonte();
            FAlinhamento = 0;
            FInicializada = true;
            break;
        case TTagId::Reset:
            resetaFonte();
            FAlinhamento = 0;
            FInicializada = false;
            break;
        case TTagId::ModoPagina:
            FModoPaginaLigado = true;
            break;
        case TTagId::FimModoPagina:
            FModoPaginaLigado = false;
            break;
        default:
            break;
    }
}

void TPosPrinter::TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco,
                                   TBytes& BlocoTraduzido) {
    // Pops the font saved by OnBlockStart, last in first out, so nested blocks each get their own.
    // An empty stack falls back to the current font. The pop comes before every early return,
    // keeping pushes and pops paired.
    TPosFonteStatus fonteInicio = FFonteStatus;
    if (!FFonteBlocos.empty()) {
        fonteInicio = FFonteBlocos.back();
        FFonteBlocos.pop_back();
    }
    if (TagNaoSuportada(ATag)) {
        // An unsupported block tag lets its content through untranslated.
        BlocoTraduzido = ConteudoBloco;
        return;
    }
    TBytes doDialeto;
    // A dialect translation replaces the generic one entirely and is not logged here.
    if (FPosPrinterClass->TraduzirTagBloco(ATag, ConteudoBloco, doDialeto)) {
        BlocoTraduzido = std::move(doDialeto);
        return;
    }
    BlocoTraduzido = TraduzirBloco(ATag, ConteudoBloco, fonteInicio);
    if (RegistrandoLog()) {
        GravarLog("TraduzirTagBloco(" + ATag + ", " + ConteudoBloco + ") -> " + BlocoTraduzido,
                  true, true);
    }
}

TBytes TPosPrinter::TraduzirBloco(const std::string& ATag, const TBytes& conteudo,
                                  TPosFonteStatus fonteInicio) {
    TPosPrinterClass& c = *FPosPrinterClass;
    // Keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
    auto low = [](int32_t v) { return static_cast<uint8_t>(v & 0xFF); };
    switch (AcharTagId(ATag)) {
        case TTagId::BlocoEsquerda:
            return Alinhar(conteudo, 0, fonteInicio);
        case TTagId::BlocoDireita:
            return Alinhar(conteudo, 2, fonteInicio);
        case TTagId::BlocoCentro:
            return Alinhar(conteudo, 1, fonteInicio);
        case TTagId::BlocoGaveta:
            // The drawer number comes from the content, or 1 when it is not a number.
            return c.ComandoGaveta(IntDef(conteudo, 1));
        case TTagId::QrCode:
            return c.ComandoQrCode(conteudo);
        case TTagId::QrTipo:
            // Setting tags print nothing: they change settings read by later tags and return empty
            // through the break. A value that is not a number keeps the current one, and the QR
            // setters clamp, so a width of 20 stores 16.
            FConfigQRCode.SetTipo(IntDef(conteudo, FConfigQRCode.Tipo()));
            break;
        case TTagId::QrLargura:
            FConfigQRCode.SetLarguraModulo(IntDef(conteudo, FConfigQRCode.LarguraModulo()));
            break;
        case TTagId::QrError:
            FConfigQRCode.SetErrorLevel(IntDef(conteudo, FConfigQRCode.ErrorLevel()));
            break;
        case TTagId::BarraMostrar:
            FConfigBarras.SetMostrarCodigo(BoolDef(conteudo, FConfigBarras.MostrarCodigo()));
            break;
        case TTagId::BarraLargura:
            FConfigBarras.SetLarguraLinha(IntDef(conteudo, FConfigBarras.LarguraLinha()));
            break;
        case TTagId::BarraAltura:
            FConfigBarras.SetAltura(IntDef(conteudo, FConfigBarras.Altura()));
            break;
        case TTagId::Bmp:
            return ProcessarComandoBMP(conteudo);
        case TTagId::MpDirecao:
            // A direction that is not a number becomes 0, not the current direction.
            FConfigModoPagina.SetDirecao(static_cast<TPosDirecao>(low(IntDef(conteudo, 0))));
            break;
        case TTagId::MpEsquerda:
            FConfigModoPagina.SetEsquerda(IntDef(conteudo, FConfigModoPagina.Esquerda()));
            break;
        case TTagId::MpTopo:
            FConfigModoPagina.SetTopo(IntDef(conteudo, FConfigModoPagina.Topo()));
            break;
        case TTagId::MpLargura:
            FConfigModoPagina.SetLargura(IntDef(conteudo, FConfigModoPagina.Largura()));
            break;
        case TTagId::MpAltura:
            FConfigModoPagina.SetAltura(IntDef(conteudo, FConfigModoPagina.Altura()));
            break;
        case TTagId::MpEspaco:
            FConfigModoPagina.SetEspacoEntreLinhas(
                low(IntDef(conteudo, FConfigModoPagina.EspacoEntreLinhas())));
            break;
        case TTagId::MpPos:
            return ProcessarPosicionaXY(conteudo);
        case TTagId::LogoImprimir:
            // The content says whether to print, and it is stored negated. A value that is not a
            // boolean keeps the current choice.
            FConfigLogo.SetIgnorarLogo(!BoolDef(conteudo, !FConfigLogo.IgnorarLogo()));
            break;
        case TTagId::LogoKc1:
            FConfigLogo.SetKeyCode1(low(IntDef(conteudo, FConfigLogo.KeyCode1())));
            break;
        case TTagId::LogoKc2:
            FConfigLogo.SetKeyCode2(low(IntDef(conteudo, FConfigLogo.KeyCode2())));
            break;
        case TTagId::LogoFatorX:
            FConfigLogo.SetFatorX(low(IntDef(conteudo, FConfigLogo.FatorX())));
            break;
        case TTagId::LogoFatorY:
            FConfigLogo.SetFatorY(low(IntDef(conteudo, FConfigLogo.FatorY())));
            break;
        case TTagId::CodBarras:
            // Never cut here: a code cut short is another code. The dialect refuses what its
            // command cannot carry.
            return c.ComandoCodBarras(ATag, AjustarCodBarras(conteudo, ATag));
        default:
            // Tags with no case here, such as <ignorar_tags>, return their content untouched.
            return conteudo;
    }
    return {};
}

// The width of one character in normal columns. Condensed and expanded multiply when both are on,
// and a ratio of zero or less is ignored: 0.75 and 2.0 give 1.5.
double TPosPrinter::LarguraCaractere(TPosFonteStatus font) const {
    const TPosRazaoColunaFonte& razao = FPosPrinterClass->RazaoColunaFonte;
    double largura = 1.0;
    if (font.Contem(ftCondensado) && razao.Condensada > 0.0) largura *= razao.Condensada;
    if (font.Contem(ftExpandido) && razao.Expandida > 0.0) largura *= razao.Expandida;
    return largura;
}

TBytes TPosPrinter::Alinhar(const TBytes& conteudo, int modo, TPosFonteStatus fonteInicio) const {
    // Widths in normal-font columns. Only characters take room: commands of nested tags are
    // kept whole and in order, also when the text has to be cut to the line.
    constexpr double kFolga = 1e-9;
    TPosFonteStatus fonte;
    // The printer has one narrow font, reached by condensed print and by font B alike.
    if (fonteInicio.Contem(ftCondensado) || fonteInicio.Contem(ftFonteB)) {
        fonte.Incluir(ftCondensado);
    }
    if (fonteInicio.Contem(ftExpandido)) fonte.Incluir(ftExpandido);
    const double larguraInicio = LarguraCaractere(fonte);
    // A negative column count becomes 0, so no character fits.
    const double linha = std::max(0, FColunasFonteNormal);

    // The padding goes into the same buffer afterwards.
    TBytes corpo;
    corpo.reserve(conteudo.size() + static_cast<std::size_t>(linha) + 8);
    double usado = 0.0;
    bool cheio = false;
    double largura = larguraInicio;  // changes only with a command
    const std::string_view s(conteudo);
    const TPosPrinterClass& dialeto = *FPosPrinterClass;
    for (std::size_t i = 0; i < s.size();) {
        // The dialect splits the content into text runs and commands. A byte that is neither is
        // taken as one byte of text, so the loop always moves forward.
        std::size_t texto = dialeto.TextLength(s, i);
        if (texto == 0) {
            const std::size_t n = dialeto.CommandLength(s, i, fonte);
            if (n > 0) {
                corpo.append(s.substr(i, n));
                i += n;
                // The width is worked out again from fonte after every command, so later text is
                // measured in the font that command selected.
                largura = LarguraCaractere(fonte);
                continue;
            }
            texto = 1;
        }
        // Once a character does not fit, none after it is printed: the line keeps its start.
        std::size_t cabem = 0;
        // Each byte of text counts as one character of the current width. With 48 normal columns
        // and 50 letters, the first 48 are kept and the rest dropped, while commands after them
        // are still copied.
        while (!cheio && cabem < texto) {
            if (usado + largura <= linha + kFolga) {
                usado += largura;
                ++cabem;
            } else {
                cheio = true;
            }
        }
        corpo.append(s.substr(i, cabem));
        i += texto;
    }
    const double larguraFim = largura;
    // Trailing spaces print in the font the last command left, and leading ones in the font at
    // block start, so each side is measured in its own width.
    const double sobra = std::max(0.0, linha - usado);
    auto espacos = [](double colunas, double larguraCaractere) {
        // The small tolerance keeps floating error from losing a space when the division should
        // come out whole.
        return static_cast<std::size_t>(std::floor(colunas / larguraCaractere + kFolga));
    };
    std::size_t esquerda = 0;
    std::size_t direita = 0;
    // In 48 normal columns, "ABC" aligned left gets 45 trailing spaces and aligned right 45
    // leading ones. Centered, it gets 22 on the left and 23 on the right.
    if (modo == 0) {
        direita = espacos(sobra, larguraFim);
    } else if (modo == 2) {
        esquerda = espacos(sobra, larguraInicio);
    } else {
        // The odd space goes to the right.
        esquerda = espacos(sobra / 2.0, larguraInicio);
        direita = espacos(sobra - static_cast<double>(esquerda) * larguraInicio, larguraFim);
    }
    // Inserting at the front moves the body once; the earlier reserve made room for the padding.
    corpo.insert(0, esquerda, ' ');
    corpo.append(direita, ' ');
    return corpo;
}

TBytes TPosPrinter::ComandoVoltarFonteNormal(bool sempre) const {
    const TPosComandos& cmd = FPosPrinterClass->Cmd;
    TBytes out;
    // sempre forces the normal-font command; otherwise it is sent only when a flag it clears is
    // on. Inverted, italic and font B need their own off-commands. All flags off with sempre false
    // gives an empty result.
    if (sempre || FFonteStatus.Contem(ftCondensado) || FFonteStatus.Contem(ftExpandido) ||
        FFonteStatus.Contem(ftNegrito) || FFonteStatus.Contem(ftSublinhado) ||
        FFonteStatus.Contem(ftAlturaDupla)) {
        out += cmd.FonteNormal;
    }
    if (FFonteStatus.Contem(ftInvertido)) out += cmd.DesligaFonteInvertida;
    if (FFonteStatus.Contem(ftItalico)) out += cmd.DesligaItalico;
    if (FFonteStatus.Contem(ftFonteB)) out += cmd.FonteTipoA;
    return out;
}

TBytes TPosPrinter::ComandoReinicializa() {
    // Reset first, then initialize, so the component's code page and spacing come back after the
    // printer's defaults.
    TBytes out = FPosPrinterClass->Cmd.Zera + FPosPrinterClass->ComandoInicializa();
    // The reset keeps font B on in the component's state; the printer must agree.
    if (FFonteStatus.Contem(ftFonteB)) out += FPosPrinterClass->Cmd.FonteTipoB;
    return out;
}

TBytes TPosPrinter::AjustarCodBarras(const TBytes& ABarCode, const std::string& ABarCodeTag) const {
    // Tags are compared in lower case. EAN8 "12-3" becomes "0000123", and interleaved "12345" gets
    // a leading zero to become "012345". Code39 keeps only the listed upper-case set, Code93 drops
    // bytes of 128 and above, and any other tag is returned unchanged.
    const std::string tag = Lower(ABarCodeTag);
    if (tag == "<ean8>") return PadLeftA(OnlyNumber(ABarCode), 7, '0');
    if (tag == "<ean13>") return PadLeftA(OnlyNumber(ABarCode), 12, '0');
    if (tag == "<upca>") return PadLeftA(OnlyNumber(ABarCode), 11, '0');
    if (tag == "<upce>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>" ||
        tag == "<code128c>") {
        return OnlyNumber(ABarCode);
    }
    if (tag == "<inter>") {
        TBytes digitos = OnlyNumber(ABarCode);
        if (digitos.size() % 2 != 0) digitos.insert(0, 1, '0');
        return digitos;
    }
    if (tag == "<code39>") {
        return OnlyCharsInSet(ABarCode, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./");
    }
    if (tag == "<code93>") {
        TBytes out;
        for (char ch : ABarCode) {
            if (static_cast<unsigned char>(ch) < 128) out += ch;
        }
        return out;
    }
    if (tag == "<codabar>") return OnlyCharsInSet(ABarCode, "0123456789ABCDabcd$+-./:");
    return ABarCode;
}

TBytes TPosPrinter::ProcessarComandoBMP(const TBytes& ConteudoBloco) {
    const TBytes conteudo = Trim(ConteudoBloco);
    if (conteudo.empty()) return {};
    const std::string_view inicio = std::string_view(conteudo).substr(0, 10);
    // When the first ten characters, or fewer, are only 0 and 1, the content is ASCII art, so
    // "0110\n1001" gives the rows "0110" and "1001".
    if (inicio.find_first_not_of("01") == std::string_view::npos) {
        std::vector<std::string> linhas;
        std::size_t pos = 0;
        // The text after the last '\n' is a line too. The content was trimmed, so no empty last
        // line appears.
        while (pos <= conteudo.size()) {
            std::size_t fim = conteudo.find('\n', pos);
            if (fim == TBytes::npos) fim = conteudo.size();
            std::string linha = conteudo.substr(pos, fim - pos);
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            linhas.push_back(linha);
            pos = fim + 1;
        }
        int largura = 0;
        int altura = 0;
        TBytes raster;
        ConverteAscIIParaRaster(linhas, largura, altura, raster);
        // When the conversion yields no usable image, nothing is printed.
        if (raster.empty() || largura <= 0 || altura <= 0) return {};
        return FPosPrinterClass->ComandoImprimirImagemRasterStr(raster, largura, altura);
    }
    // Base64 content is decoded into an image stream; anything else is taken as a file path.
    if (IsBase64(conteudo)) {
        return FPosPrinterClass->ComandoImprimirImagemStream(DecodeBase64Lenient(conteudo));
    }
    return FPosPrinterClass->ComandoImprimirImagemArquivo(conteudo);
}

TBytes TPosPrinter::ProcessarPosicionaXY(const TBytes& ConteudoBloco) {
    TPosPoint ponto;
    // "10,20" gives X 10 and Y 20, while "10" sets X only and leaves Y as the point was built.
    // Parts that are not numbers become 0.
    const std::size_t virgula = ConteudoBloco.find(',');
    if (virgula == TBytes::npos) {
        ponto.X = IntDef(ConteudoBloco, 0);
    } else {
        ponto.X = IntDef(ConteudoBloco.substr(0, virgula), 0);
        ponto.Y = IntDef(ConteudoBloco.substr(virgula + 1), 0);
    }
    return FPosPrinterClass->ComandoPosicionaModoPagina(ponto);
}

}  // namespace ruvelo
