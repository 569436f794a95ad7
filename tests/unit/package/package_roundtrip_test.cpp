// The writer produces exactly the layout the reader expects, field by field.
#include "package/package_reader.h"
#include "package/package_writer.h"
#include "package/product_scope.h"
#include "package_fixtures.h"

#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tarnwick {
namespace {

// Reads bytes back through a memory source, a TPackageReader over it and readPackage. When isShort
// is given, it receives whether the reader ran out of bytes, so a test can prove that a full read
// missed nothing.
TPackage readBack(const std::vector<unsigned char>& bytes, bool* isShort = nullptr) {
    TMemoryByteSource source(bytes);
    TPackageReader reader(source);
    TPackage package = readPackage(reader);
    if (isShort != nullptr) *isShort = reader.IsShort();
    return package;
}

TEST(PackageRoundTrip, EveryRecordKindComesBackUnchanged) {
    TPackage written = testing::samplePackage();
    const std::vector<unsigned char> bytes = writePackage(written);

    // The size is only the sum of fixed-size parts with no length fields: four file records, three
    // registry records, the four-byte shortcut count and one shortcut record account for every
    // byte written.
    EXPECT_EQ(bytes.size(), kPackageHeaderSize + 4 * kFileRecordSize + 3 * kRegistryRecordSize + kShortcutCountSize +
                                1 * kShortcutRecordSize);
    // Starts true so that the check below proves readBack overwrote it.
    bool isShort = true;
    TPackage read = readBack(bytes, &isShort);
    EXPECT_FALSE(isShort);
    // The writer stamps the signature and both record counts itself, so the expected package takes
    // those values before the whole-package comparison.
    written.header.signature = packageSignature();
    written.header.fileRecordCount = 4;
    written.header.registryRecordCount = 3;
    EXPECT_EQ(read, written);
}

// The package holds Windows-1252 bytes; the program gets UTF-8, the same on every machine.
TEST(PackageRoundTrip, TextsComeBackAsUtf8FromWindows1252) {
    TPackage written = testing::samplePackage();
    written.header.productName = "Caf\xE9 Notizen";
    written.header.publisherName = "M\xFCller GmbH";
    // The literal is split after \xDC because a following 'b' would be read as one more hex digit
    // of the escape; the other split literals here have the same reason.
    written.files[1].path = "[INSTALLDIR]\\docs\\Lies mich \x96 \xDC"
                            "bersicht.txt";
    // 0x80, 0x84 and 0x93 lie where Windows-1252 differs from Latin-1, so each comes back as three
    // UTF-8 bytes rather than two.
    written.registry[1].data = "\x80 5 \x84Preis\x93";
    written.shortcuts[0].shortcutName = "Lies mich \x96 \xDC"
                                        "bersicht";
    const TPackage read = readBack(writePackage(written));
    EXPECT_EQ(read.header.productName, "Caf\xC3\xA9 Notizen");
    EXPECT_EQ(read.header.publisherName, "M\xC3\xBCller GmbH");
    EXPECT_EQ(read.files[1].path, "[INSTALLDIR]\\docs\\Lies mich \xE2\x80\x93 \xC3\x9C"
                                  "bersicht.txt");
    EXPECT_EQ(read.registry[1].data, "\xE2\x82\xAC 5 \xE2\x80\x9EPreis\xE2\x80\x9C");
    EXPECT_EQ(read.shortcuts[0].shortcutName, "Lies mich \xE2\x80\x93 \xC3\x9C"
                                              "bersicht");
    EXPECT_EQ(read.shortcuts[0].targetPath, written.shortcuts[0].targetPath) << "ASCII stays as it is";
}

// Offsets that a setup program already shipped reads; a change here breaks every package out there.
TEST(PackageRoundTrip, FieldsSitAtTheirFixedOffsets) {
    const std::vector<unsigned char> bytes = writePackage(testing::samplePackage());
    // Reads a zero-terminated string at an offset, relying on the zero that the sample's short
    // texts leave inside their fields.
    auto text = [&](std::size_t offset) { return std::string(reinterpret_cast<const char*>(&bytes[offset])); };
    // The 25-byte signature is padded with spaces and has no terminator; the 512-byte text fields
    // then start at 25, 537, 1049, 1561 and 2073.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 25), "TarnwickInstaller        ");
    EXPECT_EQ(text(25), "Sample Editor");
    EXPECT_EQ(text(537), "Sample Works");
    EXPECT_EQ(text(1049), "[PROGRAMFILES]\\Sample Editor");
    EXPECT_EQ(text(1561), "intro.jpg");
    EXPECT_EQ(text(2073), "");
    // Five little-endian 32-bit integers follow from 2585 (2073 + 512) and hold the sample
    // fixture's values; file records then start at 2605 and take 520 bytes each.
    EXPECT_EQ(loadLE32(&bytes[2585]), 7u);                        // reserved
    EXPECT_EQ(loadLE32(&bytes[2589]), 2u);                        // main item
    EXPECT_EQ(loadLE32(&bytes[2593]), 3u);                        // item count
    EXPECT_EQ(loadLE32(&bytes[2597]), 4u);                        // F
    EXPECT_EQ(loadLE32(&bytes[2601]), 3u);                        // R: the number of registry records
    // 2605 + 3 * 520 is the fourth file record and +4 is its second integer, where -1 is stored as
    // all ones.
    EXPECT_EQ(loadLE32(&bytes[2605 + 3 * 520 + 4]), 0xFFFFFFFFu); // untracked item -1
    // Registry records of 1032 bytes follow the four file records; in the second one the key path
    // sits after two integers (+8) and its data 512 bytes later (+520).
    const std::size_t registry = 2605 + 4 * 520;
    EXPECT_EQ(text(registry + 1032 + 8), "HKEY_LOCAL_MACHINE\\SOFTWARE\\Sample Works\\Sample Editor\\Path");
    EXPECT_EQ(text(registry + 1032 + 520), "[INSTALLDIR]");
    // After three registry records come the 4-byte shortcut count and the first record, whose
    // second text starts 512 bytes in.
    const std::size_t shortcuts = registry + 3 * 1032;
    EXPECT_EQ(loadLE32(&bytes[shortcuts]), 1u);
    EXPECT_EQ(text(shortcuts + 4 + 512), "Manual");
}

// A package without records still writes a shortcut count of 0, and reading it uses exactly those
// bytes, so the reader reports no shortfall.
TEST(PackageRoundTrip, EmptyPackageIsHeaderAndShortcutCount) {
    TPackage empty;
    empty.header.productName = "Nothing";
    const std::vector<unsigned char> bytes = writePackage(empty);
    ASSERT_EQ(bytes.size(), kPackageHeaderSize + kShortcutCountSize);
    EXPECT_EQ(loadLE32(&bytes[kPackageHeaderSize]), 0u);
    bool isShort = true;
    EXPECT_EQ(readBack(bytes, &isShort).header.productName, "Nothing");
    EXPECT_FALSE(isShort);
}

// A 512-byte text fills its field with no zero, so the reader has to stop at the field width; the
// publisher is still found at 537 = 25 + 512.
TEST(PackageRoundTrip, FullLengthTextHasNoZeroAndNextFieldStillAt537) {
    TPackage p;
    p.header.productName = std::string(512, 'P');
    p.header.publisherName = "Next";
    const std::vector<unsigned char> bytes = writePackage(p);
    EXPECT_EQ(std::memchr(&bytes[25], 0, 512), nullptr);
    const TPackage read = readBack(bytes);
    EXPECT_EQ(read.header.productName, std::string(512, 'P'));
    EXPECT_EQ(read.header.publisherName, "Next");
}

TEST(PackageRoundTrip, BytesAfterTheZeroOfAFieldAreIgnored) {
    std::vector<unsigned char> bytes = writePackage(testing::samplePackage());
    // "Sample Editor" is 13 bytes with its zero at 25 + 13, so this overwrites only bytes behind
    // the terminator, which the reader must not append.
    std::memcpy(&bytes[25 + 14], "garbage", 7); // behind "Sample Editor\0"
    EXPECT_EQ(readBack(bytes).header.productName, "Sample Editor");
}

// The scope rides in the reserved header integer at offset 2585: only the mark "user" means a
// per-user product, so a package of an earlier packager (0 there) or any other value is machine.
TEST(PackageRoundTrip, TheScopeIsTheReservedIntegerAndOnlyTheMarkMeansUser) {
    TPackage written = testing::samplePackage();
    written.header.reserved = reservedHeaderIntegerOf(TProductScope::user);
    const std::vector<unsigned char> bytes = writePackage(written);
    EXPECT_EQ(std::memcmp(bytes.data() + 2585, "user", 4), 0);
    EXPECT_EQ(productScopeOf(readBack(bytes).header.reserved), TProductScope::user);

    const struct {
        std::int32_t reserved;
        TProductScope scope;
    } cases[] = {{0, TProductScope::machine},          {1, TProductScope::machine},
                 {-1, TProductScope::machine},         {kUserScopeMark + 1, TProductScope::machine},
                 {0x72657355, TProductScope::machine}, // "User": another letter case is not the mark
                 {kUserScopeMark, TProductScope::user}};
    // Each value goes through the file before productScopeOf. Only exact equality with
    // kUserScopeMark gives user; its neighbour, -1 and other small values give machine.
    for (const auto& c : cases) {
        written.header.reserved = c.reserved;
        EXPECT_EQ(productScopeOf(readBack(writePackage(written)).header.reserved), c.scope) << c.reserved;
    }
    // Machine is written as 0, the same value earlier packages carry there.
    EXPECT_EQ(reservedHeaderIntegerOf(TProductScope::machine), 0);
}

// writePackage throws EPackageFieldError naming the field. 513 bytes is one more than a field
// holds, a zero inside would end the text early on reading, and 600 bytes exceeds the key path
// field.
TEST(PackageWriter, RefusesTextsAFieldCannotHold) {
    const struct {
        const char* label;
        TPackage package;
        const char* fieldNamed;
    } cases[] = {
        {"513 bytes",
         [] {
             TPackage p;
             p.header.productName = std::string(513, 'x');
             return p;
         }(),
         "product name"},
        {"zero inside",
         [] {
             TPackage p;
             // Built with length 3 so the zero stays in the path instead of ending the literal.
             p.files = {{frFile, 1, std::string("a\0b", 3)}};
             return p;
         }(),
         "file record path"},
        {"long key path",
         [] {
             TPackage p;
             p.registry = {{rrKey, rvNone, std::string(600, 'k'), ""}};
             return p;
         }(),
         "registry key path"},
    };
    for (const auto& c : cases) {
        try {
            writePackage(c.package);
            ADD_FAILURE() << c.label << ": no error";
        } catch (const EPackageFieldError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fieldNamed), std::string::npos) << c.label << ": " << e.what();
        }
    }
}

// Only 25 bytes matching the signature apart from letter case are accepted; a changed pad byte, an
// inner zero, one wrong letter, 24 bytes or all zeros are refused.
TEST(PackageSignature, LetterCaseIgnoredOtherBytesNot) {
    const struct {
        std::string raw;
        bool accepted;
    } cases[] = {
        {"TarnwickInstaller        ", true},
        {"TARNWICKINSTALLER        ", true},
        {"tarnwickinstaller        ", true},
        {"TarnwickInstaller       x", false},
        {std::string("TarnwickInstaller\0       ", 25), false},
        {"TarnwickInstallar        ", false},
        {"TarnwickInstaller       ", false}, // 24 bytes
        {std::string(25, '\0'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPackageSignature(c.raw), c.accepted) << '"' << c.raw << '"';
}

} // namespace
} // namespace tarnwick
