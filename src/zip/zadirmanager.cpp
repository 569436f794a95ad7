// Directory records, the directory array and the directory manager: finding the end record,
// loading the central directory (ZIP64, stub detection) and rebuilding it from local headers
// when the end record is missing. Every record is read whole into a buffer and parsed there, so
// no parser reads past what the stream delivered.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "zip/os/os.h"
#include "zip/zamasks.h"
#include "zip/zanames.h"
#include "zip/zastrfunc.h"
#include "zip/zadirmanager.h"
#include "zip/ziparchiver.h"

namespace tarnwick {

// ---- Items ----------------------------------------------------------------------------------
std::int64_t TDirItem::GetCompressedSize() const {
    // A stored 32-bit size of 0xFFFFFFFF marks the real value as held in the ZIP64 extra block, so
    // Zip64Info supplies it; any other value is widened and returned as it is.
    return CompressedSize == 0xFFFFFFFF ? Zip64Info.CompressedSize : static_cast<std::int64_t>(CompressedSize);
}
std::int64_t TDirItem::GetUncompressedSize() const {
    return UncompressedSize == 0xFFFFFFFF ? Zip64Info.UncompressedSize : static_cast<std::int64_t>(UncompressedSize);
}
// The same sentinel rule applies to the local header offset: 0xFFFFFFFF sends the caller to
// Zip64Info, otherwise the 32-bit offset stands.
std::int64_t TDirItem::GetLocalHeaderOffset() const {
    return RelativeOffsetOfLocalHeader == 0xFFFFFFFF ? Zip64Info.RelativeOffsetOfLocalHeader
                                                     : static_cast<std::int64_t>(RelativeOffsetOfLocalHeader);
}
// Disk numbers use the 16-bit sentinel 0xFFFF instead of 0xFFFFFFFF; only that value makes the
// ZIP64 disk number apply.
std::uint32_t TDirItem::GetDiskNumberStart() const {
    return DiskNumberStart == 0xFFFF ? Zip64Info.DiskNumberStart : DiskNumberStart;
}

// ---- TZADirArray ----------------------------------------------------------------------------
namespace {

// Appends an empty slot to keys and lets ZACaselessKey fill it, returning whether a caseless key
// could be made for name; sortKeys_ is built on this function.
bool sortKeyOf(const std::string& name, std::vector<std::string>& keys) {
    keys.emplace_back();
    return ZACaselessKey(name, keys.back());
}

} // namespace

// Two lazily refreshed name indexes are kept: sortKeys_ by caseless key (used by FileExists) and
// plainKeys_ (used by ItemsWithPlainKey).
TZADirArray::TZADirArray() : sortKeys_(sortKeyOf), plainKeys_(PlainMaskKeysOfItem) {}

// Clear only resets the counted items, so the loop then walks every slot ever made, including
// those past the count, so that each owned stream is deleted once.
TZADirArray::~TZADirArray() {
    Clear();
    for (TDirItem& item : items_) releaseItem(item);
}

// Deletes the stream only when the item owns it, then resets pointer and flag so a later call on
// the same slot deletes nothing twice.
void TZADirArray::releaseItem(TDirItem& item) {
    item.ExtraFields.clear();
    if (item.OwnsDataStream) delete item.DataStream;
    item.DataStream = nullptr;
    item.OwnsDataStream = false;
}

// Shrinking invalidates both indexes and cuts tagged_ at the first index not below the new count,
// e.g. tagged {1,4,9} and count 5 leave {1,4}.
void TZADirArray::SetCount(int count) {
    if (count < count_) {
        dropIndexes();
        tagged_.erase(std::lower_bound(tagged_.begin(), tagged_.end(), count), tagged_.end());
    }
    // Every newly counted index is marked changed so the indexes pick it up at their next refresh.
    for (int i = count_; i < count; ++i) noteChanged(i);
    // Growth doubles step_ up to maxStep_; with step_ 16, allocated_ 32 and count 33, step_
    // becomes 32 and allocated_ 64.
    if (count > allocated_) {
        step_ = std::min(step_ * 2, maxStep_);
        allocated_ = std::max(allocated_ + step_, count);
        // Room for every allocated slot, so items stay where they are until the next step, as
        // they always did; the room at least doubles, so the items move a bounded number of times.
        items_.reserve(std::max(static_cast<std::size_t>(allocated_), 2 * items_.capacity()));
    } else if (count == 0) {
        // Only a count of zero releases streams and frees the storage; other shrinks keep the
        // slots for reuse.
        for (TDirItem& item : items_) releaseItem(item);
        items_.clear();
        items_.shrink_to_fit();
        allocated_ = 0;
    }
    // Slots past the highest count ever set are made when first used.
    if (static_cast<std::size_t>(count) > items_.size()) items_.resize(static_cast<std::size_t>(count));
    // Slots come back as they were left when the array shrank, tags and all.
    for (int i = count_; i < count; ++i)
        if (items_[static_cast<std::size_t>(i)].Tag != 0) tagged_.push_back(i);
    // Slots re-entering the count all lie above the kept tags, so appending them in rising order
    // keeps tagged_ sorted.
    count_ = count;
}

// Returns a copy of the item; an index outside 0..count-1 throws.
TDirItem TZADirArray::GetItem(int index) const {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::GetItemIndex, nullptr);
    return items_[static_cast<std::size_t>(index)];
}

// A writable pointer lets the caller change the name, so the entry is marked changed before it is
// handed out.
PDirItem TZADirArray::GetItemPtr(int index) {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::ItemPointerIndex, nullptr);
    noteChanged(index);
    return &items_[static_cast<std::size_t>(index)];
}

// The const overload does not mark the entry changed, since nothing can be written through it.
const TDirItem* TZADirArray::GetItemPtr(int index) const {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::ItemPointerIndex, nullptr);
    return &items_[static_cast<std::size_t>(index)];
}

// Copies item into the slot while keeping tagged_ in step: the old tag is restored first so SetTag
// sees the real change from the old tag to the new one.
void TZADirArray::SetItem(int index, const TDirItem& item) {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::SetItemIndex, nullptr);
    noteChanged(index);
    TDirItem& slot = items_[static_cast<std::size_t>(index)];
    // Assigning an item to itself would clear its extra fields at the next line before copying
    // them.
    if (&slot == &item) return;
    const std::uint8_t tag = slot.Tag;
    slot.ExtraFields.clear();
    slot = item; // the vector copy gives the stored item its own extra blocks
    // The stream stays with the item it came from.
    slot.OwnsDataStream = false;
    const std::uint8_t newTag = slot.Tag;
    slot.Tag = tag;
    SetTag(index, newTag);
}

