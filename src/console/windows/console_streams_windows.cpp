/*
 * Switches console output, not input, to the UTF-8 code page.
 */
#include <windows.h>

#include "console/console_streams.h"

namespace ruvelo {

void PrepareConsoleStreams() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace ruvelo
