/*
 * Parses a package document on a thread of its own and hands its rows to the caller in batches.
 * Ahead owns that thread: it drives a RowParser, queues each filled batch (at most kBatchesAhead
 * of them), and recycles the batches the reader has finished with through a spare list, all under
 * one mutex and condition variable. RowReader::next walks the entries of the current batch,
 * turning a table entry into a name and a row entry into Element views over the batch's buffer.
 * Those views stay valid only until the batch is given back on the following fetch.
 */
#include "import/PackageReader.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "import/RowParser.h"

namespace vexo::import {

namespace {

// Batches parsed but not yet read; beyond this the parsing thread waits.
constexpr size_t kBatchesAhead = 4;

// How often a reader waiting for the parsing thread asks whether it is cancelled.
constexpr std::chrono::milliseconds kCancelPoll(50);

}  // namespace

std::optional<QByteArrayView> Element::attribute(QByteArrayView attributeName) const {
    for (const Attribute& a : attributes)
        if (a.name == attributeName)
            return a.value;
    return std::nullopt;
}

const Element* Row::child(QByteArrayView name) const {
    // subspan(1) skips the row element itself, which is the front element. Only the row's direct
    // children are in the span.
    for (const Element& e : elements_.subspan(1))
        if (e.name == name)
            return &e;
    return nullptr;
}

// The parsing thread and the batches between it and the reader. Batches are recycled, so that
// their buffers are not allocated (and first touched) again for every batch.
class RowReader::Ahead {
public:
    Ahead(DocumentSource& source, int rowDepth, std::function<bool(QByteArrayView)> wantedTable)
        : thread_([this, &source, rowDepth, wanted = std::move(wantedTable)]() mutable {
              parse(source, rowDepth, std::move(wanted));
          }) {}

    // Setting stop_ under the mutex and notifying wakes a parser blocked in handOver. The join
    // then waits until parse has returned, so nothing touches the source or the batches after
    // destruction.
    ~Ahead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The next batch; null at the end, or when `cancelled` said so while waiting. Throws what
    // stopped the parsing thread.
    const Batch* next(const std::function<bool()>& cancelled, bool& wasCancelled) {
        std::unique_lock lock(mutex_);
        // The batch handed out last time is finished with here, and the reader's views into it die
        // with it. This is why row() and tableName() hold only until the next call.
        if (reading_) {
            reading_->clear();
            spare_.push_back(std::move(reading_));
        }
        const auto ready = [this] { return !full_.empty() || done_; };
        // Waits in slices of kCancelPoll so the cancel callback runs on the calling thread between
        // them. With no callback it simply keeps waiting.
        while (!changed_.wait_for(lock, kCancelPoll, ready)) {
            if (cancelled && cancelled()) {
                wasCancelled = true;
                return nullptr;
            }
        }
        // Batches queued before a failure are still delivered first; the error comes out only once
        // the queue is empty and done_ is set.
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
    void parse(DocumentSource& source, int rowDepth, std::function<bool(QByteArrayView)> wanted) {
        std::exception_ptr error;
        try {
            RowParser parser(source, rowDepth, std::move(wanted), std::make_unique<Batch>());
            // stop_ is read without the lock between parse slices, so a reader being destroyed
            // ends the parsing soon even when no batch is ready.
            while (!parser.finished() && !stop_) {
                parser.parseOn();
                // Only a ready batch with entries is queued, so every batch the reader receives
                // has at least one entry. A false return from handOver means the reader is gone.
                if (parser.batchReady() && !parser.batch().entries.empty() && !handOver(parser))
                    break;
            }
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            error_ = error;
            done_ = true;
        }
        changed_.notify_all();
    }

    // False when the reader is gone.
    bool handOver(RowParser& parser) {
        std::unique_lock lock(mutex_);
        // The parser blocks while kBatchesAhead batches wait unread, so memory stays bounded to a
        // few batches however slowly the rows are consumed.
        changed_.wait(lock, [this] { return full_.size() < kBatchesAhead || stop_; });
        if (stop_)
            return false;
        std::unique_ptr<Batch> empty;
        if (spare_.empty()) {
            empty = std::make_unique<Batch>();
        } else {
            empty = std::move(spare_.back());
            spare_.pop_back();
        }
        // The parser goes on into the empty batch while the filled one joins the back of the
        // queue, which keeps document order.
        full_.push_back(parser.exchange(std::move(empty)));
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

RowReader::RowReader(DocumentSource& source, int rowDepth,
                     std::function<bool(QByteArrayView)> wantedTable,
                     std::function<bool()> cancelled)
    : ahead_(std::make_unique<Ahead>(source, rowDepth, std::move(wantedTable))),
      cancelled_(std::move(cancelled)) {}

RowReader::RowReader(QByteArrayView doc, int rowDepth,
                     std::function<bool(QByteArrayView)> wantedTable,
                     std::function<bool()> cancelled)
    : memory_(std::make_unique<MemoryDocument>(doc)),
      ahead_(std::make_unique<Ahead>(*memory_, rowDepth, std::move(wantedTable))),
      cancelled_(std::move(cancelled)) {}

RowReader::~RowReader() = default;

RowReader::Item RowReader::next() {
    for (;;) {
        if (batch_ && entry_ < batch_->entries.size()) {
            const Batch::Entry& e = batch_->entries[entry_++];
            position_ = e.end;
            if (e.table) {
                tableName_ = batch_->view(e.name);
                return Item::Table;
            }
            buildRow(e.first, e.count);
            return Item::Row;
        }
        bool cancelled = false;
        batch_ = ahead_->next(cancelled_, cancelled);
        entry_ = 0;
        // Both the document's end and a cancellation give a null batch; the flag tells them apart.
        if (!batch_)
            return cancelled ? Item::Cancelled : Item::End;
    }
}

bool RowReader::readToTheEnd() {
    for (;;) {
        switch (next()) {
            case Item::End:
                return false;
            case Item::Cancelled:
                return true;
            case Item::Table:
            case Item::Row:
                break;
        }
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
    // `at` walks attributes_ in the same record order as the first loop, so each element's span
    // covers exactly its own attributes.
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
