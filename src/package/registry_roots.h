// The registry's root keys as package records name them: setup parses a record's key path by
// this list, and the packager accepts a manifest's keys (long or short name) by it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

// The predefined root keys, by the handle values the platform gives them.
inline constexpr std::uint32_t kRootClassesRoot = 0x80000000u;
inline constexpr std::uint32_t kRootCurrentUser = 0x80000001u;
inline constexpr std::uint32_t kRootLocalMachine = 0x80000002u;
inline constexpr std::uint32_t kRootUsers = 0x80000003u;
inline constexpr std::uint32_t kRootCurrentConfig = 0x80000005u;

struct TRegistryRoot {
    std::string_view longName;  // as package records spell it
    std::string_view shortName; // as manifests may spell it
    std::uint32_t handle;
};

// In the order setup tests them. No long name is a prefix of an earlier one.
inline constexpr TRegistryRoot kRegistryRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", kRootClassesRoot},     {"HKEY_CURRENT_USER", "HKCU", kRootCurrentUser},
    {"HKEY_LOCAL_MACHINE", "HKLM", kRootLocalMachine},   {"HKEY_USERS", "HKU", kRootUsers},
    {"HKEY_CURRENT_CONFIG", "HKCC", kRootCurrentConfig},
};

// The long name of the root with this handle value; empty when it is none of them.
inline constexpr std::string_view registryRootName(std::uint32_t handle) {
    for (const TRegistryRoot& root : kRegistryRoots)
        if (root.handle == handle) return root.longName;
    return {};
}

} // namespace tarnwick
