// Runs under wine as a fresh process (the spooler list of a process is fixed when it starts):
// checks that the queue is listed and prints the test pattern on it through the facade.
// Usage: spooler_wine_child QUEUE. Exit 0 printed, 2 queue not listed, 1 error.
#include <algorithm>
#include <cstdio>
#include <string>

#include "device/pos_device.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string queue = argv[1];
    try {
        const std::vector<std::string> printers = ruvelo::ListarImpressoras();
        if (std::find(printers.begin(), printers.end(), queue) == printers.end()) {
            std::fprintf(stderr, "fila %s fora da lista de %zu impressoras\n", queue.c_str(),
                         printers.size());
            return 2;
        }
        ruvelo::TBytes pattern;
        for (int i = 0; i < 256; ++i) pattern += static_cast<char>(i);
        ruvelo::TPosDevice device;
        device.SetPorta("RAW:" + queue);
        device.Ativar();
        device.EnviaString(pattern);
        device.Desativar();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