// Removes one item, moves the later ones down by one and resets the freed last slot; tags above
// index move down too, e.g. tagged {2,5,7} minus 5 gives {2,6}.
void TZADirArray::DeleteItem(int index) {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::RemoveItemIndex, nullptr);
    dropIndexes();
    releaseItem(items_[static_cast<std::size_t>(index)]);
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    items_[static_cast<std::size_t>(count_ - 1)] = TDirItem{};
    --count_;
    auto at = std::lower_bound(tagged_.begin(), tagged_.end(), index);
    if (at != tagged_.end() && *at == index) at = tagged_.erase(at);
    for (; at != tagged_.end(); ++at) --*at;
}

// Only the count and tag list are reset; slots and their streams stay until SetCount(0) or the
// destructor, and their Tag bytes stay so SetCount can bring them back.
void TZADirArray::Clear() {
    dropIndexes();
    for (int i = 0; i < count_; ++i) items_[static_cast<std::size_t>(i)].ExtraFields.clear();
    count_ = 0;
    tagged_.clear();
}

// Items go through SetItem, so the copies never own the other array's streams and tags are
// recorded in tagged_.
void TZADirArray::Assign(const TZADirArray* other) {
    Clear();
    SetCount(other->GetCount());
    for (int i = 0; i < other->GetCount(); ++i) SetItem(i, *other->GetItemPtr(i));
}

// With indexes on, tagged_ lists every nonzero tag, so only those slots need resetting; otherwise
// every counted slot is visited.
void TZADirArray::ClearTags() {
    if (zadetail::directoryIndexes()) {
        for (const int i : tagged_) items_[static_cast<std::size_t>(i)].Tag = 0;
    } else {
        for (int i = 0; i < count_; ++i) items_[static_cast<std::size_t>(i)].Tag = 0;
    }
    tagged_.clear();
}

// tagged_ stays a sorted list of the indexes whose tag is nonzero; it changes only when the tag
// turns zero or nonzero, not when one nonzero value replaces another.
void TZADirArray::SetTag(int index, std::uint8_t tag) {
    if (index < 0 || index >= count_) throw EZAException(TZANativeError::ItemPointerIndex, nullptr);
    std::uint8_t& slot = items_[static_cast<std::size_t>(index)].Tag;
    if ((slot != 0) != (tag != 0)) {
        if (tag != 0 && (tagged_.empty() || tagged_.back() < index)) {
            tagged_.push_back(index); // tagging in rising order, as searches do
        } else {
            const auto at = std::lower_bound(tagged_.begin(), tagged_.end(), index);
            if (tag != 0) {
                tagged_.insert(at, index);
            } else {
                tagged_.erase(at);
            }
        }
    }
    slot = tag;
}

// With indexes on the count is the size of tagged_; otherwise the counted items are scanned.
int TZADirArray::TaggedCount() const {
    if (zadetail::directoryIndexes()) return static_cast<int>(tagged_.size());
    int count = 0;
    for (int i = 0; i < count_; ++i)
        if (items_[static_cast<std::size_t>(i)].Tag != 0) ++count;
    return count;
}

// Returns the lowest tagged index not below from, or -1; a negative from starts the scan at zero.
int TZADirArray::NextTagged(int from) const {
    if (zadetail::directoryIndexes()) {
        const auto at = std::lower_bound(tagged_.begin(), tagged_.end(), from);
        return at == tagged_.end() ? -1 : *at;
    }
    for (int i = std::max(from, 0); i < count_; ++i)
        if (items_[static_cast<std::size_t>(i)].Tag != 0) return i;
    return -1;
}

