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
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace ruvelo {

class TPosTags;

// Tag names to values, for the lookup every tag of every document goes through. Names are short
// and differ in their length, first letters or last letter, so a hash of those and an open table
// of a few times the names' count answer in one or two probes. The first of equal names wins.
template <typename T>
class TPosTagTable {
public:
    void Clear() {
        FSlots.clear();
        FCount = 0;
    }
    void Add(std::string_view nome, T valor) {
        if ((FCount + 1) * 4 > FSlots.size()) Crescer();
        if (Inserir(std::string(nome), std::move(valor))) ++FCount;
    }
    const T* Find(std::string_view nome) const {
        if (FSlots.empty()) return nullptr;
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = Hash(nome) & mask;; i = (i + 1) & mask) {
            const TSlot& slot = FSlots[i];
            if (!slot.usado) return nullptr;
            if (slot.nome == nome) return &slot.valor;
        }
    }

private:
    struct TSlot {
        std::string nome;
        T valor{};
        bool usado = false;
    };
    static std::size_t Hash(std::string_view s) noexcept {
        const std::size_t n = s.size();
        std::size_t h = n;
        if (n > 0) h = h * 31 + static_cast<unsigned char>(s[n / 2]);
        if (n > 1)
            h = h * 31 + static_cast<unsigned char>(s[1]) +
                static_cast<unsigned char>(s[n - 2]) * 7;
        if (n > 2) h = h * 31 + static_cast<unsigned char>(s[2]);
        return h ^ (h >> 7);
    }
    bool Inserir(std::string nome, T valor) {
        const std::size_t mask = FSlots.size() - 1;
        for (std::size_t i = Hash(nome) & mask;; i = (i + 1) & mask) {
            TSlot& slot = FSlots[i];
            if (!slot.usado) {
                slot.nome = std::move(nome);
                slot.valor = std::move(valor);
                slot.usado = true;
                return true;
            }
            if (slot.nome == nome) return false;
        }
    }
    void Crescer() {
        std::vector<TSlot> antigos = std::move(FSlots);
        FSlots.assign(antigos.empty() ? 64 : antigos.size() * 2, TSlot{});
        for (TSlot& slot : antigos) {
            if (slot.usado) Inserir(std::move(slot.nome), std::move(slot.valor));
        }
    }

    std::vector<TSlot> FSlots;  // a power of two in size, at most a quarter used
    std::size_t FCount = 0;
};

class TPosTag {
public:
    std::string Ajuda;  // UTF-8 help text
    bool EhBloco = false;
    int32_t Sequencia = 0;  // 1-based position in the registry
    const std::string& Nome() const { return FNome; }
    // Trimmed, lower-cased, with "<" added in front and ">" at the end when missing.
    void SetNome(const std::string& value);

private:
    friend class TPosTags;
    std::string FNome;
    TPosTags* FDono = nullptr;  // told when the name changes, to drop its index
};

class TPosTags {
public:
    TPosTags() = default;
    TPosTags(const TPosTags&) = delete;
    TPosTags& operator=(const TPosTags&) = delete;

    TPosTag& NovaTag();
    // The first tag whose name equals `ATag` lower-cased; nullptr when none.
    const TPosTag* AcharTag(std::string_view ATag) const;
    std::size_t Count() const { return FItems.size(); }
    const TPosTag& operator[](std::size_t i) const { return *FItems[i]; }

private:
    friend class TPosTag;
    // Every tag is looked up once per occurrence in every document: the index is built on the
    // first lookup after a change instead of walking the registry each time.
    void IndexarSeNecessario() const;

    std::vector<std::unique_ptr<TPosTag>> FItems;
    mutable TPosTagTable<const TPosTag*> FIndice;
    mutable bool FIndiceValido = false;
};

// The next tag at or after `start` (0-based): its text lower-cased and its position. A stray "<"
// before the tag's own "<" stays text. Returns false when no complete tag is left.
bool AcharProximaTag(const TBytes& S, std::size_t start, std::string& ATag, std::size_t& APos);

class TPosTagProcessor {
public:
    using TAdicionarTexto = std::function<void(std::string_view ATexto)>;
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
    // `lower` is `src` lower-cased; nested blocks decode views of both instead of copies.
    void Decodificar(std::string_view src, std::string_view lower, TBytes& out);
    TBytes TraduzirBloco(const std::string& ATag, std::string_view conteudo,
                         std::string_view conteudoLower);

    int32_t FNivel = 0;
};

}  // namespace ruvelo
