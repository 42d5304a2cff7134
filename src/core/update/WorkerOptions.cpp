/*
 * Fills in the options taken from the running program and platform; the rest keep their in-class
 * defaults, so `now` and `freeSpace` stay empty and mean the system's own.
 */
#include "core/update/WorkerOptions.h"

#include "core/release/SignatureVerifier.h"
#include "platform/FileSystem.h"
#include "platform/Ping.h"

namespace launcher {

WorkerOptions DefaultWorkerOptions() {
    WorkerOptions options;
    options.launcherExecutable = platform::ExecutablePath();
    options.updatePublicKey = BuiltInUpdatePublicKey();
    options.ping = [](const std::string& host) { return platform::PingHost(host); };
    return options;
}

}  // namespace launcher
