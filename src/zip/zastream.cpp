// Memory and file streams; the file stream caches reads for the many small directory records.
#include "zip/zastream.h"

#include <algorithm>
#include <cstring>

#include "zip/zaexcept.h"

namespace tarnwick {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // A short read throws, and a count of zero never calls Read.
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A count of 0 means the whole source from its start. The buffer holds at most 1 MiB, so 3,000,000
// bytes go in passes of 1,048,576, 1,048,576 and 902,848. A source that runs short throws through
// ReadBuffer.
std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 20)));
    std::int64_t left = count;
    while (left > 0) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= static_cast<std::int64_t>(n);
    }
    return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    const std::int64_t size = GetSize();
    // A position at or past the end, which SetPosition allows, reads nothing.
    if (position_ >= size || count == 0) return 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(count), size - position_));
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t end = static_cast<std::size_t>(position_) + count;
    // Writing beyond the end grows the buffer, and resize zero-fills any gap: 4 bytes at position
    // 10 of a 6-byte stream leave bytes 6 to 9 zero.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, count);
    position_ = static_cast<std::int64_t>(end);
    return count;
}

void TMemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<std::size_t>(size < 0 ? 0 : size));
    // The position is pulled back to the new size so the next Write appends rather than leaving a
    // gap.
    if (position_ > size) position_ = size;
}

std::size_t TReadOnlyMemoryStream::Read(void* buffer, std::size_t count) {
    if (position_ >= static_cast<std::int64_t>(size_) || count == 0) return 0;
    const std::size_t n = std::min(count, size_ - static_cast<std::size_t>(position_));
    std::memcpy(buffer, data_ + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

TZAFileStream::TZAFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    std::string reason;
    // A mode of 0xFFFF is reported as a failure to create, any other mode as a failure to open.
    file_ = zaos::openFile(fileName, mode, reason);
    if (!file_) {
        if (mode == 0xFFFF) throw EFOpenError("Cannot create file \"" + fileName + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + reason);
    }
}

std::unique_ptr<TZAFileStream> TZAFileStream::CreateNew(const std::string& fileName, bool* nameTaken) {
    std::unique_ptr<zaos::NativeFile> file = zaos::createNewFile(fileName, nameTaken);
    // Returns nullptr when the file cannot be created; nameTaken is passed to createNewFile
    // unchanged.
    if (!file) return nullptr;
    return std::unique_ptr<TZAFileStream>(new TZAFileStream(fileName, std::move(file)));
}

std::int64_t TZAFileStream::GetSize() {
    // A value of -1 means unknown; Write keeps a known size current, and SetSize resets it.
    if (size_ < 0) size_ = file_->size();
    return size_;
}

void TZAFileStream::SetSize(std::int64_t size) {
    // The cache may hold bytes past the new end, and the file's position after truncate is
    // unknown, so both are forgotten and the next access seeks.
    cache_.clear();
    size_ = -1;
    if (!file_->truncate(size)) throw EStreamError("Stream size error");
    filePosition_ = -1;
    if (position_ > size) position_ = size;
}

std::size_t TZAFileStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const std::int64_t cacheEnd = cacheStart_ + static_cast<std::int64_t>(cache_.size());
        // The part of the request that the cache covers is copied out without any system call.
        if (position_ >= cacheStart_ && position_ < cacheEnd) {
            const std::size_t n = std::min(count - done, static_cast<std::size_t>(cacheEnd - position_));
            std::memcpy(out + done, cache_.data() + (position_ - cacheStart_), n);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            continue;
        }
        // The file is seeked only when its position differs from the stream's. A failed seek ends
        // the read with what has been copied so far.
        if (filePosition_ != position_ && !file_->seek(position_)) break;
        filePosition_ = position_;
        // Large reads skip the cache; the small reads of directory loading fill it.
        if (count - done >= kCacheSize) {
            const std::size_t n = file_->read(out + done, count - done);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            filePosition_ = position_;
            break;
        }
        // Up to the end when the size is known: a small file is then read by one call, with no
        // second call that only finds the end. A file grown since is read on by the next fill.
        std::size_t want = kCacheSize;
        if (size_ > position_ && size_ - position_ < static_cast<std::int64_t>(kCacheSize))
            want = static_cast<std::size_t>(size_ - position_);
        cache_.resize(want);
        // A short read shrinks the cache to the bytes actually read, so cacheEnd never covers
        // bytes that were not read; 0 bytes means end of file, and Read returns less than asked.
        const std::size_t n = file_->read(cache_.data(), want);
        cache_.resize(n);
        cacheStart_ = position_;
        filePosition_ = position_ + static_cast<std::int64_t>(n);
        if (n == 0) break;
    }
    return done;
}

std::size_t TZAFileStream::Write(const void* buffer, std::size_t count) {
    // The cache is dropped so that later reads never return bytes this write replaced.
    cache_.clear();
    // A failed seek writes nothing and returns 0, which WriteBuffer turns into EWriteError.
    if (filePosition_ != position_ && !file_->seek(position_)) return 0;
    const std::size_t n = file_->write(buffer, count);
    position_ += static_cast<std::int64_t>(n);
    filePosition_ = position_;
    if (size_ >= 0 && position_ > size_) size_ = position_;
    return n;
}

} // namespace tarnwick
