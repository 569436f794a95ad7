/*
 * Reads and writes the run journal's line format. formatJournalEntry writes an entry's kind name,
 * the fields that fieldsOf lists for that kind, and a checksum of all of them. parseJournal checks
 * the first line, then checks each later line's checksum and lets parseEntry rebuild the entry,
 * stopping at the first line that fails either test. Text fields are escaped, value data is
 * written as hex and roots as 8 hex digits, so no field can hold a tab or a line end.
 */
#include "package/run_journal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace tarnwick {
namespace {

struct TKindName {
    TJournalKind kind;
    std::string_view name;
};
// Both formatJournalEntry and parseEntry look names up here, so a kind's name in the file is
// exactly its string in this table.
constexpr std::array<TKindName, 10> kKindNames{{
    {jkFolderCreated, "folder-created"},
    {jkFileCreated, "file-created"},
    {jkFileMovedAside, "file-moved-aside"},
    {jkAttributesChanged, "attributes-changed"},
    {jkFolderRemoved, "folder-removed"},
    {jkKeyCreated, "key-created"},
    {jkKeyRemoved, "key-removed"},
    {jkValueWritten, "value-written"},
    {jkValueRemoved, "value-removed"},
    {jkCompleted, "completed"},
}};

// FNV-1a: enough to tell a line cut short or overwritten by chance; nobody forges these files
// but an administrator, who needs no forgery.
std::uint32_t lineSum(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    // Each byte is cast to unsigned char, so bytes above 0x7F hash the same whether char is signed
    // or not.
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

std::string hex32(std::uint32_t value) {
    char buffer[9];
    // Always 8 lowercase digits: 0x80000002 gives "80000002". parseJournal requires a checksum of
    // exactly this width.
    std::snprintf(buffer, sizeof buffer, "%08x", static_cast<unsigned>(value));
    return buffer;
}

std::string escaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        // Backslash is escaped too, so a literal backslash followed by t cannot read back as a
        // tab: "C:\temp" is written "C:\\temp".
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescaped(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            out += field[i];
            continue;
        }
        // A lone trailing backslash or an unknown escape fails the field, and with it the whole
        // line.
        if (++i == field.size()) return false;
        switch (field[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::string toHex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // High nibble first: byte 0x0A gives "0a".
        out += digits[static_cast<unsigned char>(c) >> 4];
        out += digits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

bool fromHex(std::string_view text, std::string& out) {
    // An odd length fails; empty text gives empty data.
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto r = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        // Each pair must be exactly two hex digits, or the whole field fails.
        if (r.ec != std::errc() || r.ptr != text.data() + i + 2) return false;
        out += static_cast<char>(value);
    }
    return true;
}

bool toNumber(std::string_view text, std::uint32_t& value, int base = 10) {
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Fails on empty text, trailing characters, or a value too large for 32 bits, which from_chars
    // reports as out of range.
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string_view::npos; tab = line.find('\t', start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    // The text after the last tab is always added, so even an empty line gives one field and f[0]
    // exists.
    fields.push_back(line.substr(start));
    return fields;
}

// The fields each kind carries after its name, in order.
std::vector<std::string> fieldsOf(const TJournalEntry& e) {
    switch (e.kind) {
    case jkFolderCreated:
    case jkFileCreated:
    case jkFolderRemoved: return {escaped(e.path)};
    case jkFileMovedAside: return {escaped(e.path), escaped(e.backup)};
    // Attributes are decimal, while registry roots are hex.
    case jkAttributesChanged: return {escaped(e.path), std::to_string(e.number)};
    case jkKeyCreated:
    case jkKeyRemoved: return {hex32(e.root), escaped(e.path)};
    case jkValueWritten:
        return {hex32(e.root),         escaped(e.path),          escaped(e.name),
                e.existed ? "1" : "0", std::to_string(e.number), toHex(e.data)};
    case jkValueRemoved:
        return {hex32(e.root), escaped(e.path), escaped(e.name), std::to_string(e.number), toHex(e.data)};
    case jkCompleted: return {};
    }
    return {};
}

bool parseEntry(const std::vector<std::string_view>& f, TJournalEntry& e) {
    const auto kind =
        std::find_if(kKindNames.begin(), kKindNames.end(), [&](const TKindName& k) { return k.name == f[0]; });
    if (kind == kKindNames.end()) return false;
    e = TJournalEntry{};
    e.kind = kind->kind;
    // The fields after the kind name, which each kind's case checks against its own count.
    const std::size_t n = f.size() - 1;
    switch (e.kind) {
    case jkFolderCreated:
    case jkFileCreated:
    case jkFolderRemoved: return n == 1 && unescaped(f[1], e.path);
    case jkFileMovedAside: return n == 2 && unescaped(f[1], e.path) && unescaped(f[2], e.backup);
    case jkAttributesChanged: return n == 2 && unescaped(f[1], e.path) && toNumber(f[2], e.number);
    case jkKeyCreated:
    case jkKeyRemoved: return n == 2 && toNumber(f[1], e.root, 16) && unescaped(f[2], e.path);
    case jkValueWritten:
        // existed must be exactly "0" or "1"; anything else rejects the line.
        if (n != 6 || (f[4] != "0" && f[4] != "1")) return false;
        e.existed = f[4] == "1";
        return toNumber(f[1], e.root, 16) && unescaped(f[2], e.path) && unescaped(f[3], e.name) &&
               toNumber(f[5], e.number) && fromHex(f[6], e.data);
    case jkValueRemoved:
        return n == 5 && toNumber(f[1], e.root, 16) && unescaped(f[2], e.path) && unescaped(f[3], e.name) &&
               toNumber(f[4], e.number) && fromHex(f[5], e.data);
    case jkCompleted: return n == 0;
    }
    return false;
}

} // namespace

std::string formatJournalEntry(const TJournalEntry& entry) {
    const auto kind =
        std::find_if(kKindNames.begin(), kKindNames.end(), [&](const TKindName& k) { return k.kind == entry.kind; });
    // The entry's kind is looked up in kKindNames to get its name.
    std::string line(kind->name);
    // Appended piece by piece: GCC 12 warns (wrongly, -Wrestrict) about "\t" + std::string.
    for (const std::string& field : fieldsOf(entry)) {
        line += '\t';
        line += field;
    }
    // The sum covers everything before it, kind name and tabs included, but not its own tab or the
    // line end.
    const std::string sum = hex32(lineSum(line));
    line += '\t';
    line += sum;
    line += '\n';
    return line;
}

TJournal parseJournal(std::string_view text) {
    TJournal journal;
    const std::size_t firstEnd = text.find('\n');
    // A missing or different first line leaves recognised false and reads no entries.
    if (firstEnd == std::string_view::npos || text.substr(0, firstEnd) != kJournalFirstLine) return journal;
    journal.recognised = true;
    for (std::size_t start = firstEnd + 1; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        // Text after the last line end is a line cut short and is ignored.
        if (end == std::string_view::npos) break; // cut short
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t lastTab = line.rfind('\t');
        std::uint32_t sum = 0;
        // The sum must be exactly 8 hex digits and match the rest of the line; otherwise this line
        // and all later ones are dropped.
        if (lastTab == std::string_view::npos || !toNumber(line.substr(lastTab + 1), sum, 16) ||
            line.substr(lastTab + 1).size() != 8 || sum != lineSum(line.substr(0, lastTab)))
            break;
        TJournalEntry entry;
        // A line whose sum matches but whose kind or fields do not parse also ends the journal
        // there.
        if (!parseEntry(splitFields(line.substr(0, lastTab)), entry)) break;
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

std::string backupPathFor(const std::string& path, std::uint32_t runId, std::uint32_t sequence) {
    // For example, path "a.dll" with runId 0x1f and sequence 3 gives "a.dll.~tw0000001f-3".
    return path + ".~tw" + hex32(runId) + "-" + std::to_string(sequence);
}

} // namespace tarnwick
