// ruvelo-print: the command-line front-end of the store printing service.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

const char kUsage[] =
    "uso: ruvelo-print <comando> [opções]\n"
    "\n"
    "  demo [--out DIR]\n"
    "      serviço completo com plataforma e impressoras de demonstração\n"
    "  run [--config ARQUIVO] [--logs PASTA] [--interval SEGUNDOS]\n"
    "      executa o serviço de impressão\n"
    "  configure --token TOKEN --url URL [--config ARQUIVO]\n"
    "      grava as configurações (--token - lê o token da entrada padrão)\n"
    "  ports\n"
    "      lista as portas de impressora\n"
    "  send --port PORTA ARQUIVO\n"
    "      envia um arquivo, sem alterações, para uma porta\n"
    "  render [--columns N] [--copies N] [--base64] [ARQUIVO]\n"
    "      converte um documento em bytes ESC/POS na saída padrão\n"
    "  print --port PORTA [--columns N] [--copies N] [--base64] [ARQUIVO]\n"
    "      imprime um documento\n"
    "      (render e print: --encoding utf-8|cp1252; sem ela, um documento UTF-8 é convertido)\n"
    "  tags\n"
    "      lista as tags dos documentos\n"
    "  simulate --listen HOST:PORTA [--token TOKEN] [--new-order-every SEGUNDOS]\n"
    "      plataforma de teste local\n"
    "  virtual-printer --listen HOST:PORTA --out PASTA [--name NOME] [--paper-out]\n"
    "      impressora TCP de teste local\n";

struct TCommand {
    const char* Name;
    int (*Run)(const ruvelo::cli::TArgs&);
};

const TCommand kCommands[] = {
    {"demo", ruvelo::cli::RunDemo},
    {"run", ruvelo::cli::RunService},
    {"configure", ruvelo::cli::RunConfigure},
    {"ports", ruvelo::cli::RunPorts},
    {"send", ruvelo::cli::RunSend},
    {"render", ruvelo::cli::RunRender},
    {"print", ruvelo::cli::RunPrint},
    {"simulate", ruvelo::cli::RunSimulate},
    {"virtual-printer", ruvelo::cli::RunVirtualPrinter},
    {"tags", ruvelo::cli::RunTags},
    // One command a line, so that each new command is a line of its own.
};

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = ruvelo::cli::CommandLineUtf8(argc, argv);
    if (args.size() < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& name = args[1];
    if (name == "--help" || name == "-h" || name == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (const TCommand& command : kCommands) {
        if (name == command.Name) {
            try {
                return command.Run(ruvelo::cli::TArgs(args.begin() + 2, args.end()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "ruvelo-print %s: %s\n", name.c_str(), e.what());
                return 1;
            }
        }
    }
    std::fprintf(stderr, "ruvelo-print: comando desconhecido: %s\n", name.c_str());
    std::fputs(kUsage, stderr);
    return 1;
}
