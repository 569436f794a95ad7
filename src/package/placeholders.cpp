/*
 * Replaces a leading folder placeholder by testing the text against kPlaceholders in order, paired
 * by index with a table of the folders.
 */
#include "package/placeholders.h"

#include "core/ascii_text.h"

#include <iterator>

namespace tarnwick {

std::string ExpandPlaceholders(std::string_view text, const TPlaceholderFolders& folders) {
    // In the order of kPlaceholders; the first match wins.
    const std::string* const folderOf[] = {&folders.installDir, &folders.programFilesDir, &folders.systemDir,
                                           &folders.windowsDir, &folders.localAppDataDir};
    // Keeps the two tables the same length, so index i pairs each placeholder with its folder.
    static_assert(std::size(kPlaceholders) == std::size(folderOf));
    for (std::size_t i = 0; i < std::size(kPlaceholders); ++i) {
        const std::string_view placeholder = kPlaceholders[i];
        // For example, "[installdir]\bin" with installDir "C:\App" gives "C:\App\bin".
        if (asciiStartsWithIgnoringCase(text, placeholder))
            return *folderOf[i] + std::string(text.substr(placeholder.size()));
    }
    return std::string(text);
}

} // namespace tarnwick
