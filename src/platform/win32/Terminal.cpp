/*
 * Reports a terminal only when neither stdin nor stdout is redirected.
 */
#include "platform/Terminal.h"

#include <io.h>

#include <cstdio>

namespace launcher::platform {

bool StandardStreamsAreTerminal() { return ::_isatty(::_fileno(stdin)) && ::_isatty(::_fileno(stdout)); }

}  // namespace launcher::platform
