#pragma once
// What the end-to-end tests start the publisher and the launcher with.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace launcher::testing {

// Sampling windows small enough that a demo game of a few MiB is sampled in
// several places: the first kSampleFill bytes of every kSampleFill + kSampleVoid.
inline constexpr std::int32_t kSampleFill = 0x10000;
inline constexpr std::int32_t kSampleVoid = 0x30000;

// The launcher without a window against `serverUrl`, its ping and seed server
// on 127.0.0.1 too, installed in `install`, ending at the first error.
inline std::vector<std::string> HeadlessLoopbackArguments(const std::string& serverUrl,
                                                          const std::filesystem::path& install) {
    return {"--headless", "--update-server",  serverUrl,        "--ping-host", "127.0.0.1", "--seed-server",
            "127.0.0.1",  "--program-folder", install.string(), "--on-error",  "exit"};
}

}  // namespace launcher::testing
