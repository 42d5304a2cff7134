/*
 * Keeps what accepted releases said about signing keys and works out which keys count now.
 * LoadKeyRecord and SaveKeyRecord turn a KeyRecord into lines of text and back, WithChanges folds
 * one release's statements into a record, and ActiveKeys combines the result with the built-in
 * keys. Revocation wins throughout: a revoked key is neither added as a successor nor returned as
 * active. WithChanges works on its own copy, so the caller has to save the result for it to last.
 */
#include "core/release/TrustedKeys.h"

#include <algorithm>
#include <sstream>

#include "core/release/KeptFile.h"
#include "core/release/ReleaseManifest.h"
#include "core/trace/CallTrace.h"
#include "platform/FileSystem.h"

namespace launcher {
// Reads line by line and drops what does not parse, without failing the load. Vouchers are pruned
// only after the loop, so the order of lines does not matter. A key listed as both successor and
// revoked stays in both sets here; ActiveKeys filters it out.
KeyRecord LoadKeyRecord(const std::filesystem::path& file) {
    TRACE_FUNCTION();
    KeyRecord record;
    std::istringstream lines(ReadKeptFile(file));
    for (std::string line; std::getline(lines, line);) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space), key = line.substr(space + 1);
        if (kind == "voucher") {
            const std::size_t second = key.find(' ');
            if (second == std::string::npos) continue;
            const std::string successor = key.substr(0, second), signer = key.substr(second + 1);
            // Both halves must be valid keys, or the voucher is ignored as a whole.
            if (IsPublicKeyText(successor) && IsPublicKeyText(signer)) record.vouchers[successor].insert(signer);
            continue;
        }
        if (!IsPublicKeyText(key)) continue;
        if (kind == "successor") record.successors.insert(key);
        if (kind == "revoked") record.revoked.insert(key);
    }
    // Vouchers of keys no longer successors say nothing.
    std::erase_if(record.vouchers, [&](const auto& item) { return !record.successors.count(item.first); });
    return record;
}

// The sets and the map are sorted, so equal records give identical text. The result is that of the
// atomic write.
bool SaveKeyRecord(const std::filesystem::path& file, const KeyRecord& record) {
    TRACE_FUNCTION();
    std::string text;
    for (const std::string& key : record.successors) text += "successor " + key + "\n";
    for (const std::string& key : record.revoked) text += "revoked " + key + "\n";
    for (const auto& [successor, signers] : record.vouchers) {
        for (const std::string& signer : signers) text += "voucher " + successor + " " + signer + "\n";
    }
    return platform::WriteFileAtomically(file, text);
}

// Built-in keys come first in their given order, then successors in sorted order, each key once.
// With built-in A, B, successors B, C and A revoked, the result is B, C.
std::vector<std::string> ActiveKeys(const std::vector<std::string>& builtIn, const KeyRecord& record) {
    std::vector<std::string> keys;
    auto add = [&](const std::string& key) {
        if (!record.revoked.count(key) && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    };
    std::for_each(builtIn.begin(), builtIn.end(), add);
    std::for_each(record.successors.begin(), record.successors.end(), add);
    return keys;
}

namespace {

bool Contains(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Successors every voucher of which is gone (revoked, or dropped the same
// way), unless the release vouches for them itself; a successor whose
// vouchers are unknown stays.
void DropOrphanedSuccessors(KeyRecord& record, const KeyChanges& changes) {
    std::set<std::string> gone = record.revoked;
    // Repeats until a pass drops nothing, since each drop can orphan others. If A vouched for B
    // and B for C, revoking A drops B, and then C loses its only voucher. When C sorts before B,
    // that takes a second pass.
    for (bool dropped = true; dropped;) {
        dropped = false;
        for (auto successor = record.successors.begin(); successor != record.successors.end();) {
            const auto vouchers = record.vouchers.find(*successor);
            const bool orphaned =
                vouchers != record.vouchers.end() && !Contains(changes.successors, *successor) &&
                !Contains(changes.signers, *successor) &&
                std::all_of(vouchers->second.begin(), vouchers->second.end(),
                            [&](const std::string& signer) { return gone.count(signer) > 0; });
            if (!orphaned) {
                ++successor;
                continue;
            }
            // A dropped key joins only the local set, not record.revoked, so a later release may
            // name it again. Both erasures by value come before the iterator is advanced, because
            // they still read the key it points to.
            gone.insert(*successor);
            record.vouchers.erase(*successor);
            successor = record.successors.erase(successor);
            dropped = true;
        }
    }
}

}  // namespace

KeyRecord WithChanges(KeyRecord record, const KeyChanges& changes) {
    bool newlyRevoked = false;
    // Revocations go first, so a key that the same release both revokes and names as successor
    // ends up revoked. insert().second is true only for a key not in the set before, which makes a
    // repeated release trigger no new sweep.
    for (const std::string& key : changes.revoked) {
        newlyRevoked |= record.revoked.insert(key).second;
        record.successors.erase(key);
        record.vouchers.erase(key);
    }
    for (const std::string& key : changes.successors) {
        if (record.revoked.count(key)) continue;
        record.successors.insert(key);
        for (const std::string& signer : changes.signers) {
            // The map entry is created only when there is a signer to put in it. An empty set
            // would satisfy all_of in DropOrphanedSuccessors and make the successor look orphaned,
            // whereas a missing entry means its vouchers are unknown.
            if (signer != key) record.vouchers[key].insert(signer);
        }
    }
    if (newlyRevoked) DropOrphanedSuccessors(record, changes);
    return record;
}

}  // namespace launcher
