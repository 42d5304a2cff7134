/*
 * Tells whether standard input and standard output are both terminals.
 */
#include "platform/Terminal.h"

#include <unistd.h>

namespace launcher::platform {

bool StandardStreamsAreTerminal() { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }

}  // namespace launcher::platform
