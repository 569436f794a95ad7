// The system's temporary folder for tests of Win32 code, under Wine: where each test makes its
// own folder, named after the test and the process so that runs side by side do not meet.
#pragma once

#include <windows.h>

#include <string>

namespace tarnwick::test_support {

// As GetTempPathA gives it: ends in a backslash.
inline std::string systemTemporaryFolder() {
    char temp[MAX_PATH + 1] = "";
    GetTempPathA(sizeof temp, temp);
    return temp;
}

} // namespace tarnwick::test_support
