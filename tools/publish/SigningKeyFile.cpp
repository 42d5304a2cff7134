/*
 * Stops a publication unless each given key path leads to a regular file with no read bit for
 * group or others; the first key that fails ends the check with PublishError.
 */
#include "SigningKeyFile.h"

#include <system_error>

#include "Publisher.h"
#include "core/trace/CallTrace.h"

namespace launcher::publish {
namespace fs = std::filesystem;

void CheckSigningKeyFile(const std::optional<fs::path>& key) {
    TRACE_FUNCTION();
    std::error_code ec;
    // Links are followed, so a linked key is judged by its target's type and mode.
    const fs::file_status status = key ? fs::status(*key, ec) : fs::file_status();
    if (!key || ec || !fs::is_regular_file(status)) {
        throw PublishError("no signing key " + (key ? key->string() : std::string()) + ": the release must be signed");
    }
    constexpr fs::perms kReadableByOthers = fs::perms::group_read | fs::perms::others_read;
    // Mode 0640 leaves group_read after the mask and is refused; 0600 leaves nothing and passes.
    if ((status.permissions() & kReadableByOthers) != fs::perms::none) {
        throw PublishError("the signing key " + key->string() +
                           " is readable by group or others; make it readable by its owner only: chmod 600 " +
                           key->string());
    }
}

void CheckSigningKeyFiles(const PublishOptions& options) {
    CheckSigningKeyFile(options.signingKey);
    for (const fs::path& key : options.additionalSigningKeys) CheckSigningKeyFile(key);
}

}  // namespace launcher::publish
