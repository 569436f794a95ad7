// The publisher's name on setup.exe: the version resource (what a file's Properties, SmartScreen,
// antivirus reputation and package managers read) and, when the manifest gives one, the
// publisher's icon. Written into setup.exe and into the one-file setup's launcher.
//
// VS_VERSIONINFO, as Windows' GetFileVersionInfo reads it: every block is { length, value length,
// type (1 text, 0 binary), UTF-16 key with its 0, padding to 4 bytes, value, padding, children }.
//   VS_VERSION_INFO   value VS_FIXEDFILEINFO (the numbers of the version)
//     StringFileInfo
//       040904B0      US English, UTF-16: ProductName, CompanyName, FileDescription,
//                     ProductVersion, FileVersion (the last two only with a version)
//     VarFileInfo
//       Translation   0x0409, 1200
#pragma once

#include "product_icon.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::pack {

struct TProductIdentity {
    std::string name, publisher, version; // UTF-8; version may be empty
    std::filesystem::path icon;           // empty: the program keeps its own icon
    bool perUser = false;                 // the program's manifest asks for no elevation ("asInvoker")
};

// The four numbers of a version for VS_FIXEDFILEINFO: its leading dot-separated numbers ("2.1.0
// beta" gives 2.1.0.0). A fault when there are none, more than four or one above 65535; the
// numbers are then 0.0.0.0 and the version strings keep the text as written.
struct TFileVersion {
    std::array<std::uint16_t, 4> numbers{};
    std::string fault; // empty: the numbers say what the version says
};
TFileVersion fileVersionOf(std::string_view version);

// The RT_VERSION resource's bytes.
std::vector<unsigned char> versionResource(const TProductIdentity& identity);

// Writes the version resource and the icon into the program at path, in place. Throws
// std::runtime_error naming the icon, or the program as origin (the stub it was copied from), and
// what is wrong.
void stampProgram(const std::filesystem::path& program, const TProductIdentity& identity,
                  const std::filesystem::path& origin);

// The elevation the program's manifest asks for ("asInvoker", "requireAdministrator", ...); empty
// when it has no manifest with a level or cannot be read.
std::string requestedExecutionLevel(const std::filesystem::path& program);

} // namespace tarnwick::pack
