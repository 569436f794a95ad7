/*
 * Builds access lists from SDDL text through the Windows security API: a private folder is created
 * with one, an existing folder has one set in place, and any folder's list can be read back as
 * SDDL. runningAccount supplies the current user's SID so createPrivateFolder can grant it, and
 * TDescriptor owns each converted descriptor until its scope ends.
 */
#include "engine/access_lists.h"
#include "win32/wide_text.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace tarnwick {

using win32::narrow;
using win32::wide;
namespace {

// The account the process runs as, in SDDL's "S-1-5-..." form.
std::string runningAccount() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    // This first call only asks for the size of the TOKEN_USER data; its failure is expected.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // At least one byte, so the buffer exists even when the size query reported none; the second
    // call then fails and the SID stays empty.
    std::unique_ptr<BYTE[]> buffer(new BYTE[size ? size : 1]);
    std::string sid;
    wchar_t* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer.get(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text)) {
        sid = narrow(text);
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

struct TDescriptor {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // descriptor stays null when the SDDL does not parse; every caller tests for that.
    explicit TDescriptor(const std::string& sddl) {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1, &descriptor, nullptr);
    }
    ~TDescriptor() {
        if (descriptor) LocalFree(descriptor);
    }
};

} // namespace

bool createPrivateFolder(const std::string& path) {
    // "P": protected, nothing inherited; OICI: files and folders inside get the same.
    std::string sddl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    // Without the account's SID the folder is still made, granting only SYSTEM and the
    // Administrators.
    if (const std::string account = runningAccount(); !account.empty()) sddl += "(A;OICI;FA;;;" + account + ")";
    TDescriptor descriptor(sddl);
    // When no descriptor could be built, the folder is made with the list it inherits rather than
    // not at all.
    if (descriptor.descriptor == nullptr) return CreateDirectoryW(wide(path).c_str(), nullptr) != 0;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.descriptor, FALSE};
    return CreateDirectoryW(wide(path).c_str(), &attributes) != 0;
}

bool protectLikeProgramFiles(const std::string& path) {
    // 0x1200a9: read, execute and list, as Program Files grants the Users.
    TDescriptor descriptor("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)");
    if (descriptor.descriptor == nullptr) return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.descriptor, &present, &dacl, &defaulted)) return false;
    std::wstring widePath = wide(path);
    return SetNamedSecurityInfoW(widePath.data(), SE_FILE_OBJECT,
                                 DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                 dacl, nullptr) == ERROR_SUCCESS;
}

std::string accessListOf(const std::string& path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                              nullptr, &sd) != ERROR_SUCCESS)
        return {};
    wchar_t* text = nullptr;
    std::string result;
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                             nullptr)) {
        result = narrow(text);
        LocalFree(text);
    }
    LocalFree(sd);
    return result;
}

} // namespace tarnwick
