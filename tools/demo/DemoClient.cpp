// The demo game's client: a stand-in executable that carries a version note,
// so that the launcher's client check and its signed download have something
// real to work on. Like the real client it runs only when the launcher starts
// it: the launcher passes a switch and a token that both are built with.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

bool StartedByTheLauncher(int argc, char** argv) {
    return argc == 3 && std::strcmp(argv[1], LAUNCHER_CLIENT_START_SWITCH) == 0 &&
           std::strcmp(argv[2], LAUNCHER_CLIENT_START_TOKEN) == 0;
}

std::string WorkingFolder() {
    std::error_code ec;
    const std::u8string folder = std::filesystem::current_path(ec).u8string();
    return ec ? "?" : std::string(folder.begin(), folder.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (!StartedByTheLauncher(argc, argv)) {
        std::fprintf(stderr, "Varnel demo client: start the game through its launcher.\n");
        return 2;
    }
    const std::string report = "Varnel demo client started by the launcher in " + WorkingFolder() + "\n";
    std::fputs(report.c_str(), stdout);
    // Tests read what the client saw from a file: the launcher does not keep
    // the client's output.
    if (const char* path = std::getenv("VARNEL_DEMO_CLIENT_REPORT")) {
        if (std::FILE* file = std::fopen(path, "w")) {
            std::fputs(report.c_str(), file);
            std::fclose(file);
        }
    }
    return 0;
}
