// Locks that pass: an on-access scanner opens every new file for a moment, often without sharing,
// and a search indexer or backup does the same to files it reads. A file operation that meets a
// sharing violation, a lock violation or an access denial is tried again for a bounded time,
// backing off, before it counts as a failure.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tarnwick {

using TRetryLog = std::function<void(const std::string&)>;

// Whether error may pass by itself when tried again.
bool isTransientFileError(DWORD error);

// Calls operation until it returns true, or until it fails with an error that does not pass, or
// until about budgetMs have been spent waiting. Each wait is logged with what and the error. The
// last error of the last try is left in GetLastError.
bool retryTransient(const std::function<bool()>& operation, const std::string& what, const TRetryLog& log,
                    DWORD budgetMs = 10000);

} // namespace tarnwick
