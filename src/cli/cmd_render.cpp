// "render" and "print": one document through the engine with the document printer's settings.
// render writes to standard output exactly the bytes the printer would receive; print sends them
// to a port.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>

#include "cli/commands.h"
#include "core/base64.h"
#include "core/paths.h"
#include "posprinter/binary_stdio.h"
#include "posprinter/pos_printer.h"
#include "posprinter/text_routines.h"

namespace ruvelo::cli {

// Well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool Utf8Valido(std::string_view s) {
    // Each step consumes one whole character: the lead byte fixes how many continuation bytes
    // follow and the smallest code point that length may hold. For "é" (C3 A9): n = 1, cp = 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so it passes.
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned minimo = 0;
        unsigned cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, minimo = 0x80, cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, minimo = 0x800, cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, minimo = 0x10000, cp = b & 0x07u;
        } else {
            return false;
        }
        // The last byte of the sequence is at i + n and must lie inside the text, so a lead byte
        // near the end without enough following bytes fails.
        if (i + n >= s.size()) return false;  // cut short at the end
        for (std::size_t k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // The minimum rejects overlong forms, for example E0 80 80, which decodes to 0, below
        // 0x800. The other tests reject code points above U+10FFFF and surrogates.
        if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// Empty input counts as ASCII.
bool SoAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

namespace {

// At most nine digits, so the value stays below 10^9 and cannot overflow an int. Signs, spaces and
// empty text are rejected.
std::optional<int> ParseInt(const std::string& text, int minimo, int maximo = 999999999) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    // Both bounds are inclusive, so --copies, with a minimum of 0, accepts 0.
    if (v < minimo || v > maximo) return std::nullopt;
    return v;
}

TBytes LerDocumento(const std::string& nome) {
    // An empty name or "-" reads standard input to its end.
    if (nome.empty() || nome == "-") {
        return TBytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream in(PathFromUtf8(nome), std::ios::binary);
    if (!in) throw ERuveloError("Arquivo: " + nome + " não encontrado");
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) throw ERuveloError("Falha ao ler o arquivo " + nome);
    return ss.str();
}

int Executar(const char* comando, const TArgs& args, bool imprimir) {
    UsarStdioBinario();
    TOptions opts;
    std::string erro;
    std::vector<std::string> comValor = {"--columns", "--copies", "--encoding"};
    // --port is accepted as a valued option only when printing.
    if (imprimir) comValor.push_back("--port");
    if (!ParseOptions(args, comValor, {"--base64"}, opts, erro)) return UsageError(comando, erro);
    auto falhar = [comando](const std::string& msg) { return Failure(comando, msg); };
    auto usoErrado = [comando](const std::string& msg) { return UsageError(comando, msg); };
    int colunas = 48;
    int copias = 1;
    if (const std::string* v = opts.Find("--columns")) {
        // No receipt printer has anywhere near this many; a typo must not allocate gigabytes.
        const auto n = ParseInt(*v, 1, 1000);
        if (!n) return usoErrado("valor inválido para --columns: " + *v);
        colunas = *n;
    }
    if (const std::string* v = opts.Find("--copies")) {
        const auto n = ParseInt(*v, 0);
        if (!n) return usoErrado("valor inválido para --copies: " + *v);
        copias = *n;
    }
    // The printer reads Windows-1252; editors write UTF-8. Unless told, a document that is UTF-8
    // is converted, one that is not goes out as it is.
    std::string codificacao = "auto";
    if (const std::string* v = opts.Find("--encoding")) {
        if (*v != "utf-8" && *v != "cp1252") {
            return usoErrado("valor inválido para --encoding: " + *v + " (use utf-8 ou cp1252)");
        }
        codificacao = *v;
    }
    const std::string* porta = opts.Find("--port");
    // print needs a non-empty port, checked before any input is read.
    if (imprimir && (porta == nullptr || porta->empty())) return usoErrado("informe --port PORTA");
    if (opts.Positional.size() > 1) return usoErrado("informe no máximo um ARQUIVO");

    try {
        TBytes documento = LerDocumento(opts.Positional.empty() ? "" : opts.Positional[0]);
        // Base64 is decoded first, so the encoding checks below apply to the decoded document.
        if (opts.Find("--base64") != nullptr) documento = DecodeBase64Lenient(documento);
        // With utf-8, invalid input is refused and valid input is always converted. With cp1252
        // there is no conversion. With auto, only non-ASCII text that is valid UTF-8 is converted.
        if (codificacao == "utf-8" && !Utf8Valido(documento)) {
            return falhar("o documento não é UTF-8 válido (use --encoding cp1252)");
        }
        if (codificacao == "utf-8" ||
            (codificacao == "auto" && !SoAscii(documento) && Utf8Valido(documento))) {
            // Characters are counted before conversion by skipping continuation bytes. If the
            // converted text is shorter, the shortfall is reported as omitted characters: three
            // characters that come out as two bytes report 1.
            std::size_t caracteres = 0;
            for (char c : documento) caracteres += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            documento = Utf8ToCp1252(documento);
            // The note appears only for auto, where the user did not ask for the conversion.
            if (codificacao == "auto") {
                std::fprintf(stderr,
                             "ruvelo-print %s: nota: documento em UTF-8 convertido para "
                             "Windows-1252 (--encoding cp1252 envia os bytes como estão)\n",
                             comando);
            }
            if (caracteres > documento.size()) {
                std::fprintf(stderr,
                             "ruvelo-print %s: aviso: %zu caractere(s) sem equivalente em "
                             "Windows-1252 omitido(s)\n",
                             comando, caracteres - documento.size());
            }
        }

        TPosPrinter impressora;
        impressora.OnWarning = [comando](const std::string& aviso) {
            std::fprintf(stderr, "ruvelo-print %s: aviso: %s\n", comando, aviso.c_str());
        };
        // Fixed settings shared by render and print, so both produce the same byte stream for a
        // document.
        impressora.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        impressora.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        impressora.SetColunasFonteNormal(colunas);
        impressora.SetLinhasEntreCupons(30);
        impressora.SetEspacoEntreLinhas(5);
        impressora.SetCortaPapel(true);
        TBytes saida;
        if (imprimir) {
            impressora.SetPorta(*porta);
            // Only print checks the printer. render has no device to ask.
            impressora.SetVerificarImpressora(true);
        } else {
            // A port that opens nothing: the bytes are taken before they would be written.
            impressora.SetPorta("NULL");
            impressora.SetVerificarImpressora(false);
            // Each chunk bound for the device is appended to saida and marked handled, so render
            // collects exactly the bytes print would send.
            impressora.OnEnviarStringDevice = [&saida](const std::string& bytes, bool& tratado) {
                saida += bytes;
                tratado = true;
            };
        }
        impressora.Ativar();
        // Copies are passed as parsed, including 0.
        impressora.Imprimir(documento, false, true, false, copias);
        impressora.Desativar();

        if (!imprimir) {
            // An empty output writes nothing, but the flush is still checked.
            if (!saida.empty() &&
                std::fwrite(saida.data(), 1, saida.size(), stdout) != saida.size()) {
                return falhar("falha ao escrever na saída padrão");
            }
            if (std::fflush(stdout) != 0) return falhar("falha ao escrever na saída padrão");
        }
    } catch (const std::exception& e) {
        return falhar(e.what());
    }
    return 0;
}

}  // namespace

int RunRender(const TArgs& args) { return Executar("render", args, false); }

int RunPrint(const TArgs& args) { return Executar("print", args, true); }

}  // namespace ruvelo::cli
