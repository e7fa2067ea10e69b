// POSIX streams carry bytes unchanged already.
#include "posprinter/binary_stdio.h"

namespace ruvelo {

void UsarStdioBinario() {}

}  // namespace ruvelo
