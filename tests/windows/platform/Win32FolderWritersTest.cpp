// Whether other accounts can change the launcher's folder on Windows: the
// folder's access list, entries for what is made inside it included.
#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/FolderWriters.h"
#include "platform/win32/CurrentUser.h"
#include "support/TempDir.h"

namespace launcher::platform {
namespace {

// The process's own user as SID text, for access lists written as SDDL.
std::wstring OwnSidText() {
    std::vector<unsigned char> sid = CurrentUserSid();
    wchar_t* text = nullptr;
    if (sid.empty() || !::ConvertSidToStringSidW(sid.data(), &text)) return {};
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

// Puts `sddl` (a DACL, "D:P..." with "{me}" for our own SID) on the folder.
bool SetAccessList(const fs::path& folder, std::wstring sddl) {
    const std::wstring me = OwnSidText();
    for (std::size_t at; (at = sddl.find(L"{me}")) != std::wstring::npos;) sddl.replace(at, 4, me);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        return false;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring path = folder.native();
    const DWORD result = ::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, dacl, nullptr);
    ::LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}

// Whether the folder's access list has an entry for `account` (SDDL: "WD",
// "BU"). Wine keeps only what a file's mode can say, the owner and everyone,
// and drops the rest when a list is set.
bool HasEntryFor(const fs::path& folder, const wchar_t* account) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(account, &sid)) return false;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool found = false;
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) == ERROR_SUCCESS &&
        dacl != nullptr) {
        for (DWORD index = 0; index < dacl->AceCount && !found; ++index) {
            void* entry = nullptr;
            found =
                ::GetAce(dacl, index, &entry) && ::EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart, sid);
        }
    }
    ::LocalFree(descriptor);
    ::LocalFree(sid);
    return found;
}

TEST(Win32FolderWriters, TellsWhichAccountsBesidesThePlayerCanChangeTheFolder) {
    // Modify rights (read, write, append, delete, execute) as Explorer gives them.
    struct Case {
        const char* what;
        const wchar_t* accessList;  // empty: the folder as made
        const wchar_t* other;       // the account besides ours the list names, if any
        bool warned;
    } cases[] = {
        {"a folder as made in the player's own temporary folder", L"", nullptr, false},
        {"the player, the system and the administrators",
         L"D:P(A;OICI;FA;;;{me})(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;CO)", nullptr, false},
        {"everyone may only read", L"D:P(A;OICI;FA;;;{me})(A;OICI;0x1200a9;;;WD)", L"WD", false},
        {"everyone may modify", L"D:P(A;OICI;FA;;;{me})(A;OICI;0x1301bf;;;WD)", L"WD", true},
        {"the users may add files", L"D:P(A;OICI;FA;;;{me})(A;;0x100002;;;BU)", L"BU", true},
        {"the users may change the permissions", L"D:P(A;OICI;FA;;;{me})(A;;WD;;;BU)", L"BU", true},
        {"the users may modify what is made inside", L"D:P(A;OICI;FA;;;{me})(A;OICIIO;0x1301bf;;;BU)", L"BU", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        launcher::testing::TempDir dir;
        const fs::path folder = dir.path() / "game";
        ASSERT_TRUE(CreateOneFolder(folder));
        if (c.accessList[0] != L'\0') {
            ASSERT_TRUE(SetAccessList(folder, c.accessList));
        }
        if (c.other != nullptr && !HasEntryFor(folder, c.other)) {
            std::printf("not checked here: %s (the system dropped the entry when the list was set)\n", c.what);
            continue;
        }
        const std::string why = WhyOtherUsersCanChange(folder);
        if (c.warned) {
            EXPECT_NE(why.find("may write to it"), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, "");
        }
    }
    EXPECT_NE(WhyOtherUsersCanChange(fs::path(L"Z:\\no\\such\\folder")).find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace launcher::platform
