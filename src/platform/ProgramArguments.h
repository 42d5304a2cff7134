#pragma once
// The command line as UTF-8 text, whatever the system hands main().

#include <string>
#include <vector>

namespace launcher::platform {

// argv[1..] as UTF-8. On Windows main() gets them in the system's code page,
// which cannot hold every folder name: they are taken from the UTF-16
// command line instead, and the console is told to show UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace launcher::platform
