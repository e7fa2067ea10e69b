// Prepares the process's standard streams for the headless front-end.
#pragma once

namespace ruvelo {

// Call once, early, from a console command. POSIX: a reader that goes away (a closed pipe) makes
// writes fail instead of killing the process with SIGPIPE, so a lost log reader never stops the
// service between printing and confirming an order. Windows: the console shows UTF-8, the
// encoding of every activity line.
void PrepareConsoleStreams();

}  // namespace ruvelo
