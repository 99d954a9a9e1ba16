#pragma once

#include <QByteArrayView>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace vexo::import {

// Where a package document comes from, a slice at a time: the update's decoder reading the
// downloaded file, or a document in memory. Read on the import's parsing thread; how far it has
// come may be asked from the importing one.
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    // Up to `max` bytes of the document into `to`; 0 only at its end. Throws what is wrong with
    // the source (a decoding fault), which the import passes on after its rollback.
    virtual qint64 read(char* to, qint64 max) = 0;
    // For the progress bar only, in units of the source's own that end at total(): how far the
    // document is done once its rows up to byte `position` of the document are (a document in
    // memory counts its bytes; a package, the bytes of it read so far). Any thread.
    virtual qint64 progressAt(qint64 position) const = 0;
    virtual qint64 total() const = 0;
};

// A whole document in memory (tests, tools); it must outlive the reading.
class MemoryDocument : public DocumentSource {
public:
    explicit MemoryDocument(QByteArrayView doc) : doc_(doc) {}
    qint64 read(char* to, qint64 max) override {
        const qint64 at = pos_.load();
        const qint64 n = std::min<qint64>(max, doc_.size() - at);
        if (n > 0)
            std::memcpy(to, doc_.data() + at, size_t(n));
        pos_.store(at + n);
        return n;
    }
    qint64 progressAt(qint64 position) const override { return position; }
    qint64 total() const override { return doc_.size(); }

private:
    QByteArrayView doc_;
    std::atomic<qint64> pos_{0};
};

}  // namespace vexo::import
