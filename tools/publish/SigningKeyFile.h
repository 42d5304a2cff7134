#pragma once
// The signing key's file, checked before anything is published with it: a
// private key that group or others can read is as good as handed out, so it
// is refused the way ssh refuses such a key, with the command that fixes it.

#include <filesystem>
#include <optional>

#include "PublishOptions.h"

namespace launcher::publish {

// Throws PublishError when no key is given, the file is missing, or group or
// others may read it.
void CheckSigningKeyFile(const std::optional<std::filesystem::path>& key);

// Every --signing-key of the command line.
void CheckSigningKeyFiles(const PublishOptions& options);

}  // namespace launcher::publish
