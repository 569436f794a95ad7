#include "data_archive.h"

#include "counted.h"
#include "package/setup_folder_names.h"
#include "zip/zarecords.h"

#include <libdeflate.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace tarnwick::pack {

namespace {

constexpr std::uint64_t kZipLimit = 0xFFFFFFFFull;
constexpr std::uint64_t kInFlightBudget = 256ull << 20; // source bytes compressed ahead of the writer

struct TCompressedItem {
    TWrittenItem written;
    std::vector<unsigned char> data; // what goes after the local header
    std::uint32_t dosTime = 0;
    std::string error;
};

std::vector<unsigned char> readWhole(const TPlannedItem& item) {
    std::FILE* f = std::fopen(item.source.string().c_str(), "rb");
    if (f == nullptr) throw EArchiveError("cannot open " + item.source.string());
    std::vector<unsigned char> bytes(item.size);
    const std::size_t got = item.size == 0 ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    const bool longer = std::fgetc(f) != EOF;
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) throw EArchiveError("cannot read " + item.source.string());
    if (got != item.size || longer)
        throw EArchiveError(item.source.string() + " changed while the package was built (it was " +
                            counted(item.size, "byte") + ")");
    return bytes;
}

// libdeflate rather than zlib: at the same level it finds more of each item's repeats (on text a
// product's data archive comes out about 6% smaller) and works faster. Each compressing thread
// owns one of these (a compressor is not shared between threads), made at the levels it uses.
class TDeflater {
public:
    TDeflater() = default;
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    ~TDeflater() {
        for (libdeflate_compressor* c : byLevel_) libdeflate_free_compressor(c);
    }

    std::size_t deflate(const unsigned char* data, std::size_t size, int level, std::vector<unsigned char>& out) {
        libdeflate_compressor*& compressor = byLevel_.at(static_cast<std::size_t>(level));
        if (compressor == nullptr) compressor = libdeflate_alloc_compressor(level);
        if (compressor == nullptr) throw EArchiveError("cannot start deflating at level " + std::to_string(level));
        out.resize(libdeflate_deflate_compress_bound(compressor, size));
        const std::size_t produced = libdeflate_deflate_compress(compressor, data, size, out.data(), out.size());
        if (produced == 0) throw EArchiveError("deflating an item failed");
        return produced;
    }

private:
    std::array<libdeflate_compressor*, 13> byLevel_{};
};

// Products carry much that is compressed already (pictures, media, archives), and deflating it
// only to store it costs as much as deflating text. A large item is stored at once when samples
// from its start, middle and end each shrink by less than 2% under the fastest level; one
// compressible sample is enough to deflate the whole item. Decided from the bytes alone, so the
// output stays the same on every run.
constexpr std::size_t kSample = 32 * 1024;
constexpr std::size_t kProbeFrom = 8 * kSample;

bool looksIncompressible(const std::vector<unsigned char>& raw, TDeflater& deflater) {
    if (raw.size() < kProbeFrom) return false;
    std::vector<unsigned char> out;
    for (const std::size_t at : {std::size_t(0), raw.size() / 2 - kSample / 2, raw.size() - kSample})
        if (deflater.deflate(raw.data() + at, kSample, 1, out) < kSample * 98 / 100) return false;
    return true;
}

TCompressedItem compressItem(const TPlannedItem& item, int level, TDeflater& deflater) {
    TCompressedItem out;
    out.written.name = itemName(item.number);
    out.written.size = item.size;
    out.dosTime = dosDateTime(item.modifiedUnix);
    std::vector<unsigned char> raw = readWhole(item);
    if (raw.size() >= kZipLimit)
        throw EArchiveError(item.source.string() + " is 4 GiB or larger; the data archive holds smaller files only");
    out.written.crc = libdeflate_crc32(0, raw.data(), raw.size());
    if (level > 0 && !raw.empty() && !looksIncompressible(raw, deflater)) {
        std::vector<unsigned char> packed;
        const std::size_t packedSize = deflater.deflate(raw.data(), raw.size(), level, packed);
        if (packedSize < raw.size()) {
            packed.resize(packedSize);
            out.data = std::move(packed);
            out.written.method = 8;
        }
    }
    if (out.written.method == 0) out.data = std::move(raw);
    out.written.compressedSize = out.data.size();
    return out;
}

// The general-purpose flag bits 1-2 that tell a reader how hard deflate worked (as Info-ZIP sets them).
std::uint16_t deflateFlags(int level) {
    if (level >= 8) return 2;
    if (level == 2) return 4;
    if (level == 1) return 6;
    return 0;
}

class TZipWriter {
public:
    TZipWriter(TByteSink& out, int level) : out_(out), level_(level) {}

    void add(const TCompressedItem& item) {
        if (offset_ >= kZipLimit) throw EArchiveError("the data archive would be 4 GiB or larger");
        if (entries_.size() >= 0xFFFF) throw EArchiveError("the data archive holds at most 65,535 items");
        TZAZipFileHeader local;
        local.Signature = kLocalHeaderSignature;
        describe(local, item.written, item.dosTime);
        std::vector<unsigned char> header = recordBytes(local);
        header.insert(header.end(), item.written.name.begin(), item.written.name.end());
        out_.write(header.data(), header.size());
        out_.write(item.data.data(), item.data.size());
        entries_.push_back({item.written, item.dosTime, static_cast<std::uint32_t>(offset_)});
        offset_ += header.size() + item.data.size();
    }

