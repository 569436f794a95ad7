#include "package/setup_folder_names.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// Item names are written by the packager and read back by setup's sweep, verify and inspect: a
// name is an item only as the packager writes it.
TEST(ItemNames, ReadBackExactlyAsWritten) {
    const struct {
        const char* name;
        std::optional<std::int32_t> number;
    } cases[] = {
        {"1.twi", 1},
        {"100.twi", 100},
        {"2147483647.twi", 2147483647},
        {"2147483648.twi", std::nullopt}, // beyond a 32-bit count
        {"0.twi", std::nullopt},          // items count from 1
        {"07.twi", std::nullopt},         // no padding
        {".twi", std::nullopt},
        {"-1.twi", std::nullopt},
        {"+1.twi", std::nullopt},
        {"1.twi.bak", std::nullopt},
        {"1a.twi", std::nullopt},
        {"readme.txt", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(itemNumberOf(c.name), c.number) << c.name;
    EXPECT_EQ(itemNumberOf("12.twi", 11), std::nullopt) << "more than the package counts";
    for (const std::int32_t n : {1, 99, 100, 101, 2147483647}) EXPECT_EQ(itemNumberOf(itemName(n)), n);
}

} // namespace
} // namespace tarnwick
