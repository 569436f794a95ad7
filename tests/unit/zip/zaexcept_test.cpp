/*
 * Checks that EZAException builds its message from the component's name, the text the error tables
 * give a native code, any format arguments and the native code padded to at least five digits. It
 * also checks that ZAErrorTable maps the native codes 0 to 60 to the expected error codes. Each
 * parameterised case builds one exception and compares ErrorCode, NativeError, Message and what().
 * The table tests call ZAErrorTable, ZAErrorMessageText and ZAFormat directly.
 */
#include <gtest/gtest.h>

#include "zip/zaconst.h"
#include "zip/zaexcept.h"
#include "zip/ziparchiver.h"

namespace tarnwick {
namespace {

// One construction case. The label names the generated test, and native is the code passed in. The
// size of args picks the constructor overload: none, one or two arguments. errorCode and message
// are what the exception must report.
struct MessageCase {
    const char* label;
    int native;
    const char* componentName; // nullptr: no component
    std::vector<TZAFormatArg> args;
    int errorCode;
    const char* message;
};

class ExceptionMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ExceptionMessage, IsBuiltFromNameTableTextAndNativeCode) {
    const MessageCase& c = GetParam();
    TComponent owner(nullptr);
    TComponent* component = nullptr;
    // A component is created only when the case names one. An empty name still gives a component,
    // and the unnamedComponent case shows that it adds no prefix.
    if (c.componentName != nullptr) {
        component = new TComponent(&owner);
        component->Name = c.componentName;
    }
    // At most two arguments are forwarded, which covers every case below. The chain of ternaries
    // is needed because each overload takes its arguments as a brace list.
    const EZAException e = c.args.empty()       ? EZAException(c.native, component)
                           : c.args.size() == 1 ? EZAException(c.native, {c.args[0]}, component)
                                                : EZAException(c.native, {c.args[0], c.args[1]}, component);
    EXPECT_EQ(e.ErrorCode, c.errorCode);
    EXPECT_EQ(e.NativeError, c.native);
    EXPECT_EQ(e.Message, c.message);
    // what() must return the same text as Message.
    EXPECT_STREQ(e.what(), c.message);
}

// Native 58 maps to -1 in the table and 99 lies beyond its 61 rows, yet both report error code 0
// and "Unknown error". A native code of six digits is printed unpadded.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExceptionMessage,
    ::testing::Values(
        MessageCase{"inactive", 13, "ZipArchiver1", {}, 7, "ZipArchiver1: Archive is not open - Native error: 00013"},
        MessageCase{"notFoundWithPath",
                    12,
                    "ZipArchiver1",
                    {std::string("C:\\data\\x.zip")},
                    6,
                    "ZipArchiver1: File \"C:\\data\\x.zip\" not found - Native error: 00012"},
        MessageCase{"unnamedComponent", 13, "", {}, 7, "Archive is not open - Native error: 00013"},
        MessageCase{
            "noComponent", 55, nullptr, {}, 32, "Deflate64 compression method is not supported - Native error: 00055"},
        MessageCase{"twoNumbers",
                    34,
                    "Z",
                    {std::int64_t{5}, std::int64_t{7}},
                    17,
                    "Z: Invalid compressed size, rfs.size = 5, count = 7 - Native error: 00034"},
        MessageCase{"unmappedCode", 99, "Z", {}, 0, "Z: Unknown error - Native error: 00099"},
        MessageCase{"codeWithoutMessage", 58, "Z", {}, 0, "Z: Unknown error - Native error: 00058"},
        MessageCase{"sixDigits", 123456, nullptr, {}, 0, "Unknown error - Native error: 123456"}),
    [](const ::testing::TestParamInfo<MessageCase>& p) { return std::string(p.param.label); });

// The row at index i must hold native code i, and its errorCode must match expected, where -1
// marks a code with no error code.
TEST(ErrorTables, MapEveryNativeCodeInOrder) {
    const int expected[61] = {0, 1,  1,  1,  1,  2,  3,  1,  4,  5,  5,  6,  6,  7,  7,  6,  1,  8,  6,  9,  10,
                              1, 11, 9,  1,  11, 13, 14, 15, 5,  6,  6,  16, 12, 17, 18, 19, 20, 6,  21, 22, 23,
                              6, 23, 24, 24, 25, 26, 27, 28, 29, 30, 31, 6,  6,  32, 33, -1, -1, -1, -1};
    for (int i = 0; i < 61; ++i) {
        EXPECT_EQ(static_cast<int>(ZAErrorTable[i].native), i);
        EXPECT_EQ(ZAErrorTable[i].errorCode, expected[i]) << "native " << i;
    }
    EXPECT_EQ(ZAErrorMessageText(20), "Archive is open. You should close it beore performing this operation.");
    EXPECT_EQ(ZAErrorMessageText(33), "MakeSFX error");
    // Error code 34 has no text, so an empty string comes back rather than a failure.
    EXPECT_EQ(ZAErrorMessageText(34), "");
}

// A %s with no argument expands to nothing, arguments beyond the placeholders are dropped, and %%
// becomes a single percent sign.
TEST(ErrorTables, FormatLeavesMissingArgumentsEmptyAndIgnoresExtras) {
    EXPECT_EQ(ZAFormat("File \"%s\" not found", {}), "File \"\" not found");
    EXPECT_EQ(ZAFormat("%s and %d%%", {std::string("a"), std::int64_t{3}, std::string("extra")}), "a and 3%");
}

} // namespace
} // namespace tarnwick
