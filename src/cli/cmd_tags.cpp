// "tags": the tag language as the engine knows it, one tag a line with its help text, for whoever
// writes or checks a ticket template.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "posprinter/pos_printer.h"

namespace ruvelo::cli {
namespace {

struct TLinha {
    std::string Uso;
    std::string Ajuda;
};

// Columns of UTF-8 text: continuation bytes take none.
std::size_t Largura(const std::string& s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

}  // namespace

int RunTags(const TArgs& args) {
    TOptions opts;
    std::string erro;
    if (!ParseOptions(args, {}, {}, opts, erro)) return UsageError("tags", erro);
    if (!opts.Positional.empty()) return UsageError("tags", "não aceita argumentos");
    // The registry of a fresh component is the tag language; the same name may be registered
    // twice, with two help texts that both say something.
    TPosPrinter impressora;
    const TPosTags& tags = impressora.TagProcessor().Tags;
    std::vector<TLinha> linhas;
    for (std::size_t i = 0; i < tags.Count(); ++i) {
        const TPosTag& tag = tags[i];
        std::string uso = tag.Nome();
        if (tag.EhBloco) uso += "...</" + tag.Nome().substr(1);
        std::string ajuda = tag.Ajuda.empty() ? "Avança para a próxima página" : tag.Ajuda;
        for (char& c : ajuda) {
            if (c == '\n' || c == '\r') c = ' ';
        }
        bool repetida = false;
        for (TLinha& l : linhas) {
            if (l.Uso == uso) {
                l.Ajuda += "; " + ajuda;
                repetida = true;
            }
        }
        if (!repetida) linhas.push_back({uso, ajuda});
    }
    std::size_t largura = 0;
    for (const TLinha& l : linhas) largura = std::max(largura, Largura(l.Uso));
    std::printf("Tags dos documentos (um bloco envolve texto: <ce>texto</ce>):\n\n");
    for (const TLinha& l : linhas) {
        std::printf("  %s%s  %s\n", l.Uso.c_str(),
                    std::string(largura - Largura(l.Uso), ' ').c_str(), l.Ajuda.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace ruvelo::cli
