/*
 * Builds a program's version resource from the product's name, publisher and version, and stamps
 * it, an optional icon and, for per-user products, a non-elevating manifest into a program file in
 * place. fileVersionOf turns the version text into four 16-bit numbers for the fixed part.
 * versionResource nests TVersionBlock objects whose lifetimes write each block's length.
 * stampProgram checks the icon first, then edits the resource list through editResources and
 * rewrites the file. requestedExecutionLevel reads a program's manifest back to report its
 * elevation level.
 */
#include "product_identity.h"

#include "core/byte_order.h"
#include "core/utf8.h"
#include "pe_resources.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tarnwick::pack {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kFileOsNtWindows32 = 0x00040004, kFileTypeApplication = 1, kFileFlagsMask = 0x3F;
constexpr std::uint16_t kCodePageUtf16 = 1200;

// Pads with zeros up to the next multiple of 4: 10 bytes become 12, 12 stays 12.
void pad4(std::vector<unsigned char>& b) { b.resize((b.size() + 3) & ~std::size_t(3), 0); }

// Little-endian UTF-16 code units followed by a 0 unit, the form of the blocks' keys and text
// values.
void appendUtf16z(std::vector<unsigned char>& b, std::u16string_view text) {
    for (char16_t c : text) {
        b.push_back(static_cast<unsigned char>(c));
        b.push_back(static_cast<unsigned char>(c >> 8));
    }
    b.push_back(0);
    b.push_back(0);
}

// One block: header, key, value, children; its length is filled in once the children are in.
class TVersionBlock {
public:
    // Writes the 6-byte header with length and value length left 0, then the type, the key and its
    // padding. Positions are kept as offsets from out_'s start, not pointers, because later
    // appends may move the vector's storage.
    TVersionBlock(std::vector<unsigned char>& out, std::u16string_view key, bool text) : out_(out), start_(out.size()) {
        out_.resize(start_ + 6, 0);
        storeLE16(out_.data() + start_ + 4, text ? 1 : 0);
        appendUtf16z(out_, key);
        pad4(out_);
    }
    // The value length counts bytes here but characters in textValue.
    void binaryValue(const std::vector<unsigned char>& value) {
        storeLE16(out_.data() + start_ + 2, static_cast<std::uint16_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
        pad4(out_);
    }
    void textValue(std::u16string_view value) {
        storeLE16(out_.data() + start_ + 2, static_cast<std::uint16_t>(value.size() + 1)); // in characters, with the 0
        appendUtf16z(out_, value);
        pad4(out_);
    }
    // Blocks opened after this one and destroyed before it end up inside its length, which is what
    // makes them its children.
    ~TVersionBlock() {
        // Includes the padding after the block's value or last child; readers step to the next 4-byte boundary anyway.
        storeLE16(out_.data() + start_, static_cast<std::uint16_t>(out_.size() - start_));
    }

private:
    std::vector<unsigned char>& out_;
    std::size_t start_;
};

std::vector<unsigned char> fixedFileInfo(const TFileVersion& v) {
    std::vector<unsigned char> b(52, 0);
    const std::uint32_t ms = std::uint32_t(v.numbers[0]) << 16 | v.numbers[1];
    const std::uint32_t ls = std::uint32_t(v.numbers[2]) << 16 | v.numbers[3];
    const std::uint32_t fields[13] = {kFixedFileInfoSignature, 0x00010000,           ms, ls, ms, ls, kFileFlagsMask, 0,
                                      kFileOsNtWindows32,      kFileTypeApplication, 0,  0,  0};
    for (std::size_t i = 0; i < 13; ++i) storeLE32(b.data() + i * 4, fields[i]);
    return b;
}

// Reads the whole file; what only names it in the error message.
std::vector<unsigned char> readAll(const fs::path& path, const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + what + " " + path.string());
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("cannot read " + what + " " + path.string());
    return bytes;
}

// The elevation a stub's manifest asks for, as our stubs spell it, and what a per-user product's
// programs ask for instead. An explicit level also keeps Windows from guessing that a program
// named setup.exe is an installer and elevating it anyway.
constexpr std::string_view kElevated = "level=\"requireAdministrator\"";
constexpr std::string_view kAsInvoker = "level=\"asInvoker\"";

// Rewrites the manifest resource (RT_MANIFEST 1) to ask for no elevation. Anything but exactly one
// requireAdministrator level in exactly one manifest is a stub this packager does not know.
void requestNoElevation(std::vector<TResource>& resources) {
    // Every numbered RT_MANIFEST counts, whatever its name or language, so one manifest in two
    // languages is refused too.
    TResource* manifest = nullptr;
    for (TResource& r : resources)
        if (!r.type.isNamed() && r.type.number == kResourceManifest) {
            if (manifest != nullptr) throw EPeFormat("it holds more than one manifest");
            manifest = &r;
        }
    if (manifest == nullptr) throw EPeFormat("it has no manifest to ask for no elevation in");
    std::string text(manifest->data.begin(), manifest->data.end());
    const std::size_t at = text.find(kElevated);
    // The second search starts one byte past the first match, so any further occurrence is found.
    if (at == std::string::npos || text.find(kElevated, at + 1) != std::string::npos)
        throw EPeFormat("its manifest does not ask for requireAdministrator exactly once");
    // Only the attribute changes; the rest of the manifest is kept byte for byte, and its length
    // changes by the difference of the two spellings.
    text.replace(at, kElevated.size(), kAsInvoker);
    manifest->data.assign(text.begin(), text.end());
}

} // namespace

