// The tag language scanner.
#include "posprinter/pos_tag_processor.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

namespace ruvelo {
namespace {

// Every document is lowered once before its tags are searched: eight bytes at a time, as only
// the ASCII capitals change.
std::string AsciiLower(std::string_view s) {
    std::string out(s);
    char* p = out.data();
    const std::size_t n = out.size();
    std::size_t i = 0;
    constexpr uint64_t kUns = 0x0101010101010101ULL;
    for (; i + 8 <= n; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, 8);
        const uint64_t septeto = w & (0x7F * kUns);
        const uint64_t desdeA = septeto + (0x80 - 'A') * kUns;   // bit 7: byte >= 'A'
        const uint64_t depoisZ = septeto + (0x7F - 'Z') * kUns;  // bit 7: byte > 'Z'
        const uint64_t maiuscula = (desdeA ^ depoisZ) & ~w & (0x80 * kUns);
        w |= maiuscula >> 2;  // 0x80 >> 2 is the 0x20 that makes a capital small
        std::memcpy(p + i, &w, 8);
    }
    for (; i < n; ++i) {
        if (p[i] >= 'A' && p[i] <= 'Z') p[i] = static_cast<char>(p[i] - 'A' + 'a');
    }
    return out;
}

bool TemMaiuscula(std::string_view s) {
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') return true;
    }
    return false;
}

// Finds the next tag in an already lower-cased text.
bool NextTag(std::string_view lower, std::size_t start, std::size_t& pos, std::size_t& len) {
    const std::size_t open = lower.find('<', start);
    if (open == std::string_view::npos) return false;
    const std::size_t close = lower.find('>', open + 1);
    if (close == std::string_view::npos) return false;
    pos = lower.rfind('<', close);  // the last "<" before the ">" starts the tag
    len = close - pos + 1;
    return true;
}

}  // namespace

void TPosTag::SetNome(const std::string& value) {
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    std::string nome;
    if (first != std::string::npos) {
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        nome = AsciiLower(std::string_view(value).substr(first, last - first + 1));
    }
    const bool endsWithGt = !nome.empty() && nome.back() == '>';
    if (nome.empty() || nome.front() != '<') nome.insert(0, 1, '<');
    if (!endsWithGt) nome += '>';
    FNome = nome;
    if (FDono != nullptr) FDono->FIndiceValido = false;
}

TPosTag& TPosTags::NovaTag() {
    FItems.push_back(std::make_unique<TPosTag>());
    FItems.back()->Sequencia = static_cast<int32_t>(FItems.size());
    FItems.back()->FDono = this;
    FIndiceValido = false;
    return *FItems.back();
}

void TPosTags::IndexarSeNecessario() const {
    if (FIndiceValido) return;
    FIndice.Clear();
    for (const auto& tag : FItems) FIndice.Add(tag->Nome(), tag.get());
    FIndiceValido = true;
}

const TPosTag* TPosTags::AcharTag(std::string_view ATag) const {
    IndexarSeNecessario();
    // Registered names are in lower case, and the scanner hands over lowered tags.
    const TPosTag* const* tag = FIndice.Find(ATag);
    if (tag == nullptr && TemMaiuscula(ATag)) tag = FIndice.Find(AsciiLower(ATag));
    return tag == nullptr ? nullptr : *tag;
}

bool AcharProximaTag(const TBytes& S, std::size_t start, std::string& ATag, std::size_t& APos) {
    std::size_t len = 0;
    // Only '<' and '>' matter for the search, so the raw text serves as well as a lowered copy.
    if (!NextTag(S, start, APos, len)) return false;
    ATag = AsciiLower(std::string_view(S).substr(APos, len));
    return true;
}

namespace {

// Counts the decode nesting for as long as one decode runs, also when a translator throws.
struct TNivelGuard {
    int32_t& nivel;
    explicit TNivelGuard(int32_t& n) : nivel(n) { ++nivel; }
    ~TNivelGuard() { --nivel; }
    TNivelGuard(const TNivelGuard&) = delete;
    TNivelGuard& operator=(const TNivelGuard&) = delete;
};

}  // namespace

