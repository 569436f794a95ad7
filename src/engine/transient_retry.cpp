/*
 * Retries a file operation while it fails with a sharing, lock or access-denied error, doubling
 * each wait from 25 ms up to 1000 ms until the waits reach the budget.
 */
#include "engine/transient_retry.h"

#include "engine/system_error.h"

#include <algorithm>

namespace tarnwick {

bool isTransientFileError(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
}

bool retryTransient(const std::function<bool()>& operation, const std::string& what, const TRetryLog& log,
                    DWORD budgetMs) {
    DWORD waited = 0;
    DWORD delay = 25;
    for (int attempt = 1;; ++attempt) {
        if (operation()) return true;
        const DWORD error = GetLastError();
        if (!isTransientFileError(error) || waited >= budgetMs) {
            SetLastError(error);
            return false;
        }
        // Clips the last wait to the budget: with budgetMs 100, the waits are 25, 50, then 25, and
        // the next failure returns false.
        delay = std::min<DWORD>(delay, budgetMs - waited);
        if (log)
            log(withSystemError(
                "Retry " + std::to_string(attempt) + " of " + what + " in " + std::to_string(delay) + " ms", error));
        Sleep(delay);
        waited += delay;
        delay = std::min<DWORD>(delay * 2, 1000);
    }
}

} // namespace tarnwick