// Digits are read greedily, and a dot continues only when a digit follows it: "2.1.0 beta" reads
// 2, 1, 0, stops at the space and leaves the fourth number 0; "1.2." stops after 2; "v1" has count
// 0 and faults. The check inside the digit loop stops n at 65536, before it can grow further.
TFileVersion fileVersionOf(std::string_view version) {
    TFileVersion v;
    std::size_t at = 0, count = 0;
    std::array<std::uint32_t, 4> numbers{};
    while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
        if (count == 4) {
            v.fault = "has more than four numbers";
            return v;
        }
        std::uint32_t n = 0;
        while (at < version.size() && version[at] >= '0' && version[at] <= '9') {
            n = n * 10 + static_cast<std::uint32_t>(version[at++] - '0');
            if (n > 65535) {
                v.fault = "has a number above 65535";
                return v;
            }
        }
        numbers[count++] = n;
        // A dot at the end or before a non-digit ends the numbers without being consumed.
        if (at + 1 < version.size() && version[at] == '.' && version[at + 1] >= '0' && version[at + 1] <= '9')
            ++at;
        else
            break;
    }
    if (count == 0) {
        v.fault = "does not start with a number";
        return v;
    }
    // Only reached without a fault, so a faulty version keeps 0.0.0.0.
    for (std::size_t i = 0; i < 4; ++i) v.numbers[i] = static_cast<std::uint16_t>(numbers[i]);
    return v;
}

std::vector<unsigned char> versionResource(const TProductIdentity& identity) {
    std::vector<unsigned char> out;
    {
        TVersionBlock root(out, u"VS_VERSION_INFO", false);
        root.binaryValue(fixedFileInfo(fileVersionOf(identity.version)));
        {
            // This inner scope closes the string table and StringFileInfo before VarFileInfo
            // opens; without it VarFileInfo would be written as a child of the table.
            TVersionBlock strings(out, u"StringFileInfo", true);
            TVersionBlock table(out, u"040904B0", true);
            // Each call's block ends when the lambda returns, so the strings sit side by side
            // inside the table.
            const auto add = [&](std::u16string_view key, const std::string& utf8) {
                TVersionBlock s(out, key, true);
                s.textValue(toUtf16(utf8));
            };
            add(u"CompanyName", identity.publisher);
            add(u"FileDescription", identity.name + " Setup");
            if (!identity.version.empty()) add(u"FileVersion", identity.version);
            add(u"ProductName", identity.name);
            if (!identity.version.empty()) add(u"ProductVersion", identity.version);
        }
        // translation, vars and then root are destroyed in that order, so root's length, written
        // last, covers the whole resource.
        TVersionBlock vars(out, u"VarFileInfo", true);
        TVersionBlock translation(out, u"Translation", false);
        std::vector<unsigned char> value(4);
        storeLE16(value.data(), kLanguageEnglishUs);
        storeLE16(value.data() + 2, kCodePageUtf16);
        translation.binaryValue(value);
    }
    return out;
}

// Only the first numbered manifest resource is looked at, and 7 is the length of level=" : a
// manifest with level="asInvoker" uiAccess="false" gives asInvoker. Any read or format error is
// swallowed into an empty result.
std::string requestedExecutionLevel(const fs::path& program) {
    try {
        for (const TResource& r : readResources(readAll(program, "the program"))) {
            if (r.type.isNamed() || r.type.number != kResourceManifest) continue;
            const std::string text(r.data.begin(), r.data.end());
            const std::size_t element = text.find("<requestedExecutionLevel");
            const std::size_t at = element == std::string::npos ? element : text.find("level=\"", element);
            if (at == std::string::npos) return {};
            const std::size_t end = text.find('"', at + 7);
            return end == std::string::npos ? std::string() : text.substr(at + 7, end - at - 7);
        }
    } catch (const std::exception&) {
    }
    return {};
}

void stampProgram(const fs::path& program, const TProductIdentity& identity, const fs::path& origin) {
    // The icon is loaded and checked before the program is read, so an icon fault names the icon's
    // path and nothing is written.
    TIconFile icon;
    if (!identity.icon.empty()) {
        icon = loadIconFile(identity.icon);
        if (!icon.fault.empty()) throw std::runtime_error("icon " + identity.icon.string() + " " + icon.fault);
    }
    const std::vector<unsigned char> image = readAll(program, "the program");
    std::vector<unsigned char> stamped;
    try {
        stamped = editResources(image, [&](std::vector<TResource>& resources) {
            // Every existing numbered RT_VERSION goes, then a single version 1 in US English is
            // added.
            std::erase_if(resources,
                          [](const TResource& r) { return !r.type.isNamed() && r.type.number == kResourceVersion; });
            resources.push_back({TResourceId::of(kResourceVersion), TResourceId::of(1), kLanguageEnglishUs, 0,
                                 versionResource(identity)});
            if (!identity.icon.empty()) replaceIcons(resources, icon);
            if (identity.perUser) requestNoElevation(resources);
        });
    } catch (const EPeFormat& e) {
        throw std::runtime_error(std::string(identity.perUser
                                                 ? "cannot write the product's name, icon and per-user manifest into "
                                                 : "cannot write the product's name and icon into ") +
                                 origin.string() + ": " + e.what());
    }
    // The file is truncated only after the whole edit has succeeded, so a format error leaves it
    // untouched; close comes before the check so that a failure while flushing is seen too.
    std::ofstream out(program, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stamped.data()), static_cast<std::streamsize>(stamped.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + program.string());
}

} // namespace tarnwick::pack
