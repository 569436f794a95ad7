/*
 * Derives and checks the file name of the one-file setup, and converts between UTF-8 names and
 * paths. defaultSingleFileName cleans the product name and version with fileNamePart and appends
 * "-setup.exe". singleFileNameFault runs the general Windows name check first and then the ".exe"
 * rule, which uses hasProgramExtension.
 */
#include "single_file_name.h"

#include "core/ascii_text.h"
#include "windows_names.h"

namespace tarnwick::pack {

namespace {

constexpr std::string_view kProgramExtension = ".exe";

// Blanks as '-' (one for a run), what Windows refuses as '_', no '.' or '-' at either end.
std::string fileNamePart(std::string_view text) {
    std::string part;
    for (const char c : text) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (c == ' ') {
            // A leading blank is dropped and a run collapses, e.g. "My  App" gives "My-App".
            if (!part.empty() && part.back() != '-') part += '-';
        } else if (b < 32 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            // Only control bytes and these nine characters are replaced; UTF-8 bytes of 128 and up
            // pass through unchanged.
            part += '_';
        } else {
            part += c;
        }
    }
    while (!part.empty() && (part.back() == '-' || part.back() == '.')) part.pop_back();
    while (!part.empty() && (part.front() == '-' || part.front() == '.')) part.erase(0, 1);
    return part;
}

} // namespace

std::string defaultSingleFileName(std::string_view productName, std::string_view version) {
    std::string name = fileNamePart(productName);
    if (name.empty()) name = "product";
    // For example, "My App" and "1.2" give "My-App-1.2-setup.exe". A version that cleans to
    // nothing adds no '-'.
    if (const std::string v = fileNamePart(version); !v.empty()) name += "-" + v;
    return name + "-setup" + std::string(kProgramExtension);
}

std::optional<std::string> singleFileNameFault(const std::string& name) {
    if (const std::optional<std::string> fault = windowsNameFault(name)) return fault;
    // The size test rejects a bare ".exe", which has no name before the extension.
    if (!hasProgramExtension(name) || name.size() == kProgramExtension.size())
        return "a one-file setup is a program: its name ends in .exe";
    return std::nullopt;
}

bool hasProgramExtension(const std::string& name) {
    return name.size() >= kProgramExtension.size() &&
           asciiEqualIgnoringCase(std::string_view(name).substr(name.size() - kProgramExtension.size()),
                                  kProgramExtension);
}

std::filesystem::path pathOfUtf8Name(const std::filesystem::path& folder, const std::string& name) {
    // Building from a u8string makes the bytes read as UTF-8 rather than in the native narrow
    // encoding.
    return folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string utf8PathOf(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace tarnwick::pack
