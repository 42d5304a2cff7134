#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/launcher/LauncherApp.h"

int main(int argc, char** argv) {
    try {
        return launcher::RunLauncherApp(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher: %s\n", error.what());
        return 1;
    }
}
