// ruvelo-print: the command-line front-end of the store printing service.
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kUsage[] =
    "uso: ruvelo-print <comando> [opções]\n"
    "\n"
    "comandos:\n"
    "  run          executa o serviço de impressão\n"
    "  ports        lista as portas de impressora\n"
    "  send         envia um arquivo para uma porta\n"
    "  render       converte um documento em bytes ESC/POS\n"
    "  print        imprime um documento em uma porta\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    std::fprintf(stderr, "ruvelo-print: comando desconhecido: %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 1;
}
