#include "platform/FolderWriters.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <vector>

#include "platform/win32/CurrentUser.h"
#include "platform/win32/WideText.h"

namespace launcher::platform {
namespace {

// What lets an account change the folder or what is in it: add or replace
// files (write, append, delete a child) or give itself more rights.
constexpr ACCESS_MASK kChangeRights =
    FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// The service that owns the system's own files.
constexpr const wchar_t* kTrustedInstaller = L"S-1-5-80-956008885-3418522649-1831038044-1850952686-3227478950";

// Memory the system allocated for us with LocalAlloc.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (memory_ != nullptr) ::LocalFree(memory_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void** Out() { return &memory_; }

private:
    void* memory_ = nullptr;
};

std::vector<unsigned char> WellKnownSid(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return {};
    sid.resize(size);
    return sid;
}

std::vector<unsigned char> SidFromText(const wchar_t* text) {
    LocalMemory memory;
    if (!::ConvertStringSidToSidW(text, reinterpret_cast<PSID*>(memory.Out()))) return {};
    auto* sid = static_cast<const unsigned char*>(*memory.Out());
    return {sid, sid + ::GetLengthSid(*memory.Out())};
}

// The accounts whose rights are no one else's: the player and the system.
std::vector<std::vector<unsigned char>> TrustedSids() {
    std::vector<std::vector<unsigned char>> sids{CurrentUserSid(), WellKnownSid(WinLocalSystemSid),
                                                 WellKnownSid(WinBuiltinAdministratorsSid),
                                                 WellKnownSid(WinCreatorOwnerSid), SidFromText(kTrustedInstaller)};
    std::erase_if(sids, [](const std::vector<unsigned char>& sid) { return sid.empty(); });
    return sids;
}

// The account as its name, else as its SID text.
std::string AccountName(PSID sid) {
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use{};
    if (::LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
        return domainSize > 0 ? Narrow(domain) + "\\" + Narrow(name) : Narrow(name);
    }
    LocalMemory text;
    if (::ConvertSidToStringSidW(sid, reinterpret_cast<wchar_t**>(text.Out()))) {
        return Narrow(static_cast<const wchar_t*>(*text.Out()));
    }
    return "an unknown account";
}

}  // namespace

std::string WhyOtherUsersCanChange(const std::filesystem::path& folder) {
    PACL dacl = nullptr;
    LocalMemory descriptor;
    const DWORD result =
        ::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.Out()));
    if (result != ERROR_SUCCESS) return "its permissions cannot be read (error " + std::to_string(result) + ")";
    if (dacl == nullptr) return "it has no access list, so every user may change it";
    const std::vector<std::vector<unsigned char>> trusted = TrustedSids();
    // Entries inherited only by what is made inside count too: they decide
    // who may change the files the launcher writes there. Deny entries are
    // not weighed against them; a warning too many is the safe side.
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!::GetAce(dacl, index, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChangeRights) == 0) continue;
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        bool isTrusted = false;
        for (const std::vector<unsigned char>& known : trusted) {
            isTrusted = isTrusted || ::EqualSid(sid, const_cast<unsigned char*>(known.data())) != 0;
        }
        if (!isTrusted) return AccountName(sid) + " may write to it or replace files in it";
    }
    return {};
}

}  // namespace launcher::platform
