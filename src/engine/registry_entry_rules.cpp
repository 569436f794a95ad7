/*
 * Pure text routines for reading registry records; none of them touch the registry. Parsing
 * matches the root table in order, and splitting cuts at the last backslash. One conversion sums
 * weighted character codes without any check; the other accepts only a signed decimal and throws
 * on anything else.
 */
#include "engine/registry_entry_rules.h"

#include <cstdint>

#include "core/ascii_text.h"

namespace tarnwick {

std::optional<TRegistryKeyPath> parseRegistryKeyPath(std::string_view keyPath) {
    // The first entry whose name starts the path wins, so table order decides between two names
    // where one starts the other.
    for (const TRegistryRoot& root : kRegistryRoots) {
        if (!asciiStartsWithIgnoringCase(keyPath, root.longName)) continue;
        TRegistryKeyPath parsed{root.handle, {}};
        // "HKEY_CURRENT_USER\\Software\\" skips 17 + 1 characters and keeps "Software" once the
        // trailing backslash is dropped; the bare root name gives an empty sub-key.
        if (keyPath.size() > root.longName.size() + 1)
            parsed.subKeyPath = std::string(keyPath.substr(root.longName.size() + 1));
        if (!parsed.subKeyPath.empty() && parsed.subKeyPath.back() == '\\') parsed.subKeyPath.pop_back();
        return parsed;
    }
    return std::nullopt;
}

TRegistryValuePath splitValuePath(std::string_view subKeyPath) {
    const std::size_t slash = subKeyPath.rfind('\\');
    // With no backslash, the whole path is a value name in the root key itself.
    if (slash == std::string_view::npos) return {{}, std::string(subKeyPath)};
    return {std::string(subKeyPath.substr(0, slash)), std::string(subKeyPath.substr(slash + 1))};
}

std::int32_t binaryDigitsValue(std::string_view text) {
    std::uint32_t sum = 0;
    std::uint32_t weight = 1; // 2^place modulo 2^32: zero from place 32 on
    for (std::size_t i = text.size(); i-- > 0;) {
        // "101" gives 1 + 0 * 2 + 1 * 4 = 5. A character below '0' wraps around in unsigned
        // arithmetic, which the modulo sum absorbs.
        const auto digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) - 48u;
        sum += digit * weight;
        weight <<= 1;
    }
    return static_cast<std::int32_t>(sum);
}

std::int32_t convertDecimalInteger(std::string_view text) {
    const auto fail = [&]() -> std::int32_t {
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty text, blanks only or a lone sign all fail.
    if (i == text.size()) return fail();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return fail();
        value = value * 10 + (text[i] - '0');
        // The loop stops once the magnitude passes 2^31, the largest a negative value may have, so
        // the 64-bit value never overflows on a long digit string.
        if (value > 2147483648LL) return fail();
    }
    if (negative) value = -value;
    // After the sign is applied, "2147483648" fails while "-2147483648" gives the minimum.
    if (value > 2147483647LL) return fail();
    return static_cast<std::int32_t>(value);
}

} // namespace tarnwick
