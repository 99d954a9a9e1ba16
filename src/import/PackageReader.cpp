#include "import/PackageReader.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "import/RowParser.h"
#include "import/XmlFeed.h"

namespace vexo::import {

namespace {

class Scan : public XmlFeed {
public:
    explicit Scan(QByteArrayView doc) : XmlFeed(doc) {
        XML_SetElementHandler(parser_, onStart, onEnd);
    }

    PackageCounts counts;

private:
    static void XMLCALL onStart(void* ud, const XML_Char*, const XML_Char**) {
        Scan& s = self<Scan>(ud);
        const int depth = ++s.depth_;
        if (depth == 2)
            ++s.counts.rootChildren;
        else if (depth == 3)
            ++s.counts.grandChildren;
    }
    static void XMLCALL onEnd(void* ud, const XML_Char*) { --self<Scan>(ud).depth_; }

    int depth_ = 0;
};

// Batches parsed but not yet read; beyond this the parsing thread waits.
constexpr size_t kBatchesAhead = 4;

}  // namespace

std::optional<PackageCounts> scanPackage(QByteArrayView doc,
                                         const std::function<bool()>& cancelled) {
    Scan scan(doc);
    while (!scan.fedAll()) {
        if (cancelled && cancelled())
            return std::nullopt;
        scan.check(scan.feed());
    }
    return scan.counts;
}

std::optional<QByteArrayView> Element::attribute(QByteArrayView attributeName) const {
    for (const Attribute& a : attributes)
        if (a.name == attributeName)
            return a.value;
    return std::nullopt;
}

const Element* Row::child(QByteArrayView name) const {
    for (const Element& e : elements_.subspan(1))
        if (e.name == name)
            return &e;
    return nullptr;
}

// The parsing thread and the batches between it and the reader. Batches are recycled, so that
// their buffers are not allocated (and first touched) again for every batch.
class RowReader::Ahead {
public:
    Ahead(QByteArrayView doc, int rowDepth, std::function<bool(QByteArrayView)> wantedTable)
        : thread_([this, doc, rowDepth, wanted = std::move(wantedTable)]() mutable {
              parse(doc, rowDepth, std::move(wanted));
          }) {}

    ~Ahead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The next batch, or null at the end. Throws what stopped the parsing thread.
    Batch* next() {
        std::unique_lock lock(mutex_);
        if (reading_) {
            reading_->clear();
            spare_.push_back(std::move(reading_));
        }
        changed_.wait(lock, [this] { return !full_.empty() || done_; });
        if (full_.empty()) {
            if (error_)
                std::rethrow_exception(std::exchange(error_, nullptr));
            return nullptr;
        }
        reading_ = std::move(full_.front());
        full_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return reading_.get();
    }

private:
    void parse(QByteArrayView doc, int rowDepth, std::function<bool(QByteArrayView)> wanted) {
        std::unique_ptr<Batch> last;
        std::exception_ptr error;
        try {
            RowParser parser(
                doc, rowDepth, std::move(wanted),
                [this](std::unique_ptr<Batch>& batch) { return handOver(batch); },
                std::make_unique<Batch>());
            parser.run([this] { return stop_.load(); });
            last = parser.take();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            if (last && !last->entries.empty())
                full_.push_back(std::move(last));
            error_ = error;
            done_ = true;
        }
        changed_.notify_all();
    }

    bool handOver(std::unique_ptr<Batch>& batch) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return full_.size() < kBatchesAhead || stop_; });
        if (stop_)
            return false;
        full_.push_back(std::move(batch));
        if (spare_.empty()) {
            batch = std::make_unique<Batch>();
        } else {
            batch = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        changed_.notify_all();
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::vector<std::unique_ptr<Batch>> spare_;
    std::unique_ptr<Batch> reading_;
    std::atomic<bool> stop_ = false;  // written under the mutex, read between slices without it
    bool done_ = false;
    std::exception_ptr error_;
    std::thread thread_;  // last: starts when everything above is ready
};

RowReader::RowReader(QByteArrayView doc, int rowDepth,
                     std::function<bool(QByteArrayView)> wantedTable)
    : ahead_(std::make_unique<Ahead>(doc, rowDepth, std::move(wantedTable))) {}

RowReader::~RowReader() = default;

RowReader::Item RowReader::next() {
    for (;;) {
        if (batch_ && entry_ < batch_->entries.size()) {
            const Batch::Entry& e = batch_->entries[entry_++];
            if (e.table) {
                tableName_ = batch_->view(e.name);
                return Item::Table;
            }
            buildRow(e.first, e.count);
            return Item::Row;
        }
        batch_ = ahead_->next();
        entry_ = 0;
        if (!batch_)
            return Item::End;
    }
}

void RowReader::buildRow(size_t first, size_t count) {
    attributes_.clear();
    elements_.clear();
    const auto records = std::span(batch_->records).subspan(first, count);
    // All attributes first: the elements' spans point into the finished vector.
    for (const Batch::Record& r : records)
        for (size_t i = r.attrBegin; i < r.attrEnd; ++i)
            attributes_.push_back({batch_->view(batch_->attributes[i].first),
                                   batch_->view(batch_->attributes[i].second)});
    size_t at = 0;
    for (const Batch::Record& r : records) {
        Element e;
        e.name = batch_->view(r.name);
        e.attributes = std::span<const Attribute>(attributes_).subspan(at, r.attrEnd - r.attrBegin);
        at += r.attrEnd - r.attrBegin;
        e.nodes = r.nodes;
        e.firstIsText = r.firstIsText;
        if (r.firstIsText)
            e.text = batch_->view(r.text);
        elements_.push_back(e);
    }
}

}  // namespace vexo::import
