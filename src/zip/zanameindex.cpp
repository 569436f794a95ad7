// The name index: items filed under their names' keys, refiled lazily after they change.
#include "zip/zanameindex.h"

#include <algorithm>

namespace tarnwick {
namespace {

// Keeps the list rising with no duplicates. A value above the last is appended, which is the usual
// case when Refresh files items 0, 1, 2 in turn; otherwise a binary search places it, e.g. 3 into
// {2, 5} gives {2, 3, 5}, and 5 into {2, 5} leaves the list unchanged.
void insertRising(std::vector<int>& list, int value) {
    if (list.empty() || list.back() < value) {
        list.push_back(value); // the usual case: items filed in order
        return;
    }
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at == list.end() || *at != value) list.insert(at, value);
}

// Relies on the list being sorted; a value that is absent is ignored.
void eraseValue(std::vector<int>& list, int value) {
    const auto at = std::lower_bound(list.begin(), list.end(), value);
    if (at != list.end() && *at == value) list.erase(at);
}

} // namespace

// A function-local static exists on first use whatever the order of static initialisation, and the
// reference lets a test switch the indexes off.
bool& zadetail::directoryIndexes() {
    static bool on = true;
    return on;
}

void TZANameIndex::NoteChanged(int index) {
    // Before the first build nothing is recorded, since that build files every item anyway.
    if (!built_) return;
    const auto i = static_cast<std::size_t>(index);
    // An index past the slots (an appended item) grows them; the new slot is unfiled, so unfile
    // skips it.
    if (i >= slots_.size()) slots_.resize(i + 1);
    // The pending flag keeps an index from entering changed_ twice.
    if (slots_[i].pending) return;
    slots_[i].pending = true;
    changed_.push_back(index);
}

// The first call, or the first after Drop, files all count items from scratch; later calls refile
// only the items in changed_.
void TZANameIndex::Refresh(int count, const TNameOf& nameOf) {
    if (!built_) {
        byKey_.clear();
        keyless_.clear();
        changed_.clear();
        slots_.assign(static_cast<std::size_t>(count), TSlot{});
        byKey_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) file(i, nameOf(i));
        built_ = true;
        return;
    }
    for (const int i : changed_) {
        slots_[static_cast<std::size_t>(i)].pending = false;
        unfile(i);
        // An index at or above count no longer exists: it is unfiled and not filed again.
        if (i < count) file(i, nameOf(i));
    }
    changed_.clear();
}

const std::vector<int>* TZANameIndex::Find(const std::string& key) const {
    const auto bucket = byKey_.find(key);
    return bucket == byKey_.end() ? nullptr : &bucket->second;
}

// The keys are kept in the slot so that unfile removes exactly these entries, even after the name
// has changed.
void TZANameIndex::file(int index, const std::string& name) {
    TSlot& slot = slots_[static_cast<std::size_t>(index)];
    slot.filed = true;
    scratch_.clear();
    slot.keyless = !keysOf_(name, scratch_);
    slot.keys.clear();
    if (slot.keyless) {
        insertRising(keyless_, index);
        return;
    }
    for (std::string& key : scratch_) {
        // A key that keysOf_ gives twice is filed once.
        if (std::find(slot.keys.begin(), slot.keys.end(), key) != slot.keys.end()) continue;
        insertRising(byKey_[key], index);
        // Moving out of scratch_ is harmless because the next call clears it.
        slot.keys.push_back(std::move(key));
    }
}

void TZANameIndex::unfile(int index) {
    TSlot& slot = slots_[static_cast<std::size_t>(index)];
    if (!slot.filed) return;
    slot.filed = false;
    if (slot.keyless) {
        eraseValue(keyless_, index);
        return;
    }
    for (const std::string& key : slot.keys) {
        const auto bucket = byKey_.find(key);
        if (bucket == byKey_.end()) continue;
        eraseValue(bucket->second, index);
        // An emptied bucket is erased, so Find returns nullptr rather than an empty list.
        if (bucket->second.empty()) byKey_.erase(bucket);
    }
    slot.keys.clear();
}

} // namespace tarnwick
