// "ports" lists the printer ports as the window shows them; "send" writes a file's bytes,
// unchanged, to one port.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "cli/commands.h"
#include "core/paths.h"
#include "device/pos_device.h"

namespace ruvelo::cli {

int RunPorts(const TArgs& args) {
    TOptions options;
    std::string error;
    // No options and no arguments are accepted.
    if (!ParseOptions(args, {}, {}, options, error)) return UsageError("ports", error);
    if (!options.Positional.empty()) {
        return UsageError("ports", "argumento inesperado: " + options.Positional.front());
    }
    try {
        const std::vector<std::string> portas = ListarPortas();
        // Ports are numbered from 1, in the order ListarPortas returns them.
        for (size_t i = 0; i < portas.size(); ++i) {
            std::printf("%zu - %s\n", i + 1, portas[i].c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ruvelo-print ports: %s\n", e.what());
        return 1;
    }
    // Exit 1 if stdout cannot be flushed, so a list that failed to write is not reported as
    // success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int RunSend(const TArgs& args) {
    TOptions options;
    std::string error;
    if (!ParseOptions(args, {"--port"}, {}, options, error)) return UsageError("send", error);
    if (options.Find("--port") == nullptr) return UsageError("send", "informe --port PORTA");
    if (options.Positional.size() != 1) return UsageError("send", "informe um ARQUIVO");
    const std::string& arquivo = options.Positional[0];
    // Binary mode, so the bytes reach the port exactly as stored, with no newline translation.
    std::ifstream in(PathFromUtf8(arquivo), std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "ruvelo-print send: não foi possível ler o arquivo %s\n",
                     arquivo.c_str());
        return 1;
    }
    const TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() rather than fail(): reaching end of file is the normal stop, and only a read error is
    // reported. An empty file is sent as zero bytes.
    if (in.bad()) {
        std::fprintf(stderr, "ruvelo-print send: erro lendo o arquivo %s\n", arquivo.c_str());
        return 1;
    }
    try {
        TPosDevice device;
        device.SetPorta(*options.Find("--port"));
        device.Ativar();
        try {
            device.EnviaString(bytes);
        } catch (...) {
            device.Desativar();
            throw;
        }
        device.Desativar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ruvelo-print send: %s\n", e.what());
        return 1;
    }
    // Nothing was written to stdout, so there is no flush to check.
    return 0;
}

}  // namespace ruvelo::cli
