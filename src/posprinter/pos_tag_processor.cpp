// The tag language scanner.
#include "posprinter/pos_tag_processor.h"

#include <string_view>
#include <unordered_map>

namespace ruvelo {
namespace {

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Finds the next tag in an already lower-cased text.
bool NextTag(const std::string& lower, std::size_t start, std::size_t& pos, std::size_t& len) {
    const std::size_t open = lower.find('<', start);
    if (open == std::string::npos) return false;
    const std::size_t close = lower.find('>', open + 1);
    if (close == std::string::npos) return false;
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
}

TPosTag& TPosTags::NovaTag() {
    FItems.push_back(std::make_unique<TPosTag>());
    FItems.back()->Sequencia = static_cast<int32_t>(FItems.size());
    return *FItems.back();
}

const TPosTag* TPosTags::AcharTag(const std::string& ATag) const {
    const std::string wanted = AsciiLower(ATag);
    for (const auto& tag : FItems) {
        if (tag->Nome() == wanted) return tag.get();
    }
    return nullptr;
}

bool AcharProximaTag(const TBytes& S, std::size_t start, std::string& ATag, std::size_t& APos) {
    std::size_t len = 0;
    // Only '<' and '>' matter for the search, so the raw text serves as well as a lowered copy.
    if (!NextTag(S, start, APos, len)) return false;
    ATag = AsciiLower(std::string_view(S).substr(APos, len));
    return true;
}

TBytes TPosTagProcessor::DecodificarTagsFormatacao(const TBytes& ABinaryString) {
    if (!TraduzirTags) return ABinaryString;
    struct TNivelGuard {
        int32_t& nivel;
        explicit TNivelGuard(int32_t& n) : nivel(n) { ++nivel; }
        ~TNivelGuard() { --nivel; }
        TNivelGuard(const TNivelGuard&) = delete;
        TNivelGuard& operator=(const TNivelGuard&) = delete;
    } guard(FNivel);

    const std::string lower = AsciiLower(ABinaryString);
    TBytes out;
    out.reserve(ABinaryString.size());
    auto append = [this, &out](std::string_view piece) {
        if (piece.empty()) return;
        out.append(piece);
        if (FNivel == 1 && OnAdicionarTexto) OnAdicionarTexto(TBytes(piece));
    };

    const std::string_view src(ABinaryString);
    std::unordered_map<std::string, std::size_t> semFechamento;
    std::size_t last = 0;  // first byte not consumed yet
    std::size_t pos = 0;
    std::size_t len = 0;
    while (NextTag(lower, last, pos, len)) {
        append(src.substr(last, pos - last));
        const std::string tag = lower.substr(pos, len);
        const TPosTag* registered = Tags.AcharTag(tag);
        TBytes translation;
        if (registered == nullptr) {
            translation = tag;
        } else if (!registered->EhBloco) {
            translation = TraduzirTag(tag);
        } else {
            // Walking tag by tag to the first equal closing tag reaches exactly the first
            // occurrence of its text in the lowered string, so a plain search does the same.
            const std::string closing = "</" + tag.substr(1);
            // Once a closing tag is missing from some point on, it is missing from every later
            // point too: a text full of unclosed blocks must not be searched again each time.
            std::size_t end = std::string::npos;
            const auto miss = semFechamento.find(closing);
            if (miss == semFechamento.end() || miss->second > pos) {
                end = lower.find(closing, pos + len);
                if (end == std::string::npos) semFechamento[closing] = pos;
            }
            if (end != std::string::npos) {
                const TBytes content(src.substr(pos + len, end - pos - len));
                translation = TraduzirTagBloco(tag, content);
                len = end + closing.size() - pos;
            }
        }
        append(translation);
        last = pos + len;
    }
    append(src.substr(last));
    return out;
}

TBytes TPosTagProcessor::TraduzirTag(const std::string& ATag) {
    TBytes result;
    if (ATag.empty() || IgnorarTags || !OnTraduzirTag) return result;
    OnTraduzirTag(ATag, result);
    return result;
}

TBytes TPosTagProcessor::TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco) {
    TBytes result = ConteudoBloco;
    if (ATag.empty() || IgnorarTags || ATag == "<ignorar_tags>") return result;
    if (OnBlockStart) OnBlockStart(ATag);
    const TBytes decoded = DecodificarTagsFormatacao(ConteudoBloco);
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
