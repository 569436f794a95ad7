/*
 * Turns one package registry record into calls on the shared registry object. The record's key
 * path is parsed into a root handle and a sub-key path, and the object is pointed at that root. A
 * key is then created, or the value's key is opened and the value written according to its kind.
 * Undoing a value record deletes the value and, if that leaves its key empty, the key itself. Both
 * functions change the object's root and its open key.
 */
#include "engine/registry_entries.h"

#include "engine/registry_entry_rules.h"

namespace tarnwick {
namespace {

// On a 64-bit build, 0x80000002 becomes 0xFFFFFFFF80000002, not 0x0000000080000002.
HKEY rootKey(std::uint32_t handle) {
    return reinterpret_cast<HKEY>(
        static_cast<ULONG_PTR>(static_cast<LONG>(handle))); // sign-extended, as windows.h defines them
}

void writeValue(TRegistryAccess& registry, const TRegistryRecord& record, const std::string& valueName,
                const TPlaceholderFolders& folders) {
    switch (record.valueKind) {
    case rvString:
        // Only the string kind maps "(Default)" to the empty name, the key's default value; the
        // other kinds write a value that is literally named "(Default)".
        registry.WriteString(valueName == kDefaultValueName ? std::string() : valueName,
                             ExpandPlaceholders(record.data, folders));
        break;
    case rvBinaryDigits: registry.WriteBinary(valueName, binaryDigitsValue(record.data)); break;
    // A number text that is not a decimal integer throws here, before the write, and the exception
    // leaves applyRegistryRecord.
    case rvNumber: registry.WriteInteger(valueName, convertDecimalInteger(record.data)); break;
    case rvMultiString: registry.WriteMultiString(valueName, ExpandPlaceholders(record.data, folders)); break;
    case rvExpandString: registry.WriteExpandString(valueName, ExpandPlaceholders(record.data, folders)); break;
    default: break;
    }
}

} // namespace

TRegistryApplyResult applyRegistryRecord(TRegistryAccess& registry, const TRegistryRecord& record,
                                         const TPlaceholderFolders& folders) {
    // Records of other types, and value records with no kind, count as done, so the run goes on.
    if (record.type != rrKey && record.type != rrValue) return TRegistryApplyResult::Done;
    if (record.type == rrValue && record.valueKind == rvNone) return TRegistryApplyResult::Done;
    const auto path = parseRegistryKeyPath(record.keyPath);
    if (!path) return TRegistryApplyResult::Done;
    registry.SetRoot(rootKey(path->rootHandle));

    if (record.type == rrKey) {
        // A key record that names only a root has nothing to create.
        if (path->subKeyPath.empty()) return TRegistryApplyResult::Done;
        return registry.CreateKey(path->subKeyPath) ? TRegistryApplyResult::Done : TRegistryApplyResult::KeyNotCreated;
    }
    const TRegistryValuePath value = splitValuePath(path->subKeyPath);
    registry.OpenKey(value.keyPath); // not tested: without a key the write fails silently
    writeValue(registry, record, value.valueName, folders);
    return TRegistryApplyResult::Done;
}

bool undoRegistryRecord(TRegistryAccess& registry, const TRegistryRecord& record) {
    // Key records are not undone: a key is only removed here once emptying its value leaves it
    // bare.
    if (record.type != rrValue || record.valueKind == rvNone) return false;
    const auto path = parseRegistryKeyPath(record.keyPath);
    if (!path) return false;
    registry.SetRoot(rootKey(path->rootHandle));

    const TRegistryValuePath value = splitValuePath(path->subKeyPath);
    if (!registry.OpenKey(value.keyPath)) return false;
    bool removed = false;
    if (value.valueName == kDefaultValueName) removed = registry.DeleteValue("");
    // DeleteValue stands before the || so that it always runs; for "(Default)" both the default
    // value and a value literally named so are tried, and removed is true if either went.
    removed = registry.DeleteValue(value.valueName) || removed;
    // A failed count query gives -1, which is not 0, so the key stays.
    if (registry.SubKeyCount() != 0 || registry.ValueCount() != 0) return removed;

    // The key is empty now: remove it from its parent, this one level only. The root itself
    // (an empty key path) is never deleted.
    if (value.keyPath.empty()) return removed;
    // The key is split into its parent and its own name: "Software\\Vendor\\App" gives
    // "Software\\Vendor" and "App", and DeleteKey acts relative to the opened parent.
    const TRegistryValuePath key = splitValuePath(value.keyPath);
    if (registry.OpenKey(key.keyPath)) registry.DeleteKey(key.valueName);
    return removed;
}

} // namespace tarnwick
