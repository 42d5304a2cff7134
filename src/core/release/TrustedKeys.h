#pragma once
// What the releases a launcher accepted said about signing keys: successors
// to trust beside the built-in keys, and keys never to trust again, built in
// or not. Kept in the program folder, one line each: "successor <base64>",
// "revoked <base64>", or "voucher <successor> <signer>" for a key that signed
// a release naming that successor. A missing or unreadable file counts as
// empty and a malformed line is skipped: the worst a damaged file can do is
// forget a successor (the launcher then needs a release signed by a key it
// was built with) or a revocation.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace launcher {

inline constexpr const char* kTrustedKeysFileName = "TrustedKeys.txt";

struct KeyRecord {
    std::set<std::string> successors;
    std::set<std::string> revoked;
    // Per successor, the keys that signed releases naming it (never itself);
    // none is known for a successor recorded before vouchers were.
    std::map<std::string, std::set<std::string>> vouchers;

    bool operator==(const KeyRecord&) const = default;
};

KeyRecord LoadKeyRecord(const std::filesystem::path& file);
bool SaveKeyRecord(const std::filesystem::path& file, const KeyRecord& record);

// The built-in keys and the successors, less every revoked one.
std::vector<std::string> ActiveKeys(const std::vector<std::string>& builtIn, const KeyRecord& record);

// What a release signed by `signers` says of keys.
struct KeyChanges {
    std::vector<std::string> successors;
    std::vector<std::string> revoked;
    std::vector<std::string> signers;
};

// The record after a release made `changes`. When it revokes a key not
// revoked before, every successor that only revoked keys vouched for goes
// too, unless the release names or is signed by it: a thief holding a key
// could otherwise name keys of their own that outlive its revocation.
KeyRecord WithChanges(KeyRecord record, const KeyChanges& changes);

}  // namespace launcher
