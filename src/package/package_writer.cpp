/*
 * Serialises a TPackage into the byte layout readPackage decodes. It writes the signature, five
 * fixed-size text fields and five little-endian integers, then the file records, the registry
 * records, a shortcut count and the shortcut records. TPackageBuilder appends to the caller's
 * vector and checks each text field, and countOf checks that each count fits an int32. A field
 * that breaks a rule throws EPackageFieldError naming that field, so no bytes are returned.
 */
#include "package/package_writer.h"

#include "core/byte_order.h"

#include <limits>

namespace tarnwick {
namespace {

class TPackageBuilder {
public:
    explicit TPackageBuilder(std::vector<unsigned char>& out) : out_(out) {}

    void text(const std::string& value, const char* what) {
        // A text exactly as long as the field is accepted and stored with no terminator; textField
        // reads it back whole.
        if (value.size() > kPackageTextSize)
            throw EPackageFieldError(std::string(what) + " is " + std::to_string(value.size()) +
                                     " bytes long; a package field holds at most 512: \"" + value.substr(0, 60) +
                                     "...\"");
        // The reader ends a text at its first zero byte, so an embedded zero would lose the rest.
        if (value.find('\0') != std::string::npos)
            throw EPackageFieldError(std::string(what) + " contains a zero byte, which would end the field early");
        out_.insert(out_.end(), value.begin(), value.end());
        // Pads to the full field: "abc" becomes its 3 bytes followed by kPackageTextSize - 3 zero
        // bytes.
        out_.insert(out_.end(), kPackageTextSize - value.size(), 0); // a full-length text has no zero byte
    }

    void int32(std::int32_t value) {
        unsigned char raw[4];
        // A negative value is stored in two's complement: -1 becomes FF FF FF FF, which int32Field
        // reads back as -1.
        storeLE32(raw, static_cast<std::uint32_t>(value));
        out_.insert(out_.end(), raw, raw + 4);
    }

private:
    std::vector<unsigned char>& out_;
};

std::int32_t countOf(std::size_t size, const char* what) {
    // The reader keeps its counts as int32, so a larger count could not be read back.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EPackageFieldError(std::string("too many ") + what + " for a package");
    return static_cast<std::int32_t>(size);
}

} // namespace

std::vector<unsigned char> writePackage(const TPackage& package) {
    const TPackageHeader& h = package.header;
    std::vector<unsigned char> out;
    // Reserves the exact final size, so the appends below never reallocate.
    out.reserve(kPackageHeaderSize + package.files.size() * kFileRecordSize +
                package.registry.size() * kRegistryRecordSize + kShortcutCountSize +
                package.shortcuts.size() * kShortcutRecordSize);
    TPackageBuilder b(out);

    const std::string signature = packageSignature();
    // The signature is appended raw rather than through text(), since it is not a padded text
    // field.
    out.insert(out.end(), signature.begin(), signature.end());
    b.text(h.productName, "product name");
    b.text(h.publisherName, "publisher name");
    b.text(h.destinationTemplate, "destination folder");
    b.text(h.pictureName, "picture name");
    b.text(h.programFolderName, "program folder name");
    b.int32(h.reserved);
    b.int32(h.mainItemNumber);
    b.int32(h.itemCount);
    // The file and registry counts come from the vectors, so the header always matches the records
    // that follow.
    b.int32(countOf(package.files.size(), "file records"));
    b.int32(countOf(package.registry.size(), "registry records"));

    for (const TFileRecord& r : package.files) {
        b.int32(r.type);
        b.int32(r.itemNumber);
        b.text(r.path, "file record path");
    }
    for (const TRegistryRecord& r : package.registry) {
        b.int32(r.type);
        b.int32(r.valueKind);
        b.text(r.keyPath, "registry key path");
        b.text(r.data, "registry value data");
    }
    // The shortcut count is written after the registry records rather than in the header, where
    // ReadShortcutCount expects it.
    b.int32(countOf(package.shortcuts.size(), "shortcuts"));
    for (const TShortcutRecord& r : package.shortcuts) {
        b.text(r.targetPath, "shortcut target");
        b.text(r.shortcutName, "shortcut name");
    }
    return out;
}

} // namespace tarnwick
