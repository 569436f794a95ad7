// Access lists for the folders setup makes where others could reach in. Setup runs elevated: a
// folder that an unprivileged program may write to lets that program swap a file between the
// moment setup writes it and the moment setup moves it into place or runs it.
#pragma once

#include <windows.h>

#include <string>

namespace tarnwick {

// Creates path (its parent must exist) so that only SYSTEM, the Administrators and the account
// running setup may use it, nothing inherited from its parent. False with GetLastError when it
// cannot be made; ERROR_ALREADY_EXISTS when something of that name is there.
bool createPrivateFolder(const std::string& path);

// Gives an existing folder the access list Program Files has: SYSTEM and the Administrators full
// control, the Users read and execute, nothing inherited. For a destination outside Program Files
// (C:\Apps\Product), whose parent lets every user create and change files.
bool protectLikeProgramFiles(const std::string& path);

// The folder's access list in SDDL, empty when it cannot be read (for logs and tests).
std::string accessListOf(const std::string& path);

} // namespace tarnwick
