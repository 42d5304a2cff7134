#pragma once
// A runtime package the game needs on the player's machine, installed near
// the end of an update when its probe file is missing.

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

struct Prerequisite {
    // Present: the runtime is installed and nothing is downloaded.
    std::filesystem::path probeFile;
    std::string packageUrl;
    // Lower-case hex SHA-256 the downloaded package must have before it is run.
    std::string sha256;
    // Arguments of the package; "{folder}" stands for the unique folder it
    // unpacks into.
    std::vector<std::string> packageArguments;
    // The unpacked setup program (relative to that folder) and its arguments;
    // empty when the package installs by itself.
    std::string setupProgram;
    std::vector<std::string> setupArguments;
};

}  // namespace launcher
