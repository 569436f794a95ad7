/*
 * Decodes a package's fixed-size records from a source stream: the header, then the file and
 * registry records the header counts, then a shortcut count and the shortcut records. Each Read
 * method takes one whole record through readRecord and picks its fields at fixed offsets; text
 * fields become UTF-8 from Windows-1252, and integers are little-endian. Once a record comes up
 * short, the reader stays short and later records read as zeros. readPackage then keeps no more
 * records, so a cut package gives back the records that came whole.
 */
#include "package/package_reader.h"

#include "core/byte_order.h"
#include "core/code_pages.h"

#include <cstring>

namespace tarnwick {
namespace {

// A text field: the bytes up to the first zero byte, at most the whole field. They are
// Windows-1252 whatever the machine's code page, and become the program's UTF-8 here, once.
std::string textField(const unsigned char* field) {
    // The search is bounded by the field, so a full-length text with no zero byte is taken whole
    // instead of running into the next field.
    const void* zero = std::memchr(field, 0, kPackageTextSize);
    const std::size_t length =
        zero == nullptr ? kPackageTextSize : static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field);
    return windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(field), length));
}

// The unsigned value is reinterpreted as signed, so bytes FF FF FF FF read as -1.
std::int32_t int32Field(const unsigned char* field) { return static_cast<std::int32_t>(loadLE32(field)); }

} // namespace

void TPackageReader::readRecord(unsigned char* buffer, std::size_t size) {
    std::size_t got = 0;
    // Once short, the source is not read again, so every later record is all zeros.
    if (!short_) {
        // A source may deliver less than asked without being at its end (a pipe); only a zero read ends it.
        while (got < size) {
            const std::size_t n = source_.Read(buffer + got, size - got);
            if (n == 0) break;
            got += n;
        }
    }
    // Counts the bytes of a partial record too.
    bytesRead_ += got;
    if (got < size) {
        short_ = true;
        // Zero-filling gives the field decoders empty texts and zero integers rather than leftover
        // stack bytes.
        std::memset(buffer + got, 0, size - got);
    }
}

std::string TPackageReader::ReadSignature() {
    unsigned char raw[kPackageSignatureSize];
    readRecord(raw, sizeof raw);
    // The signature is returned as its raw bytes, zeros included, with no code-page conversion.
    return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

void TPackageReader::ReadHeaderFields(TPackageHeader& header) {
    // The header after the signature: five text fields, then five integers, in the order
    // writePackage writes them.
    unsigned char raw[kPackageHeaderSize - kPackageSignatureSize];
    readRecord(raw, sizeof raw);
    const unsigned char* p = raw;
    header.productName = textField(p);
    header.publisherName = textField(p += kPackageTextSize);
    header.destinationTemplate = textField(p += kPackageTextSize);
    header.pictureName = textField(p += kPackageTextSize);
    header.programFolderName = textField(p += kPackageTextSize);
    p += kPackageTextSize;
    header.reserved = int32Field(p);
    header.mainItemNumber = int32Field(p + 4);
    header.itemCount = int32Field(p + 8);
    header.fileRecordCount = int32Field(p + 12);
    header.registryRecordCount = int32Field(p + 16);
}

TPackageHeader TPackageReader::ReadHeader() {
    TPackageHeader header;
    header.signature = ReadSignature();
    ReadHeaderFields(header);
    return header;
}

TFileRecord TPackageReader::ReadFileRecord() {
    unsigned char raw[kFileRecordSize];
    readRecord(raw, sizeof raw);
    // A file record: type, item number, then the path at offset 8.
    return TFileRecord{int32Field(raw), int32Field(raw + 4), textField(raw + 8)};
}

TRegistryRecord TPackageReader::ReadRegistryRecord() {
    unsigned char raw[kRegistryRecordSize];
    readRecord(raw, sizeof raw);
    // A registry record: type and value kind, then the key path and the data as two text fields.
    return TRegistryRecord{int32Field(raw), int32Field(raw + 4), textField(raw + 8),
                           textField(raw + 8 + kPackageTextSize)};
}

std::int32_t TPackageReader::ReadShortcutCount() {
    unsigned char raw[kShortcutCountSize];
    readRecord(raw, sizeof raw);
    return int32Field(raw);
}

TShortcutRecord TPackageReader::ReadShortcutRecord() {
    unsigned char raw[kShortcutRecordSize];
    readRecord(raw, sizeof raw);
    return TShortcutRecord{textField(raw), textField(raw + kPackageTextSize)};
}

TPackage readPackage(TPackageReader& reader) {
    TPackage package;
    package.header = reader.ReadHeader();
    // The counts come from the header as signed values, so a negative count reads no records.
    for (std::int32_t i = 0; i < package.header.fileRecordCount && !reader.IsShort(); ++i) {
        TFileRecord record = reader.ReadFileRecord();
        // A record that came up short is dropped, even if part of it was read.
        if (!reader.IsShort()) package.files.push_back(std::move(record));
    }
    for (std::int32_t i = 0; i < package.header.registryRecordCount && !reader.IsShort(); ++i) {
        TRegistryRecord record = reader.ReadRegistryRecord();
        if (!reader.IsShort()) package.registry.push_back(std::move(record));
    }
    // No shortcut count is read after a short record, so the shortcut list stays empty.
    if (reader.IsShort()) return package;
    const std::int32_t shortcutCount = reader.ReadShortcutCount();
    // A negative shortcut count reads none.
    for (std::int32_t i = 0; i < shortcutCount && !reader.IsShort(); ++i) {
        TShortcutRecord record = reader.ReadShortcutRecord();
        if (!reader.IsShort()) package.shortcuts.push_back(std::move(record));
    }
    return package;
}

} // namespace tarnwick