    void finish() {
        if (offset_ >= kZipLimit) throw EArchiveError("the data archive would be 4 GiB or larger");
        std::vector<unsigned char> central;
        for (const TEntry& e : entries_) {
            TZAZipCentralDir record;
            record.Signature = kCentralHeaderSignature;
            record.VersionMadeBy = 20; // MS-DOS, ZIP 2.0
            describe(record, e.item, e.dosTime);
            record.ExternalFileAttributes = 0x20; // archive
            record.RelativeOffsetOfLocalHeader = e.offset;
            const std::vector<unsigned char> bytes = recordBytes(record);
            central.insert(central.end(), bytes.begin(), bytes.end());
            central.insert(central.end(), e.item.name.begin(), e.item.name.end());
        }
        const std::size_t centralSize = central.size();
        if (offset_ + centralSize >= kZipLimit) throw EArchiveError("the data archive would be 4 GiB or larger");
        TZAZipCentralDirEnd end;
        end.Signature = kEndSignature;
        end.TotalNumberOfEntriesOnThisDisk = static_cast<std::uint16_t>(entries_.size());
        end.TotalNumberOfEntries = static_cast<std::uint16_t>(entries_.size());
        end.SizeOfTheCentralDirectory = static_cast<std::uint32_t>(centralSize);
        end.OffsetOfStartOfCentralDirectory = static_cast<std::uint32_t>(offset_);
        const std::vector<unsigned char> bytes = recordBytes(end);
        central.insert(central.end(), bytes.begin(), bytes.end());
        out_.write(central.data(), central.size());
    }

    std::vector<TWrittenItem> written() const {
        std::vector<TWrittenItem> out;
        for (const TEntry& e : entries_) out.push_back(e.item);
        return out;
    }

private:
    struct TEntry {
        TWrittenItem item;
        std::uint32_t dosTime;
        std::uint32_t offset;
    };
    // The fields the local header and the central directory record share, from the item.
    template <typename Record>
    void describe(Record& record, const TWrittenItem& item, std::uint32_t dosTime) const {
        const bool deflated = item.method == 8;
        record.VersionNeededToExtract = deflated ? 20 : 10;
        record.GeneralPurposeBitFlag = deflated ? deflateFlags(level_) : 0;
        record.CompressionMethod = static_cast<std::uint16_t>(item.method);
        record.LastModFileTime = static_cast<std::uint16_t>(dosTime);
        record.LastModFileDate = static_cast<std::uint16_t>(dosTime >> 16);
        record.Crc32 = item.crc;
        record.CompressedSize = static_cast<std::uint32_t>(item.compressedSize);
        record.UncompressedSize = static_cast<std::uint32_t>(item.size);
        record.FileNameLength = static_cast<std::uint16_t>(item.name.size());
    }

    template <typename Record>
    static std::vector<unsigned char> recordBytes(const Record& record) {
        std::vector<unsigned char> bytes(Record::kSize);
        WriteRecord(bytes.data(), bytes.size(), record);
        return bytes;
    }

    TByteSink& out_;
    int level_;
    std::uint64_t offset_ = 0;
    std::vector<TEntry> entries_;
};

// Workers take the next item number, compress it and park the result in its slot; the writer
// takes slots strictly in order. Workers stay within a window of source bytes ahead of the
// writer, so memory stays bounded while the order of the output never depends on timing.
class TParallelCompressor {
public:
    TParallelCompressor(const std::vector<TPlannedItem>& items, int level, unsigned threads)
        : items_(items), level_(level), slots_(items.size()) {
        for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
    }

    ~TParallelCompressor() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    TCompressedItem take(std::size_t index) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slots_[index].has_value(); });
        TCompressedItem item = std::move(*slots_[index]);
        slots_[index].reset();
        inFlight_ -= items_[index].size;
        changed_.notify_all();
        if (!item.error.empty()) throw EArchiveError(item.error);
        return item;
    }

private:
    void work() {
        TDeflater deflater;
        while (true) {
            std::size_t index;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || next_ >= items_.size() || inFlight_ == 0 ||
                           inFlight_ + items_[next_].size <= kInFlightBudget;
                });
                if (stopping_ || next_ >= items_.size()) return;
                index = next_++;
                inFlight_ += items_[index].size;
            }
            TCompressedItem item;
            try {
                item = compressItem(items_[index], level_, deflater);
            } catch (const std::exception& e) {
                item.error = e.what();
            }
            {
                std::lock_guard lock(mutex_);
                slots_[index] = std::move(item);
            }
            changed_.notify_all();
        }
    }

    const std::vector<TPlannedItem>& items_;
    int level_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<TCompressedItem>> slots_;
    std::size_t next_ = 0;
    std::uint64_t inFlight_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace

std::vector<TWrittenItem> writeDataArchive(const std::vector<TPlannedItem>& items, TByteSink& out,
                                           const TArchiveOptions& options) {
    std::uint64_t total = 0, done = 0;
    for (const TPlannedItem& item : items) total += item.size;
    TZipWriter zip(out, options.level);
    std::optional<TParallelCompressor> pool;
    if (options.threads > 1 && items.size() > 1) pool.emplace(items, options.level, options.threads);
    TDeflater deflater; // for the items compressed on this thread
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TCompressedItem item = pool ? pool->take(i) : compressItem(items[i], options.level, deflater);
        zip.add(item);
        done += item.written.size;
        if (options.progress) options.progress(done, total);
    }
    zip.finish();
    return zip.written();
}

} // namespace tarnwick::pack