TBytes TPosTagProcessor::DecodificarTagsFormatacao(const TBytes& ABinaryString) {
    if (!TraduzirTags) return ABinaryString;
    const std::string lower = AsciiLower(ABinaryString);
    TBytes out;
    out.reserve(ABinaryString.size());
    TNivelGuard guard(FNivel);
    Decodificar(ABinaryString, lower, out);
    return out;
}

void TPosTagProcessor::Decodificar(std::string_view src, std::string_view lower, TBytes& out) {
    auto append = [this, &out](std::string_view piece) {
        if (piece.empty()) return;
        out.append(piece);
        if (FNivel == 1 && OnAdicionarTexto) OnAdicionarTexto(piece);
    };

    std::unordered_map<std::string, std::size_t> semFechamento;
    std::string tag;
    std::string closing;
    std::size_t last = 0;  // first byte not consumed yet
    std::size_t pos = 0;
    std::size_t len = 0;
    while (NextTag(lower, last, pos, len)) {
        append(src.substr(last, pos - last));
        tag.assign(lower.substr(pos, len));
        const TPosTag* registered = Tags.AcharTag(tag);
        if (registered == nullptr) {
            append(tag);
        } else if (!registered->EhBloco) {
            append(TraduzirTag(tag));
        } else {
            // Walking tag by tag to the first equal closing tag reaches exactly the first
            // occurrence of its text in the lowered string, so a plain search does the same.
            closing.assign("</");
            closing.append(tag, 1);
            // Once a closing tag is missing from some point on, it is missing from every later
            // point too: a text full of unclosed blocks must not be searched again each time.
            std::size_t end = std::string_view::npos;
            const auto miss = semFechamento.find(closing);
            if (miss == semFechamento.end() || miss->second > pos) {
                end = lower.find(closing, pos + len);
                if (end == std::string_view::npos) semFechamento[closing] = pos;
            }
            if (end != std::string_view::npos) {
                const std::size_t inicio = pos + len;
                append(TraduzirBloco(tag, src.substr(inicio, end - inicio),
                                     lower.substr(inicio, end - inicio)));
                len = end + closing.size() - pos;
            }
        }
        last = pos + len;
    }
    append(src.substr(last));
}

TBytes TPosTagProcessor::TraduzirTag(const std::string& ATag) {
    TBytes result;
    if (ATag.empty() || IgnorarTags || !OnTraduzirTag) return result;
    OnTraduzirTag(ATag, result);
    return result;
}

TBytes TPosTagProcessor::TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco) {
    return TraduzirBloco(ATag, ConteudoBloco, AsciiLower(ConteudoBloco));
}

TBytes TPosTagProcessor::TraduzirBloco(const std::string& ATag, std::string_view conteudo,
                                       std::string_view conteudoLower) {
    TBytes result(conteudo);
    if (ATag.empty() || IgnorarTags || ATag == "<ignorar_tags>") return result;
    if (OnBlockStart) OnBlockStart(ATag);
    TBytes decoded;
    if (TraduzirTags) {
        decoded.reserve(conteudo.size());
        TNivelGuard guard(FNivel);
        Decodificar(conteudo, conteudoLower, decoded);
    } else {
        decoded = result;
    }
    if (OnTraduzirTagBloco) OnTraduzirTagBloco(ATag, decoded, result);
    return result;
}

void TPosTagProcessor::AdicionarTags(const std::vector<std::string>& names,
                                     const std::vector<std::string>& helps, bool EhBloco) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        TPosTag& tag = Tags.NovaTag();
        tag.SetNome(names[i]);
        tag.EhBloco = EhBloco;
        tag.Ajuda = i < helps.size() ? helps[i] : std::string();
    }
}

}  // namespace ruvelo
