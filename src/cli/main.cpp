// ruvelo-print: the command-line front-end of the store printing service.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "ruvelo_version.h"

namespace ruvelo::cli {
namespace {

#ifdef RUVELO_HAVE_SIMULATOR
// Becomes the Built field of the demo, simulate and virtual-printer rows. The command list hides
// those rows in builds without the simulator.
constexpr bool kSimulatorBuilt = true;
#else
constexpr bool kSimulatorBuilt = false;
#endif

// The row order is the order of the command list. FindCommand searches these rows linearly by
// exact name. An empty Usage means the command takes no arguments, and Help is either "" or lines
// that each end in a newline, because PrintCommandHelp adds none after it.
const std::vector<TCommandInfo> kCommands = {
    {"run", RunService, "[--config ARQUIVO] [--logs PASTA] [--interval SEGUNDOS] [--trace ARQUIVO]",
     "executa o serviço de impressão",
     "  --config ARQUIVO  arquivo de configurações (padrão: ruvelo.ini ao lado do programa)\n"
     "  --logs PASTA      registros de atividade, de erros da plataforma e o estado do serviço\n"
     "                    (padrão: logs ao lado do programa)\n"
     "  --interval S      segundos entre o fim de um ciclo e o início do próximo (padrão: 30)\n"
     "  --trace ARQUIVO   grava no ARQUIVO o rastreamento byte a byte da impressora\n"
     "O arquivo de configurações é relido antes de cada ciclo quando mudou (e com SIGHUP).\n"},
    {"configure", RunConfigure, "--token TOKEN --url URL [--config ARQUIVO] [--logs PASTA]",
     "grava o token e a URL da plataforma",
     "  --token TOKEN     token do cliente; \"-\" lê o token da entrada padrão\n"
     "  --url URL         URL base da API da plataforma\n"
     "  --config ARQUIVO  arquivo de configurações (padrão: ruvelo.ini ao lado do programa)\n"
     "  --logs PASTA      pasta dos registros do serviço, para saber se ele está em execução\n"},
    {"status", RunStatus, "[--config ARQUIVO] [--logs PASTA] [--json]",
     "mostra o estado do serviço em execução",
     "  --logs PASTA      pasta dos registros do serviço (padrão: logs ao lado do programa)\n"
     "  --config ARQUIVO  somente o serviço que usa este arquivo de configurações\n"
     "  --json            o estado em JSON\n"
     "Saída 0: último ciclo com sucesso; 1: último ciclo falhou; 3: nenhum serviço em execução.\n"},
    {"diagnose", RunDiagnose, "[--config ARQUIVO] [--logs PASTA] [--test-print]",
     "verifica configurações, plataforma e impressoras",
     "  --config ARQUIVO  arquivo de configurações (padrão: ruvelo.ini ao lado do programa)\n"
     "  --logs PASTA      pasta dos registros de erros da plataforma\n"
     "  --test-print      imprime um ticket de teste em cada impressora\n"
     "Saída 0 somente quando tudo funciona.\n"},
    {"ports", RunPorts, "", "lista as portas de impressora", ""},
    {"send", RunSend, "--port PORTA ARQUIVO", "envia um arquivo, sem alterações, para uma porta",
     "  --port PORTA      a porta da impressora (veja ruvelo-print ports)\n"},
    {"render", RunRender, "[--columns N] [--copies N] [--base64] [--encoding E] [ARQUIVO]",
     "converte um documento em bytes ESC/POS na saída padrão",
     "  --columns N       colunas da fonte normal (padrão: 48)\n"
     "  --copies N        número de cópias (padrão: 1)\n"
     "  --base64          o documento está em Base64\n"
     "  --encoding E      utf-8 ou cp1252 (padrão: um documento UTF-8 é convertido para cp1252)\n"
     "  ARQUIVO           o documento; sem ele ou com \"-\", a entrada padrão\n"},
    {"print", RunPrint,
     "--port PORTA [--columns N] [--copies N] [--base64] [--encoding E] [ARQUIVO]",
     "imprime um documento",
     "  --port PORTA      a porta da impressora (veja ruvelo-print ports)\n"
     "  --columns N       colunas da fonte normal (padrão: 48)\n"
     "  --copies N        número de cópias (padrão: 1)\n"
     "  --base64          o documento está em Base64\n"
     "  --encoding E      utf-8 ou cp1252 (padrão: um documento UTF-8 é convertido para cp1252)\n"
     "  ARQUIVO           o documento; sem ele ou com \"-\", a entrada padrão\n"},
    {"tags", RunTags, "", "lista as tags dos documentos com o que cada uma faz", ""},
    {"demo", RunDemo, "[--out PASTA]",
     "serviço completo com plataforma e impressoras de demonstração",
     "  --out PASTA       onde os tickets impressos aparecem (padrão: demo-out)\n",
     kSimulatorBuilt},
    {"simulate", RunSimulate, "--listen HOST:PORTA [--token TOKEN] [--new-order-every SEGUNDOS]",
     "plataforma de teste local",
     "  --listen HOST:PORTA        endereço de escuta (somente 127.0.0.1 ou localhost)\n"
     "  --token TOKEN              token aceito\n"
     "  --new-order-every S        cria um pedido novo a cada S segundos\n",
     kSimulatorBuilt},
    {"virtual-printer", RunVirtualPrinter,
     "--listen HOST:PORTA --out PASTA [--name NOME] [--paper-out]", "impressora TCP de teste local",
     "  --listen HOST:PORTA  endereço de escuta\n"
     "  --out PASTA          onde os trabalhos recebidos são gravados\n"
     "  --name NOME          nome da impressora nos arquivos\n"
     "  --paper-out          responde sem papel\n",
     kSimulatorBuilt},
    {"preview", RunPreview,
     "[--columns N] [--out ARQUIVO.png] [--escpos] [--history ID [--logs PASTA]] [ARQUIVO]",
     "desenha um documento como a impressora o imprime (PNG)",
     "  --columns N       colunas da fonte normal: 48 é papel de 80 mm, 32 de 58 mm (padrão: 48)\n"
     "  --out ARQUIVO     a imagem PNG (padrão: o ARQUIVO com .png; sem ARQUIVO, a saída padrão)\n"
     "  --escpos          o ARQUIVO já é ESC/POS, não um documento com tags\n"
     "  --history ID      a impressão ID do histórico (veja ruvelo-print history)\n"
     "  --logs PASTA      pasta dos registros do serviço (padrão: logs ao lado do programa)\n"},
    {"history", RunHistory, "[--logs PASTA] [--order N] [--since AAAA-MM-DD|DD/MM/AAAA]",
     "lista as impressões guardadas, uma por linha começando pelo ID",
     "  --logs PASTA      pasta dos registros do serviço (padrão: logs ao lado do programa)\n"
     "  --order N         somente as do pedido N\n"
     "  --since DATA      somente as desta data em diante\n"
     "O histórico guarda as 500 impressões mais novas dos últimos 30 dias.\n"},
    {"reprint", RunReprint, "ID [--logs PASTA] [--port PORTA]",
     "imprime de novo uma impressão do histórico, com \"2ª VIA\" no topo",
     "  ID                a impressão (veja ruvelo-print history)\n"
     "  --logs PASTA      pasta dos registros do serviço (padrão: logs ao lado do programa)\n"
     "  --port PORTA      outra impressora (padrão: a da impressão original)\n"
     "Nada é confirmado na plataforma.\n"},
};

// The version and revision come from the ruvelo_version.h macros, e.g. "ruvelo-print 1.2 (revisão
// abc123)" followed by a newline.
std::string VersionText() {
    return std::string("ruvelo-print ") + RUVELO_VERSION + " (revisão " + RUVELO_GIT_REVISION +
           ")\n";
}

// Rows with Built false are skipped. The space is added only when Usage is non-empty, so "ports"
// prints without a trailing blank while "send" prints "send --port PORTA ARQUIVO".
void PrintUsage(std::FILE* out) {
    std::fputs(
        "uso: ruvelo-print <comando> [opções]\n"
        "     ruvelo-print <comando> --help\n"
        "     ruvelo-print --version\n\n",
        out);
    for (const TCommandInfo& command : kCommands) {
        if (!command.Built) continue;
        std::fprintf(out, "  %s%s%s\n      %s\n", command.Name, *command.Usage ? " " : "",
                     command.Usage, command.Summary);
    }
    // Only 0, 1 and 2 are listed here; exit 3 is specific to status and described in that
    // command's own help.
    std::fputs("\nSaída: 0 sucesso, 1 falha, 2 linha de comando inválida.\n", out);
}

// Usage and summary go first, then a blank line and the option help only when Help is non-empty. A
// row with Built false still gets its help, because FindCommand does not check Built.
void PrintCommandHelp(const TCommandInfo& command) {
    std::printf("uso: ruvelo-print %s%s%s\n\n%s\n", command.Name, *command.Usage ? " " : "",
                command.Usage, command.Summary);
    if (*command.Help != '\0') std::printf("\n%s", command.Help);
}

}  // namespace

// Exposes the table to FindCommand and UsageError in options.cpp, which cannot see this anonymous
// namespace.
const std::vector<TCommandInfo>& Commands() { return kCommands; }

}  // namespace ruvelo::cli