// Finds the lowest index whose name equals name by ZASameText, writing it to index only on
// success.
bool TZADirArray::FileExists(const std::string& name, int& index) const {
    int found = -1;
    if (!zadetail::directoryIndexes()) {
        for (int i = 0; i < count_ && found < 0; ++i)
            if (ZASameText(nameAt(i), name)) found = i;
        if (found < 0) return false;
        index = found;
        return true;
    }
    // The caseless index is rebuilt here only for entries noted as changed since its last use.
    sortKeys_.Refresh(count_, [this](int i) -> const std::string& { return nameAt(i); });
    std::string key;
    if (ZACaselessKey(name, key)) {
        if (const std::vector<int>* bucket = sortKeys_.Find(key)) {
            for (const int i : *bucket) {
                // Equal keys mean equal names; the check only guards the index itself.
                if (ZASameText(nameAt(i), name)) {
                    found = i;
                    break;
                }
            }
        }
    } else {
        // No key for the name looked for: compare it with every name, as the locale would.
        for (int i = 0; i < count_ && found < 0; ++i)
            if (ZASameText(nameAt(i), name)) found = i;
    }
    // Names for which no caseless key could be made sit outside the buckets, so they are checked
    // here; one matching before the found index replaces it, keeping the lowest match as the plain
    // scan would.
    for (const int i : sortKeys_.Keyless()) {
        if (found >= 0 && i > found) break;
        if (ZASameText(nameAt(i), name)) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    index = found;
    return true;
}

// Refreshes the plain index the same lazy way and returns its bucket for key as Find gives it.
const std::vector<int>* TZADirArray::ItemsWithPlainKey(const std::string& key) const {
    plainKeys_.Refresh(count_, [this](int i) -> const std::string& { return nameAt(i); });
    return plainKeys_.Find(key);
}

// Const because the indexes are caches; marking an entry lets the next refresh redo just that
// entry.
void TZADirArray::noteChanged(int index) const {
    sortKeys_.NoteChanged(index);
    plainKeys_.NoteChanged(index);
}

// Both indexes are dropped whole, for changes that move or remove entries.
void TZADirArray::dropIndexes() const {
    sortKeys_.Drop();
    plainKeys_.Drop();
}

// ---- TZAVolumeNumberInfo ---------------------------------------------------------------------
void TZAVolumeNumberInfo::Init() {
    // -1 in both numbers means no volume is known yet.
    Kind = vnkUnknown;
    VolumeNumber = -1;
    LastVolumeNumber = -1;
}
// false is ignored rather than clearing a first-volume setting.
void TZAVolumeNumberInfo::SetFirstVolume(bool value) {
    if (!value) return;
    VolumeNumber = 0;
    Kind = vnkFirst;
}
// VolumeNumber takes LastVolumeNumber even when that is still -1; the kind then records that the
// last volume is meant.
void TZAVolumeNumberInfo::SetLastVolume(bool value) {
    if (!value) return;
    VolumeNumber = LastVolumeNumber;
    Kind = vnkLast;
}
// With no known last number the kind decides; once it is known, the numbers are compared.
bool TZAVolumeNumberInfo::GetLastVolume() const {
    return LastVolumeNumber == -1 ? Kind == vnkLast : VolumeNumber == LastVolumeNumber;
}
void TZAVolumeNumberInfo::SetVolumeNumber(int number) {
    VolumeNumber = number;
    Kind = vnkCustom;
}
// Last and first volumes match by role, an unnumbered volume by kind, and only numbered ones by
// number.
bool TZAVolumeNumberInfo::IsEqualTo(const TZAVolumeNumberInfo& other) const {
    if (GetLastVolume()) return other.GetLastVolume();
    if (GetFirstVolume()) return other.GetFirstVolume();
    if (VolumeNumber < 0) return Kind == other.Kind;
    return VolumeNumber == other.VolumeNumber;
}

// ---- TZADirManager ---------------------------------------------------------------------------
TZADirManager::TZADirManager(TStream* stream, bool createMode, TZABaseArchiver* archiver)
    : CreateMode(createMode), Archiver(archiver), ArchiveStream(stream) {
    // A stream other than the archiver's own is marked custom, which makes OpenVolume leave it in
    // place.
    IsCustomStream = stream != archiver->GetArchiveStream();
    InitCentralDirEnd();
}

// UseZipSignatures picks the standard signatures, otherwise the variant ones; the central and end
// signatures below follow the same switch.
std::uint32_t TZADirManager::localSignature() const {
    return Archiver->UseZipSignatures ? kLocalHeaderSignature : kVariantLocalHeaderSignature;
}
std::uint32_t TZADirManager::centralSignature() const {
    return Archiver->UseZipSignatures ? kCentralHeaderSignature : kVariantCentralHeaderSignature;
}
std::uint32_t TZADirManager::endSignature() const {
    return Archiver->UseZipSignatures ? kEndSignature : kVariantEndSignature;
}

// Empties the directory and resets the end record to zeros except its signature.
void TZADirManager::InitCentralDirEnd() {
    CentralDir.SetCount(0);
    CentralDirEnd = TZAZipCentralDirEnd{};
    CentralDirEnd.Signature = endSignature();
}

// Reads at most the last 65600 bytes at once and scans them backwards, so the end record nearest
// the stream's end is tried first and all parsing happens in that buffer.
bool TZADirManager::GetCentralDirEnd(TZAZipCentralDirEnd& record, std::int64_t& position, std::uint32_t signature) {
    position = -1;
    ArchiveComment.clear();
    record = TZAZipCentralDirEnd{};
    const std::int64_t size = ArchiveStream->GetSize();
    const std::int64_t n = std::min<std::int64_t>(65600, size);
    if (n < static_cast<std::int64_t>(TZAZipCentralDirEnd::kSize)) return false;
    std::vector<unsigned char> tail(static_cast<std::size_t>(n));
    ArchiveStream->SetPosition(size - n);
    ArchiveStream->ReadBuffer(tail.data(), tail.size());
    const auto top = static_cast<unsigned char>(signature >> 24);
    // The top byte is compared first as a cheap filter before the full 32-bit little-endian
    // compare.
    for (std::int64_t i = n - 1; i >= 3; --i) {
        if (tail[static_cast<std::size_t>(i)] != top || loadLE32(&tail[static_cast<std::size_t>(i - 3)]) != signature)
            continue;
        // Example: a 1000-byte stream gives n 1000, and a hit starting at buffer offset 978 gives
        // p 978.
        const std::int64_t p = size - n + i - 3;
        if (size - p < static_cast<std::int64_t>(TZAZipCentralDirEnd::kSize)) continue;
        TZAZipCentralDirEnd candidate;
        ReadRecord(&tail[static_cast<std::size_t>(i - 3)], TZAZipCentralDirEnd::kSize, candidate);
        // Valid only when its comment reaches exactly to the end of the stream.
        if (size - p - static_cast<std::int64_t>(TZAZipCentralDirEnd::kSize) != candidate.ZipfileCommentLength)
            continue;
        record = candidate;
        position = p;
        const std::size_t commentStart = static_cast<std::size_t>(i - 3) + TZAZipCentralDirEnd::kSize;
        ArchiveComment.assign(reinterpret_cast<const char*>(tail.data()) + commentStart,
                              candidate.ZipfileCommentLength);
        return true;
    }
    return false;
}

// A missing end record still counts as present when damaged archives may be opened, leaving the
// rebuild to LoadDir.
bool TZADirManager::HasCentralDirEnd() {
    std::int64_t position = -1;
    const bool found = GetCentralDirEnd(CentralDirEnd, position, endSignature());
    return found || Archiver->OpenDamagedArchives;
}

// position is both input and output: the search starts there and, on success, receives the match;
// the stream's position is restored either way.
bool TZADirManager::FindSignature(TStream* stream, std::int64_t& position, const char* signature, int length) {
    const std::int64_t saved = stream->GetPosition();
    const std::int64_t size = stream->GetSize();
    constexpr std::int64_t kWindow = 10000;
    std::vector<char> window(static_cast<std::size_t>(kWindow));
    bool found = false;
    // Windows overlap by length bytes so a signature split across a boundary is found in the next
    // window, e.g. starts at 0, 9996, 19992 for length 4.
    for (std::int64_t start = position; start < size && !found; start += kWindow - length) {
        stream->SetPosition(start);
        const std::size_t got = stream->Read(window.data(), window.size());
        if (got < static_cast<std::size_t>(length)) break;
        for (std::size_t i = 0; i + static_cast<std::size_t>(length) <= got; ++i) {
            if (std::memcmp(window.data() + i, signature, static_cast<std::size_t>(length)) == 0) {
                position = start + static_cast<std::int64_t>(i);
                found = true;
                break;
            }
        }
        if (got < window.size()) break;
    }
    stream->SetPosition(saved);
    return found;
}

// Returns the first hit of signature from position on, but -1 if fewer than minimumAfter bytes
// follow it; the search stops there rather than looking further.
std::int64_t TZADirManager::scanForward(std::int64_t position, std::uint32_t signature, std::size_t window,
                                        std::size_t minimumAfter) {
    const std::int64_t saved = ArchiveStream->GetPosition();
    const std::int64_t size = ArchiveStream->GetSize();
    unsigned char sig[4];
    storeLE32(sig, signature);
    std::vector<unsigned char> buffer(window);
    std::int64_t result = -1;
    for (std::int64_t start = position; start < size; start += static_cast<std::int64_t>(window) - 4) {
        ArchiveStream->SetPosition(start);
        const std::size_t got = ArchiveStream->Read(buffer.data(), buffer.size());
        if (got < 4) break;
        const unsigned char* hit = nullptr;
        for (std::size_t i = 0; i + 4 <= got; ++i) {
            if (buffer[i] == sig[0] && std::memcmp(&buffer[i], sig, 4) == 0) {
                hit = &buffer[i];
                break;
            }
        }
        if (hit != nullptr) {
            const std::int64_t at = start + (hit - buffer.data());
            if (size - at >= static_cast<std::int64_t>(minimumAfter)) result = at;
            break;
        }
        if (got < buffer.size()) break;
    }
    ArchiveStream->SetPosition(saved);
    return result;
}

// A local header hit counts only when a whole fixed header fits after it.
std::int64_t TZADirManager::FindLocalFileHeader(std::int64_t position) {
    return scanForward(position, localSignature(), 65535, TZAZipFileHeader::kSize);
}

// The name stops at the first zero byte or at 999 bytes; backslashes become slashes after
// decoding.
std::string TZADirManager::loadName(const unsigned char* bytes, std::size_t length, std::uint16_t flags, int host,
                                    const std::vector<TZAExtraFieldDataBlock>& extraFields) const {
    std::size_t n = 0;
    while (n < length && n < 999 && bytes[n] != 0) ++n;
    std::string name = ZADecodeName(std::string_view(reinterpret_cast<const char*>(bytes), n), flags, host, extraFields,
                                    Archiver->Options.OEMFileNames);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

namespace {

// Entries whose data regions overlap are a forged archive: one small region named by many entries
// writes far more than the archive holds. A sound archive places each entry's local header at or
// behind the end of the previous entry's data, so the region checked here (header offset plus
// compressed size, on its volume) is a lenient bound. The regions are noted as the entries are
// read, before the stub's length is known, so each keeps the fields its start comes from.
class TOverlapCheck {
public:
    // Room for every entry the directory's bytes can hold, taken at once: growing the list would
    // hold it twice for a moment.
    void reserve(std::uint64_t entries, std::int64_t directoryBytes) {
        // A count larger than the directory's bytes can hold is capped, so a forged entry count
        // reserves no more than the real bytes allow.
        const std::uint64_t fit =
            directoryBytes > 0 ? static_cast<std::uint64_t>(directoryBytes) / TZAZipCentralDir::kSize : 0;
        regions_.reserve(static_cast<std::size_t>(std::min(entries, fit)));
    }
    // Entries without compressed data cover no region and are not noted.
    void note(const TDirItem& item) {
        const std::int64_t size = item.GetCompressedSize();
        if (size <= 0) return;
        // A folder keeps its offset when the stub's length is added: its size is noted negative.
        regions_.push_back({item.GetDiskNumberStart(), item.RelativeOffsetOfLocalHeader,
                            item.Zip64Info.RelativeOffsetOfLocalHeader, item.IsFolder() ? -size : size});
    }
    // shift: what ApplyStubOffset added to the offsets of the items that are not folders.
    void check(std::uint32_t shift, const TZABaseArchiver* archiver) {
        // Each region becomes its span in place: first the start, second the end.
        std::size_t kept = 0;
        // The shift is added in 32 bits, as ApplyStubOffset does, so the starts match the offsets
        // the items end up with; 0xFFFFFFFF takes the ZIP64 offset instead.
        for (const TRegion& r : regions_) {
            const bool folder = r.second < 0;
            const std::int64_t size = folder ? -r.second : r.second;
            const std::uint32_t offset = folder ? r.offset : r.offset + shift;
            const std::int64_t start = offset == 0xFFFFFFFF ? r.first : static_cast<std::int64_t>(offset);
            if (start < 0) continue;
            // Ends are capped at INT64_MAX rather than overflowing on huge forged sizes.
            regions_[kept++] = {r.volume, 0, start, size > INT64_MAX - start ? INT64_MAX : start + size};
        }
        regions_.resize(kept);
        std::sort(regions_.begin(), regions_.end(), [](const TRegion& a, const TRegion& b) {
            return a.volume != b.volume ? a.volume < b.volume : a.first < b.first;
        });
        // After sorting by volume and start, any overlap shows between neighbours, e.g. [100,300)
        // and [250,400) on one volume throws since 250 < 300.
        for (std::size_t i = 1; i < regions_.size(); ++i)
            if (regions_[i].volume == regions_[i - 1].volume && regions_[i].first < regions_[i - 1].second)
                throw EZAException(TZANativeError::ArchiveDamaged, archiver);
    }

private:
    // Holds the fields as read while noting, and is rewritten in place as the checked span.
    struct TRegion {
        std::uint32_t volume;
        std::uint32_t offset; // RelativeOffsetOfLocalHeader as read
        std::int64_t first;   // the ZIP64 offset as read; the start once checked
        std::int64_t second;  // the compressed size, negative for a folder; the end once checked
    };
    std::vector<TRegion> regions_;
};

} // namespace

// Loads the directory: finds the end record, follows the ZIP64 records, walks every entry, then
// works out the stub and checks overlaps; without an end record it rebuilds from local headers.
void TZADirManager::LoadDir() {
    InitCentralDirEnd();
    StubSize = 0;
    IsZip64 = false;
    std::int64_t e = -1;
    bool found = false;
    TZAZipCentralDirEnd record;
    // With variant signatures in use, an archive with standard signatures is still found by the
    // second try.
    if (Archiver->UseZipSignatures) {
        found = GetCentralDirEnd(record, e, kEndSignature);
    } else {
        found = GetCentralDirEnd(record, e, kVariantEndSignature) || GetCentralDirEnd(record, e, kEndSignature);
    }
    const bool spanning = Archiver->GetSpanningMode() != smNone;
    // Spanned sets cannot be rebuilt, so they throw; otherwise the rebuilt directory is treated as
    // starting at the stream's end.
    if (!found) {
        if (spanning) throw EZAException(TZANativeError::VolumeEndMissing, Archiver);
        rebuildFromLocalHeaders();
        CentralDirOffset = ArchiveStream->GetSize();
        return;
    }
    CentralDirEnd = record;

    // The ZIP64 locator is read from 20 bytes before the end record; only a matching signature
    // marks the archive ZIP64 and moves e back to the locator.
    if (e > 20) {
        unsigned char locator[TZAZip64CentralDirEndLocator::kSize];
        ArchiveStream->SetPosition(e - 20);
        ArchiveStream->ReadBuffer(locator, sizeof locator);
        TZAZip64CentralDirEndLocator read;
        if (ReadRecord(locator, sizeof locator, read) && read.Signature == kZip64LocatorSignature) {
            Zip64Locator = read;
            IsZip64 = true;
            e -= 20;
        }
    }
    if (IsZip64) {
        bool ok = false;
        // The ZIP64 end record is read where the locator points, and e then moves back 56 bytes,
        // taking the ZIP64 end record as lying just before the locator.
        if (e > 56) {
            unsigned char end64[TZAZip64CentralDirEnd::kSize];
            const auto at = static_cast<std::int64_t>(Zip64Locator.RelativeOffsetOfTheZip64CentralDirEnd);
            if (at >= 0 && at + 56 <= ArchiveStream->GetSize()) {
                ArchiveStream->SetPosition(at);
                ArchiveStream->ReadBuffer(end64, sizeof end64);
                TZAZip64CentralDirEnd read;
                if (ReadRecord(end64, sizeof end64, read) && read.Signature == kZip64EndSignature) {
                    Zip64CentralDirEnd = read;
                    e -= 56;
                    ok = true;
                }
            }
        }
        // A locator without a readable ZIP64 end record is an error rather than a fall back to the
        // plain record.
        if (!ok) throw EZAException(TZANativeError::Zip64EndMissing, Archiver);
    }

    int first = 0, last = 0;
    if (IsZip64) {
        first = static_cast<int>(Zip64CentralDirEnd.NumberOfTheDiskWithTheStartOfTheCentralDirectory);
        last = static_cast<int>(Zip64Locator.TotalNumberOfDisks) - 1;
    } else {
        // In the plain record 0xFFFF disk numbers are read as disk 0.
        if (CentralDirEnd.NumberOfThisDisk == 0xFFFF) CentralDirEnd.NumberOfThisDisk = 0;
        if (CentralDirEnd.NumberOfTheDiskWithTheStartOfTheCentralDirectory == 0xFFFF) {
            CentralDirEnd.NumberOfTheDiskWithTheStartOfTheCentralDirectory = 0;
        }
        first = CentralDirEnd.NumberOfTheDiskWithTheStartOfTheCentralDirectory;
        last = CentralDirEnd.NumberOfThisDisk;
    }
    Volume.LastVolumeNumber = last;
    // Reading starts on the volume that holds the directory's first entry.
    Volume.SetVolumeNumber(first);
    if (spanning) OpenVolume(&Volume);

    // The directory ends where the end records begin. A forged size larger than what precedes
    // them (a 64-bit one can be anything) gives a negative position, refused below, and must not
    // overflow on the way.
    const auto startBefore = [&](std::uint64_t size) -> std::int64_t {
        return e < 0 || size > static_cast<std::uint64_t>(e) ? -1 : e - static_cast<std::int64_t>(size);
    };
    // Spanned sets use the stored offset on the start volume; values above INT64_MAX become -1 and
    // are refused.
    const auto startAt = [](std::uint64_t offset) -> std::int64_t {
        return offset > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(offset);
    };
    std::int64_t position = 0;
    std::uint64_t total = 0;
    if (IsZip64) {
        position = spanning ? startAt(Zip64CentralDirEnd.OffsetOfStartOfCentralDirectory)
                            : startBefore(Zip64CentralDirEnd.SizeOfTheCentralDirectory);
        total = Zip64CentralDirEnd.TotalNumberOfEntries;
    } else {
        position = spanning ? startAt(CentralDirEnd.OffsetOfStartOfCentralDirectory)
                            : startBefore(CentralDirEnd.SizeOfTheCentralDirectory);
        total = CentralDirEnd.TotalNumberOfEntries;
    }
    // More entries than an int counts cannot be loaded; the reads would run out long before.
    if (total > 0x7FFFFFFF || position < 0) throw EReadError("Stream read error");
    // The walk's parameters are kept so ForEachItem can read the directory again when items are
    // not kept.
    walk_ = {position, total, first, spanning};
    // Spanned sets keep their items: reading them again would ask for every volume again.
    itemsKept_ = KeepItems || spanning;

    TOverlapCheck overlaps;
    overlaps.reserve(total, e - position);
    TDirItem firstItem;
    bool haveFirst = false;
    std::uint32_t firstDataOffset = 0;
    bool haveData = false;
    // Besides noting regions, the walk keeps a copy of the first entry for the stub search and the
    // stored offset of the first entry with data.
    walkDirectory(true, [&](TDirItem& item) {
        overlaps.note(item);
        if (!haveFirst) {
            firstItem = item;
            haveFirst = true;
        }
        if (!haveData && item.CompressedSize > 0) {
            firstDataOffset = item.RelativeOffsetOfLocalHeader;
            haveData = true;
        }
    });

    // The stub is only looked for in a single-volume archive; otherwise StubSize stays 0.
    if (last == 0) calculateStubSize(e, haveFirst ? &firstItem : nullptr);
    // Offsets count without the stub when the first entry with data lies before the stub's end,
    // e.g. offset 0 with StubSize 40000; folders are not shifted.
    stubShifted_ = haveData && static_cast<std::int64_t>(firstDataOffset) < StubSize;
    if (stubShifted_) ApplyStubOffset();
    overlaps.check(stubShifted_ ? static_cast<std::uint32_t>(StubSize) : 0u, Archiver);
}

// With loading false the directory is read again from its first volume and the stub shift is
// applied per item, since ApplyStubOffset only reaches kept items.
void TZADirManager::walkDirectory(bool loading, const std::function<void(TDirItem&)>& each) {
    if (!loading) {
        Volume.SetVolumeNumber(walk_.firstVolume);
        if (walk_.spanning) OpenVolume(&Volume);
    }
    ArchiveStream->SetPosition(walk_.position);
    // The array grows as entries arrive, so a forged entry count costs nothing until read.
    std::vector<unsigned char> variable;
    TDirItem passing; // the item handed on when items are not kept
    for (std::uint64_t k = 0; k < walk_.total; ++k) {
        // When fewer than 46 bytes remain on the current volume, the next volume is opened and
        // read from its start.
        if (walk_.spanning && ArchiveStream->GetSize() - ArchiveStream->GetPosition() < 46) {
            Volume.SetVolumeNumber(Volume.VolumeNumber + 1);
            OpenVolume(&Volume);
            ArchiveStream->SetPosition(0);
        }
        // Recorded after any volume switch, so it is where the first entry really starts.
        if (k == 0 && loading) CentralDirOffset = ArchiveStream->GetPosition();
        TDirItem* item = &passing;
        if (loading && itemsKept_) {
            const int index = CentralDir.GetCount();
            CentralDir.SetCount(index + 1);
            item = CentralDir.GetItemPtr(index);
        } else {
            // readEntry resets HasZip64Info only when an extra field exists, so the reused item is
            // reset here to keep an earlier entry's ZIP64 values from carrying over.
            passing.ExtraFields.clear();
            passing.HasZip64Info = false;
            passing.Zip64Info = {};
        }
        // A first reading that keeps nothing needs no names: they are read again when handed out.
        readEntry(*item, variable, !loading || itemsKept_);
        if (!loading && stubShifted_ && !item->IsFolder())
            item->RelativeOffsetOfLocalHeader += static_cast<std::uint32_t>(StubSize);
        each(*item);
    }
}

// Reads one entry: the fixed header, then name, extra field and comment in a single read of their
// summed 16-bit lengths, all parsed from that buffer.
void TZADirManager::readEntry(TDirItem& item, std::vector<unsigned char>& variable, bool names) {
    TZAZipCentralDir header;
    ReadRecordFrom(*ArchiveStream, header);
    static_cast<TZAZipCentralDir&>(item) = header;
    const std::size_t variableSize =
        static_cast<std::size_t>(item.FileNameLength) + item.ExtraFieldLength + item.FileCommentLength;
    variable.resize(variableSize);
    ArchiveStream->ReadBuffer(variable.data(), variableSize);
    const unsigned char* const nameBytes = variable.data();
    const unsigned char* cursor = nameBytes + item.FileNameLength;

    if (item.ExtraFieldLength > 0) {
        // Cleared here so it is set only by a ZIP64 block in this entry's own extra field.
        item.HasZip64Info = false;
        // A last block header that does not fit (fewer than 4 bytes left) is dropped, and a
        // block claiming more than is left keeps what is left: nothing outside this entry's
        // own extra field is ever read.
        TZACursor extra = TZACursor::Reader(cursor, item.ExtraFieldLength);
        TZAExtraFieldHeader head;
        while (extra.Left() >= TZAExtraFieldHeader::kSize && ReadRecord(extra, head)) {
            TZAExtraFieldDataBlock block;
            block.HeaderID = head.HeaderID;
            block.DataSize = static_cast<std::uint16_t>(std::min<std::size_t>(head.DataSize, extra.Left()));
            const unsigned char* data = extra.Take(block.DataSize);
            block.Data.assign(data, data + block.DataSize);
            if (block.HeaderID == kZip64ExtraId) {
                TZACursor values = TZACursor::Reader(block.Data.data(), block.Data.size());
                // Which ZIP64 values the block holds follows from the item's fields at their
                // sentinels, read in order from the block's own bytes.
                Zip64InfoFields(item.Zip64Info, TZAZip64Present::Of(item), values);
                item.HasZip64Info = true;
            }
            item.ExtraFields.push_back(std::move(block));
        }
    }
    // After the extra field: a Unicode Path block there may name the item.
    if (names) {
        // The host from VersionMadeBy and the extra blocks go to the decoder; the raw bytes are
        // kept so EncodeName can write them back unchanged.
        item.FileName = loadName(nameBytes, item.FileNameLength, item.GeneralPurposeBitFlag,
                                 ZAHostOf(item.VersionMadeBy), item.ExtraFields);
        item.RawFileName.assign(reinterpret_cast<const char*>(nameBytes), item.FileNameLength);
        item.LoadedFileName = item.FileName;
    }
    cursor += item.ExtraFieldLength;
    if (names) item.FileComment.assign(reinterpret_cast<const char*>(cursor), item.FileCommentLength);
}

// Kept items are handed out read-only from the array; otherwise each entry is read again from the
// stream and handed out in turn.
void TZADirManager::ForEachItem(const std::function<void(const TDirItem&)>& each) {
    if (itemsKept_) {
        for (int i = 0; i < CentralDir.GetCount(); ++i) each(*std::as_const(CentralDir).GetItemPtr(i));
        return;
    }
    walkDirectory(false, [&](TDirItem& item) { each(item); });
}

// Uses the first kept item, or none when the directory is empty.
void TZADirManager::CalculateStubSize(std::int64_t endPosition) {
    calculateStubSize(endPosition, CentralDir.GetCount() == 0 ? nullptr : std::as_const(CentralDir).GetItemPtr(0));
}

// Without entries the whole stream before endPosition counts as stub; otherwise the first local
// header matching the first entry's fields marks where the archive begins.
void TZADirManager::calculateStubSize(std::int64_t endPosition, const TDirItem* firstItem) {
    const std::uint64_t entries =
        IsZip64 ? Zip64CentralDirEnd.TotalNumberOfEntries : CentralDirEnd.TotalNumberOfEntries;
    if (entries == 0 || firstItem == nullptr) {
        StubSize = endPosition;
        return;
    }
    const TDirItem& first = *firstItem;
    std::int64_t position = first.RelativeOffsetOfLocalHeader == 0xFFFFFFFF
                                ? first.Zip64Info.RelativeOffsetOfLocalHeader
                                : static_cast<std::int64_t>(first.RelativeOffsetOfLocalHeader);
    const std::int64_t size = ArchiveStream->GetSize();
    char sig[4];
    storeLE32(sig, localSignature());
    // Each hit is checked against the first entry's method, times, CRC and sizes; if no hit
    // matches, StubSize keeps its value.
    while (position >= 0 && position < size) {
        std::int64_t p = position;
        if (!FindSignature(ArchiveStream, p, sig, 4)) break;
        if (size - p >= static_cast<std::int64_t>(TZAZipFileHeader::kSize)) {
            TZAZipFileHeader local;
            ArchiveStream->SetPosition(p);
            ReadRecordFrom(*ArchiveStream, local);
            const bool nameFits = size - p - static_cast<std::int64_t>(TZAZipFileHeader::kSize) >= local.FileNameLength;
            const bool knownSignature =
                local.Signature == kLocalHeaderSignature || local.Signature == kVariantLocalHeaderSignature;
            if (nameFits && knownSignature && local.VersionNeededToExtract == first.VersionNeededToExtract &&
                local.CompressionMethod == first.CompressionMethod && local.LastModFileTime == first.LastModFileTime &&
                local.LastModFileDate == first.LastModFileDate && local.Crc32 == first.Crc32 &&
                local.CompressedSize == first.CompressedSize && local.UncompressedSize == first.UncompressedSize) {
                StubSize = p;
                return;
            }
        }
        // The search resumes one byte past a rejected hit so overlapping candidates are not
        // skipped.
        position = p + 1;
    }
}

// Adds StubSize in 32 bits to every non-folder offset, matching the shift in walkDirectory and the
// overlap check.
void TZADirManager::ApplyStubOffset() {
    for (int i = 0; i < CentralDir.GetCount(); ++i) {
        TDirItem& item = *CentralDir.GetItemPtr(i);
        if (!item.IsFolder()) item.RelativeOffsetOfLocalHeader += static_cast<std::uint32_t>(StubSize);
    }
}

// Builds one item per local header found from the start; a header with a compressed size not below
// the stream size or an extra length over 260 is skipped, though the scan still moves past it.
void TZADirManager::rebuildFromLocalHeaders() {
    std::int64_t p = FindLocalFileHeader(0);
    if (p == -1) throw EZAException(TZANativeError::NoLocalHeader, Archiver);
    const std::int64_t size = ArchiveStream->GetSize();
    while (p != -1) {
        TZAZipFileHeader local;
        ArchiveStream->SetPosition(p);
        ReadRecordFrom(*ArchiveStream, local);
        if (static_cast<std::int64_t>(local.CompressedSize) < size && local.ExtraFieldLength <= 260) {
            const int index = CentralDir.GetCount();
            CentralDir.SetCount(index + 1);
            TDirItem& item = *CentralDir.GetItemPtr(index);
            item.Signature = centralSignature();
            item.VersionMadeBy = local.VersionNeededToExtract;
            item.VersionNeededToExtract = local.VersionNeededToExtract;
            item.GeneralPurposeBitFlag = local.GeneralPurposeBitFlag;
            item.CompressionMethod = local.CompressionMethod;
            item.LastModFileTime = local.LastModFileTime;
            item.LastModFileDate = local.LastModFileDate;
            item.Crc32 = local.Crc32;
            item.CompressedSize = local.CompressedSize;
            item.UncompressedSize = local.UncompressedSize;
            item.FileNameLength = local.FileNameLength;
            item.ExtraFieldLength = local.ExtraFieldLength;
            const bool descriptor = (local.GeneralPurposeBitFlag & 0x0008) != 0;
            // Until a name is read, an item with data or a descriptor gets 0x20 and an empty one
            // 0x10.
            item.ExternalFileAttributes = (local.UncompressedSize != 0 || descriptor) ? 0x20 : 0x10;
            // The header's position becomes its offset, stored in the 32-bit field.
            item.RelativeOffsetOfLocalHeader = static_cast<std::uint32_t>(p);
            const std::size_t nameLength = std::min<std::size_t>(local.FileNameLength, 999);
            // The name is read straight after the header just read, and only when it fits in the
            // stream.
            if (size - p - static_cast<std::int64_t>(TZAZipFileHeader::kSize) >=
                static_cast<std::int64_t>(nameLength)) {
                std::vector<unsigned char> name(nameLength);
                ArchiveStream->ReadBuffer(name.data(), nameLength);
                // A local header does not say which host made the item.
                item.FileName = loadName(name.data(), nameLength, local.GeneralPurposeBitFlag, kUnknownHost, {});
                item.RawFileName.assign(reinterpret_cast<const char*>(name.data()), nameLength);
                item.LoadedFileName = item.FileName;
                // Empty files have no data either; only the trailing "/" tells a folder.
                if (!item.FileName.empty()) item.ExternalFileAttributes = item.FileName.back() == '/' ? 0x10 : 0x20;
            }
            // With bit 3 set the sizes in the header may be unset, so the first descriptor
            // signature found after the header supplies CRC and sizes.
            if (descriptor) {
                const std::int64_t d = scanForward(p, kDataDescriptorSignature, 65535, TZADataDescriptor::kSize);
                if (d != -1) {
                    TZADataDescriptor found;
                    ArchiveStream->SetPosition(d);
                    ReadRecordFrom(*ArchiveStream, found);
                    item.Crc32 = found.Crc32;
                    item.CompressedSize = found.CompressedSize;
                    item.UncompressedSize = found.UncompressedSize;
                }
            }
        }
        // Searching from four bytes on skips the signature just handled.
        p = FindLocalFileHeader(p + 4);
    }
}

// A first item whose local header is not at offset 0 marks a self-extracting archive.
bool TZADirManager::IsSFXArchive() const {
    return CentralDir.GetCount() > 0 && CentralDir.GetItemPtr(0)->RelativeOffsetOfLocalHeader != 0;
}

// Bit 0 of the first item's flags decides.
bool TZADirManager::IsEncrypted() const {
    return CentralDir.GetCount() > 0 && (CentralDir.GetItemPtr(0)->GeneralPurposeBitFlag & 1) != 0;
}

// A custom stream, or no opener, leaves ArchiveStream as it is; otherwise the opener supplies the
// stream for that volume.
void TZADirManager::OpenVolume(TZAVolumeNumberInfo* volume) {
    if (IsCustomStream || !VolumeOpener) return;
    ArchiveStream = VolumeOpener(*volume);
}

// An unchanged name is written with its original bytes; a new name is encoded afresh and drops
// Unicode Path blocks from the item itself.
std::string TZADirManager::EncodeName(TDirItem& item) const {
    if (!item.RawFileName.empty() && item.FileName == item.LoadedFileName) return item.RawFileName;
    // A Unicode Path block names the bytes it was written for; with a new name it would only be
    // ignored by readers (its CRC no longer matches), so it goes.
    std::erase_if(item.ExtraFields, [](const TZAExtraFieldDataBlock& b) { return b.HeaderID == kUnicodePathExtraId; });
    return ZAEncodeName(item.FileName, item.GeneralPurposeBitFlag, item.VersionMadeBy);
}

// Rebuilds the ZIP64 block from the fields that sit at their sentinels, puts it first among the
// extra blocks, and clears HasZip64Info when no field needs it.
void TZADirManager::SetZip64Extra(TDirItem& item) {
    const TZAZip64Present present = TZAZip64Present::Of(item);
    std::vector<unsigned char> data(present.Size());
    TZACursor values = TZACursor::Writer(data.data(), data.size());
    Zip64InfoFields(std::as_const(item.Zip64Info), present, values);
    std::erase_if(item.ExtraFields, [](const TZAExtraFieldDataBlock& b) { return b.HeaderID == kZip64ExtraId; });
    item.HasZip64Info = !data.empty();
    if (data.empty()) return;
    TZAExtraFieldDataBlock block;
    block.HeaderID = kZip64ExtraId;
    block.DataSize = static_cast<std::uint16_t>(data.size());
    block.Data = std::move(data);
    item.ExtraFields.insert(item.ExtraFields.begin(), std::move(block));
}

// The header's three lengths are recomputed from what is actually written, and the record is laid
// out as header, name, each block with its header, then comment.
std::vector<unsigned char> TZADirManager::BuildCentralRecord(TDirItem& stored) const {
    const std::string name = EncodeName(stored);
    std::size_t extraSize = 0;
    for (const TZAExtraFieldDataBlock& block : stored.ExtraFields)
        extraSize += TZAExtraFieldHeader::kSize + block.Data.size();
    TZAZipCentralDir header = stored;
    header.FileNameLength = static_cast<std::uint16_t>(name.size());
    header.ExtraFieldLength = static_cast<std::uint16_t>(extraSize);
    header.FileCommentLength = static_cast<std::uint16_t>(stored.FileComment.size());
    // Sized once: g++ 12 sees out-of-bounds copies in growing inserts that cannot happen.
    std::vector<unsigned char> record(TZAZipCentralDir::kSize + name.size() + extraSize + stored.FileComment.size());
    TZACursor out = TZACursor::Writer(record.data(), record.size());
    WriteRecord(out, header);
    out.Put(name.data(), name.size());
    for (const TZAExtraFieldDataBlock& block : stored.ExtraFields) {
        WriteRecord(out, TZAExtraFieldHeader{block.HeaderID, static_cast<std::uint16_t>(block.Data.size())});
        out.Put(block.Data.data(), block.Data.size());
    }
    out.Put(stored.FileComment.data(), stored.FileComment.size());
    return record;
}

// Written in one buffer and then in one write, so a failure leaves nothing half-known: the
// caller's rollback restores the old bytes.
void TZADirManager::SaveDir(bool, TStream* stream) {
    // Writes to the given stream, or to the archive stream when none is given.
    TStream* out = stream != nullptr ? stream : ArchiveStream;
    // An empty directory in an empty stream starts at 0; otherwise the directory goes where the
    // loaded or rebuilt one began.
    const std::int64_t start = CentralDir.GetCount() == 0 && out->GetSize() == 0 ? 0 : CentralDirOffset;
    std::vector<unsigned char> buffer;
    bool zip64 = Archiver->GetZip64Mode() == zmAlways;
    for (int i = 0; i < CentralDir.GetCount(); ++i) {
        TDirItem& stored = *CentralDir.GetItemPtr(i);
        if (stored.HasZip64Info) zip64 = true;
        const std::vector<unsigned char> record = BuildCentralRecord(stored);
        buffer.insert(buffer.end(), record.begin(), record.end());
    }
    const auto size = static_cast<std::int64_t>(buffer.size());
    const std::int64_t count = CentralDir.GetCount();
    // A count of 0xFFFF or more, or a start or size that reaches 0xFFFFFFFF, cannot be stored
    // plainly and needs ZIP64.
    if (count >= 0xFFFF || start >= 0xFFFFFFFF || size >= 0xFFFFFFFF) zip64 = true;
    // With ZIP64 disabled, a count or start that cannot fit the plain record throws before
    // anything is written.
    if (zip64 && Archiver->GetZip64Mode() == zmDisabled && (count >= 0xFFFF || start >= 0xFFFFFFFF)) {
        throw EZAException(TZANativeError::Zip64NotEnabled, Archiver);
    }
    if (zip64) {
        TZAZip64CentralDirEnd end64;
        end64.Signature = kZip64EndSignature;
        end64.SizeOfZip64CentralDirEnd = TZAZip64CentralDirEnd::kSize - 12; // what follows this field
        end64.VersionMadeBy = 45;
        end64.VersionNeededToExtract = 45;
        end64.TotalNumberOfEntriesOnThisDisk = static_cast<std::uint64_t>(count);
        end64.TotalNumberOfEntries = static_cast<std::uint64_t>(count);
        end64.SizeOfTheCentralDirectory = static_cast<std::uint64_t>(size);
        end64.OffsetOfStartOfCentralDirectory = static_cast<std::uint64_t>(start);
        TZAZip64CentralDirEndLocator locator;
        locator.Signature = kZip64LocatorSignature;
        // The ZIP64 end record is written straight after the directory, so the locator points at
        // start plus size.
        locator.RelativeOffsetOfTheZip64CentralDirEnd = static_cast<std::uint64_t>(start + size);
        locator.TotalNumberOfDisks = 1;
        unsigned char record[TZAZip64CentralDirEnd::kSize + TZAZip64CentralDirEndLocator::kSize];
        TZACursor records = TZACursor::Writer(record, sizeof record);
        WriteRecord(records, end64);
        WriteRecord(records, locator);
        buffer.insert(buffer.end(), record, record + sizeof record);
    }
    CentralDirEnd.Signature = endSignature();
    CentralDirEnd.NumberOfThisDisk = 0;
    CentralDirEnd.NumberOfTheDiskWithTheStartOfTheCentralDirectory = 0;
    // Counts saturate at the 0xFFFF sentinel, e.g. 70000 entries store 0xFFFF while the ZIP64
    // record holds 70000.
    CentralDirEnd.TotalNumberOfEntries = static_cast<std::uint16_t>(count >= 0xFFFF ? 0xFFFF : count);
    CentralDirEnd.TotalNumberOfEntriesOnThisDisk = CentralDirEnd.TotalNumberOfEntries;
    CentralDirEnd.SizeOfTheCentralDirectory = static_cast<std::uint32_t>(size >= 0xFFFFFFFF ? 0xFFFFFFFF : size);
    // Loading shifted the item offsets to count from the start of the file; the directory's does too.
    CentralDirEnd.OffsetOfStartOfCentralDirectory =
        static_cast<std::uint32_t>(start >= 0xFFFFFFFF ? 0xFFFFFFFF : start);
    // The comment is cut to 65535 bytes, the most its 16-bit length can state.
    CentralDirEnd.ZipfileCommentLength =
        static_cast<std::uint16_t>(std::min<std::size_t>(ArchiveComment.size(), 65535));
    unsigned char record[TZAZipCentralDirEnd::kSize];
    WriteRecord(record, sizeof record, CentralDirEnd);
    buffer.insert(buffer.end(), record, record + sizeof record);
    buffer.insert(buffer.end(), ArchiveComment.begin(), ArchiveComment.begin() + CentralDirEnd.ZipfileCommentLength);
    out->SetPosition(start);
    out->WriteBuffer(buffer.data(), buffer.size());
    // Truncates the stream at the end of what was written, so no part of an older, longer
    // directory remains.
    out->SetSize(out->GetPosition());
    // Records whether ZIP64 records were written this time.
    IsZip64 = zip64;
}

} // namespace tarnwick
