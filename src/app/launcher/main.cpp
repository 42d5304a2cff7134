#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/launcher/LauncherApp.h"
#include "platform/ProgramArguments.h"
#if LAUNCHER_WITH_WINDOW
#include "app/window/WindowFrontEnd.h"
#endif

int main(int argc, char** argv) {
    try {
        launcher::WindowSupport window;
#if LAUNCHER_WITH_WINDOW
        window = launcher::LauncherWindowSupport();
#endif
        launcher::ReleaseIdentity release = launcher::BuiltInReleaseIdentity();
#ifdef LAUNCHER_RELEASE_KEYS
        // A build made to follow a studio's move to new keys and a newer
        // release format (the tests build one).
        release = {LAUNCHER_RELEASE_KEYS, LAUNCHER_RELEASE_FORMAT_MAJOR};
#endif
        return launcher::RunLauncherApp(launcher::platform::ProgramArguments(argc, argv), window, release);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "launcher: %s\n", error.what());
        return 1;
    }
}
