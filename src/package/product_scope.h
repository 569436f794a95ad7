// Who a product is installed for: every user of the machine (the default, and what every package
// written before scopes existed means) or the user who runs setup. The scope decides where setup
// keeps the product's own registry values (its uninstall entry and its product key), which
// Start menu and desktop get its shortcuts, and whether setup asks for administrator rights.
//
// Where it is kept: the package header's reserved integer (offset 2585), which setup read and
// never used, so the layout and the signature stay as they were. Only the exact value
// kUserScopeMark ("user" as four ASCII bytes) means per-user; 0, which every earlier packager
// wrote, and any other value mean machine, so an old package reads as it always did.
#pragma once

#include "package/registry_roots.h"

#include <cstdint>
#include <string_view>

namespace tarnwick {

enum class TProductScope { machine, user };

inline constexpr std::int32_t kUserScopeMark = 0x72657375; // 'u' 's' 'e' 'r', little-endian

inline constexpr TProductScope productScopeOf(std::int32_t reservedHeaderInteger) {
    return reservedHeaderInteger == kUserScopeMark ? TProductScope::user : TProductScope::machine;
}

inline constexpr std::int32_t reservedHeaderIntegerOf(TProductScope scope) {
    return scope == TProductScope::user ? kUserScopeMark : 0;
}

// The registry root of the product's uninstall entry and product key.
inline constexpr std::uint32_t productRootOf(TProductScope scope) {
    return scope == TProductScope::user ? kRootCurrentUser : kRootLocalMachine;
}

// That root as package records and logs spell it.
inline constexpr std::string_view productRootNameOf(TProductScope scope) {
    return registryRootName(productRootOf(scope));
}

} // namespace tarnwick