int main(int argc, char** argv) {
    using namespace ruvelo::cli;
    // args[0] is the program name, so a command needs at least two entries.
    const std::vector<std::string> args = CommandLineUtf8(argc, argv);
    // With no command at all, the usage goes to stderr and the exit is 2, unlike an explicit help
    // request, which prints to stdout and exits 0.
    if (args.size() < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    const std::string& name = args[1];
    // "help X", "--help X" and "-h X" show X's help, and any further words are ignored. Without X
    // they show the whole list.
    if (name == "--help" || name == "-h" || name == "help") {
        if (args.size() > 2) {
            const TCommandInfo* command = FindCommand(args[2]);
            if (command == nullptr) {
                std::fprintf(stderr, "ruvelo-print: comando desconhecido: %s\n", args[2].c_str());
                return kExitUsage;
            }
            PrintCommandHelp(*command);
            return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
        }
        PrintUsage(stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
    if (name == "--version" || name == "-V") {
        std::fputs(VersionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
    // An unknown command name prints the error and the full list, both on stderr.
    const TCommandInfo* command = FindCommand(name);
    if (command == nullptr) {
        std::fprintf(stderr, "ruvelo-print: comando desconhecido: %s\n\n", name.c_str());
        PrintUsage(stderr);
        return kExitUsage;
    }
    // Each Run function receives only the words after the command name.
    const TArgs rest(args.begin() + 2, args.end());
    // Help is answered here, before Run, so "-h" or "--help" anywhere before "--" never reaches
    // ParseOptions, where it would be an unknown option.
    if (AsksForHelp(rest)) {
        PrintCommandHelp(*command);
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }
    // Any std::exception escaping a command becomes "ruvelo-print <name>: <what>" with exit 1.
    // Normal returns pass the command's own status straight through.
    try {
        return command->Run(rest);
    } catch (const std::exception& e) {
        return Failure(name, e.what());
    }
}
