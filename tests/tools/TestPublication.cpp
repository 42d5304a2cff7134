#include "TestPublication.h"

#include "support/TempDir.h"

namespace launcher::testing {
namespace fs = std::filesystem;

publish::PublishOptions SmallPublicationOptions(const fs::path& folder, const std::string& from, const std::string& to,
                                                const fs::path& out) {
    publish::PublishOptions options;
    if (!from.empty()) options.oldFolder = folder / from;
    options.newFolder = folder / to;
    options.outFolder = out;
    options.adlerFill = kTestAdlerFill;
    options.adlerVoid = kTestAdlerVoid;
    options.serverUrl = kTestServerUrl;
    options.signingKey = LAUNCHER_DEV_SIGNING_KEY;
    return options;
}

std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    }
    return files;
}

}  // namespace launcher::testing
