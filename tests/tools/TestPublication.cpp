/*
 * Fills in the publisher options that the tests have in common, with both version folders under
 * one parent folder.
 */
#include "TestPublication.h"

namespace launcher::testing {
namespace fs = std::filesystem;

publish::PublishOptions SmallPublicationOptions(const fs::path& folder, const std::string& from, const std::string& to,
                                                const fs::path& out) {
    publish::PublishOptions options;
    // Without this check an empty name would make the parent folder itself the older version.
    if (!from.empty()) options.oldFolder = folder / from;
    options.newFolder = folder / to;
    options.outFolder = out;
    options.adlerFill = kTestAdlerFill;
    options.adlerVoid = kTestAdlerVoid;
    options.serverUrl = kTestServerUrl;
    options.signingKey = LAUNCHER_DEV_SIGNING_KEY;
    return options;
}

}  // namespace launcher::testing
