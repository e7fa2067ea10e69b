// The tag language scanner: finds tags in a byte string, looks them up in a registry and replaces
// them by what the bound translators return. Text outside tags passes through unchanged; malformed
// markup never raises (a "<" without ">" is text, unknown tags stay in lower case, a block without
// its closing tag loses only its opening tag). Exceptions of the translators propagate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

class TPosTag {
public:
    std::string Ajuda;  // UTF-8 help text
    bool EhBloco = false;
    int32_t Sequencia = 0;  // 1-based position in the registry
    const std::string& Nome() const { return FNome; }
    // Trimmed, lower-cased, with "<" added in front and ">" at the end when missing.
    void SetNome(const std::string& value);

private:
    std::string FNome;
};

class TPosTags {
public:
    TPosTag& NovaTag();
    // The first tag whose name equals `ATag` lower-cased; nullptr when none.
    const TPosTag* AcharTag(const std::string& ATag) const;
    std::size_t Count() const { return FItems.size(); }
    const TPosTag& operator[](std::size_t i) const { return *FItems[i]; }

private:
    std::vector<std::unique_ptr<TPosTag>> FItems;
};

// The next tag at or after `start` (0-based): its text lower-cased and its position. A stray "<"
// before the tag's own "<" stays text. Returns false when no complete tag is left.
bool AcharProximaTag(const TBytes& S, std::size_t start, std::string& ATag, std::size_t& APos);

class TPosTagProcessor {
public:
    using TAdicionarTexto = std::function<void(const TBytes& ATexto)>;
    using TTraduzirTag = std::function<void(const std::string& ATag, TBytes& TagTraduzida)>;
    using TTraduzirTagBloco = std::function<void(
        const std::string& ATag, const TBytes& ConteudoBloco, TBytes& BlocoTraduzido)>;

    bool IgnorarTags = false;
    TAdicionarTexto OnAdicionarTexto;  // pieces appended at nesting depth 1 only
    TTraduzirTag OnTraduzirTag;
    TTraduzirTagBloco OnTraduzirTagBloco;
    // Runs right before a block's content is decoded, for translators that need the state the
    // block starts from; OnTraduzirTagBloco follows for the same block unless decoding throws.
    std::function<void(const std::string& ATag)> OnBlockStart;
    TPosTags Tags;
    bool TraduzirTags = true;
    int32_t Nivel() const { return FNivel; }

    TBytes DecodificarTagsFormatacao(const TBytes& ABinaryString);
    TBytes TraduzirTag(const std::string& ATag);
    TBytes TraduzirTagBloco(const std::string& ATag, const TBytes& ConteudoBloco);
    // Registers `names` with the parallel `helps` (missing ones empty), all with one block flag.
    void AdicionarTags(const std::vector<std::string>& names, const std::vector<std::string>& helps,
                       bool EhBloco);

private:
    int32_t FNivel = 0;
};

}  // namespace ruvelo
