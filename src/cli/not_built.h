// Placeholder bodies for subcommands whose subsystem is not in this build yet.
#pragma once
#include <cstdio>

#define RUVELO_NOT_BUILT(fn, what)                                                        \
    int fn(const TArgs&) {                                                                \
        std::fputs("ruvelo-print: " what " ainda não disponível nesta versão\n", stderr); \
        return 1;                                                                         \
    }
