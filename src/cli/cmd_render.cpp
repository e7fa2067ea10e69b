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

#include "cli/commands.h"
#include "core/base64.h"
#include "core/paths.h"
#include "posprinter/binary_stdio.h"
#include "posprinter/pos_printer.h"

namespace ruvelo::cli {
namespace {

std::optional<int> ParseInt(const std::string& text, int minimo, int maximo = 999999999) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < minimo || v > maximo) return std::nullopt;
    return v;
}

TBytes LerDocumento(const std::string& nome) {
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
    std::vector<std::string> comValor = {"--columns", "--copies"};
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
    const std::string* porta = opts.Find("--port");
    if (imprimir && (porta == nullptr || porta->empty())) return usoErrado("informe --port PORTA");
    if (opts.Positional.size() > 1) return usoErrado("informe no máximo um ARQUIVO");

    try {
        TBytes documento = LerDocumento(opts.Positional.empty() ? "" : opts.Positional[0]);
        if (opts.Find("--base64") != nullptr) documento = DecodeBase64Lenient(documento);

        TPosPrinter impressora;
        impressora.SetModelo(TPosPrinterModelo::ppEscPosEpson);
        impressora.SetPaginaDeCodigo(TPosPaginaCodigo::pc1252);
        impressora.SetColunasFonteNormal(colunas);
        impressora.SetLinhasEntreCupons(30);
        impressora.SetEspacoEntreLinhas(5);
        impressora.SetCortaPapel(true);
        TBytes saida;
        if (imprimir) {
            impressora.SetPorta(*porta);
            impressora.SetVerificarImpressora(true);
        } else {
            // A port that opens nothing: the bytes are taken before they would be written.
            impressora.SetPorta("NULL");
            impressora.SetVerificarImpressora(false);
            impressora.OnEnviarStringDevice = [&saida](const std::string& bytes, bool& tratado) {
                saida += bytes;
                tratado = true;
            };
        }
        impressora.Ativar();
        impressora.Imprimir(documento, false, true, false, copias);
        impressora.Desativar();

        if (!imprimir) {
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
