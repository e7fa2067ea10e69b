// Standard input and output as byte streams: on Windows the C runtime would otherwise turn LF
// into CR LF and stop reading at 0x1A, corrupting printer commands.
#pragma once

namespace ruvelo {

void UsarStdioBinario();

}  // namespace ruvelo
