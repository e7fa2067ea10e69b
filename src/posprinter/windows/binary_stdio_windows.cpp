// Switches the C runtime's standard streams to binary mode.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "posprinter/binary_stdio.h"

namespace ruvelo {

void UsarStdioBinario() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace ruvelo
