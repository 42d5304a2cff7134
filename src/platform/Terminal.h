#pragma once
// Whether a person is at the other end of the standard streams.

namespace launcher::platform {

// True when standard input and standard output are both a terminal (a console).
bool StandardStreamsAreTerminal();

}  // namespace launcher::platform
