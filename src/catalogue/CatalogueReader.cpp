#include "catalogue/CatalogueReader.h"

#include <QCoreApplication>
#include <QThread>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "catalogue/SimilarCodes.h"
#include "db/Conn.h"
#include "db/SqlError.h"

namespace vexo::catalogue {

namespace {
int slot(SearchKind kind) {
    return kind == SearchKind::OwnCode ? 0 : 1;
}
}  // namespace

// What was asked and what runs, shared by the owner's thread (which asks) and the reader's
// thread (which answers).
class CatalogueReader::Worker {
public:
    enum class Job { None, Search, Configurations, NewProducts, SimilarCodes, ProductLines };

    explicit Worker(ConnectionFactory open) : open_(std::move(open)) {}

    // Runs on the reader's thread until nothing is left to do.
    void drain(CatalogueReader* owner);
    // Breaks off the job that runs, when there is one and the caller says so.
    void breakOffIf(bool doIt) {
        if (doIt && running_ != Job::None)
            breakOff_.store(true);
    }

    std::mutex mutex;
    std::condition_variable idle;
    // Guarded by the mutex.
    std::array<std::optional<QString>, 2> pendingSearch;
    bool newProductsWanted = false;
    bool similarCheckWanted = false;
    bool productLinesWanted = false;
    std::optional<std::pair<Scope, int>> pendingConfigurations;
    std::atomic<quint64> configurationsId{0};
    std::atomic<quint64> productLinesId{0};
    int pauses = 0;  // pause() calls not yet resumed
    bool stopped = false;
    Job running_ = Job::None;
    SearchKind runningKind_ = SearchKind::OwnCode;
    // The newest search of each kind; an answer to an older one is dropped.
    std::array<std::atomic<quint64>, 2> searchId{};
    // Checked as the reader's statements run: set, the one running fails as interrupted.
    std::atomic<bool> breakOff_{false};

    bool quiet() const {
        const bool nothingAsked = !pendingSearch[0] && !pendingSearch[1] &&
                                  !pendingConfigurations && !newProductsWanted &&
                                  !similarCheckWanted && !productLinesWanted;
        return running_ == Job::None && (nothingAsked || pauses > 0 || stopped);
    }

private:
    void ensureOpen();
    // A check that could not be made sends the owner to make them itself, where a failure is
    // logged as any other.
    static void tellSimilarCodesStale(CatalogueReader* owner) {
        QMetaObject::invokeMethod(
            owner, [owner] { emit owner->similarCodesChecked(false); }, Qt::QueuedConnection);
    }

    ConnectionFactory open_;
    std::unique_ptr<db::Conn> conn_;
    std::unique_ptr<Catalogue> catalogue_;
};

void CatalogueReader::Worker::ensureOpen() {
    if (catalogue_)
        return;
    conn_ = open_();
    conn_->setCancelFlag(&breakOff_);
    catalogue_ = std::make_unique<Catalogue>(*conn_);
}

void CatalogueReader::Worker::drain(CatalogueReader* owner) {
    for (;;) {
        Job job = Job::None;
        SearchKind kind = SearchKind::OwnCode;
        QString typed;
        quint64 id = 0;
        std::pair<Scope, int> listing{};
        {
            std::lock_guard lock(mutex);
            if (pauses == 0 && !stopped) {
                for (SearchKind k : {SearchKind::OwnCode, SearchKind::CrossCode}) {
                    if (auto& p = pendingSearch[slot(k)]) {
                        job = Job::Search;
                        kind = k;
                        typed = *std::exchange(p, std::nullopt);
                        id = searchId[slot(k)].load();
                        break;
                    }
                }
                // What a page shows in part, then the lines, which a page may wait for.
                if (job == Job::None && pendingConfigurations) {
                    job = Job::Configurations;
                    listing = *std::exchange(pendingConfigurations, std::nullopt);
                    id = configurationsId.load();
                }
                if (job == Job::None && productLinesWanted) {
                    job = Job::ProductLines;
                    id = productLinesId.load();
                }
                if (job == Job::None && newProductsWanted)
                    job = Job::NewProducts;
                if (job == Job::None && similarCheckWanted)
                    job = Job::SimilarCodes;
            }
            running_ = job;
            runningKind_ = kind;
            breakOff_.store(false);
            if (job == Job::None) {
                idle.notify_all();
                return;
            }
        }
        bool interrupted = false;
        try {
            ensureOpen();
            if (job == Job::Search) {
                CodeSearchResult result = catalogue_->searchCodes(kind, typed);
                QMetaObject::invokeMethod(
                    owner,
                    [owner, kind, typed, id, result = std::move(result)] {
                        if (owner->worker_->searchId[slot(kind)].load() == id)
                            emit owner->codesFound(kind, typed, result);
                    },
                    Qt::QueuedConnection);
            } else if (job == Job::Configurations) {
                db::Table rows = catalogue_->configurations(listing.first, listing.second);
                QMetaObject::invokeMethod(
                    owner,
                    [owner, id, rows = std::move(rows)] {
                        if (owner->worker_->configurationsId.load() == id)
                            emit owner->configurationsRead(id, rows);
                    },
                    Qt::QueuedConnection);
            } else if (job == Job::ProductLines) {
                QList<ProductLine> lines = catalogue_->productLines();
                QMetaObject::invokeMethod(
                    owner,
                    [owner, id, lines = std::move(lines)] {
                        emit owner->productLinesRead(id, lines);
                    },
                    Qt::QueuedConnection);
            } else if (job == Job::SimilarCodes) {
                const bool upToDate = similarCodesUpToDate(*conn_);
                QMetaObject::invokeMethod(
                    owner, [owner, upToDate] { emit owner->similarCodesChecked(upToDate); },
                    Qt::QueuedConnection);
            } else {
                const std::optional<UpdateRecord> latest = catalogue_->latestCatalogueUpdate();
                QList<NewProduct> products = catalogue_->newProducts();
                const QString key = latest ? latest->key() : QStringLiteral("-");
                QMetaObject::invokeMethod(
                    owner,
                    [owner, key, products = std::move(products)] {
                        emit owner->newProductsRead(key, products);
                    },
                    Qt::QueuedConnection);
            }
        } catch (const db::SqlError& e) {
            interrupted = e.interrupted();
            // Broken off by a pause, not by a newer request: still wanted after it.
            if (job == Job::Configurations && interrupted && !pendingConfigurations &&
                configurationsId.load() == id)
                pendingConfigurations = listing;
            if (job == Job::SimilarCodes && !interrupted)
                tellSimilarCodesStale(owner);
            // A search that fails, not one broken off, is told as a search with Enter would be.
            if (job == Job::Search && !interrupted) {
                QMetaObject::invokeMethod(
                    owner,
                    [owner, kind, typed, id, message = e.message()] {
                        if (owner->worker_->searchId[slot(kind)].load() == id)
                            emit owner->searchFailed(kind, typed, message);
                    },
                    Qt::QueuedConnection);
            }
        } catch (...) {
            // The connection could not be opened: nothing is answered; the pages read on the
            // window's own connection when the user asks, and report what fails then.
            if (job == Job::SimilarCodes)
                tellSimilarCodesStale(owner);
        }
        std::lock_guard lock(mutex);
        if (job == Job::NewProducts && !interrupted)
            newProductsWanted = false;
        // Broken off by a pause, not by a newer request: still wanted after it.
        if (job == Job::Configurations && interrupted && !pendingConfigurations &&
            configurationsId.load() == id)
            pendingConfigurations = listing;
        if (job == Job::SimilarCodes && !interrupted)
            similarCheckWanted = false;
        // A read that failed is not tried again: the page reads for itself when it shows.
        if (job == Job::ProductLines && (!interrupted || productLinesId.load() != id))
            productLinesWanted = productLinesId.load() != id;
        // A search broken off by a pause, not by a newer one, is still wanted after it.
        if (job == Job::Search && interrupted && !pendingSearch[slot(kind)] &&
            searchId[slot(kind)].load() == id)
            pendingSearch[slot(kind)] = typed;
        running_ = Job::None;
    }
}

CatalogueReader::CatalogueReader(ConnectionFactory openConnection, QObject* parent)
    : QObject(parent), worker_(std::make_shared<Worker>(std::move(openConnection))) {
    thread_ = new QThread(this);
    thread_->setObjectName(QStringLiteral("CatalogueReader"));
    // Calls queued to an object of the reader's thread run there.
    onThread_ = new QObject;
    onThread_->moveToThread(thread_);
    connect(thread_, &QThread::finished, onThread_, &QObject::deleteLater);
    thread_->start(QThread::LowPriority);
}

CatalogueReader::~CatalogueReader() {
    stop();
}

void CatalogueReader::wake() {
    QMetaObject::invokeMethod(
        onThread_, [worker = worker_, owner = this] { worker->drain(owner); },
        Qt::QueuedConnection);
}

void CatalogueReader::searchCodes(SearchKind kind, const QString& typed) {
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopped)
            return;
        worker_->pendingSearch[slot(kind)] = typed;
        ++worker_->searchId[slot(kind)];
        worker_->breakOffIf(
            worker_->running_ == Worker::Job::NewProducts ||
            worker_->running_ == Worker::Job::SimilarCodes ||
            worker_->running_ == Worker::Job::ProductLines ||
            (worker_->running_ == Worker::Job::Search && worker_->runningKind_ == kind));
    }
    wake();
}

void CatalogueReader::dropSearch(SearchKind kind) {
    std::lock_guard lock(worker_->mutex);
    worker_->pendingSearch[slot(kind)].reset();
    ++worker_->searchId[slot(kind)];
    worker_->breakOffIf(worker_->running_ == Worker::Job::Search && worker_->runningKind_ == kind);
}

void CatalogueReader::readNewProducts() {
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopped)
            return;
        worker_->newProductsWanted = true;
    }
    wake();
}

quint64 CatalogueReader::readConfigurations(Scope scope, int id) {
    std::lock_guard lock(worker_->mutex);
    const quint64 request = ++worker_->configurationsId;
    if (worker_->stopped)
        return request;
    worker_->pendingConfigurations = std::make_pair(scope, id);
    worker_->breakOffIf(worker_->running_ != Worker::Job::None &&
                        worker_->running_ != Worker::Job::Search);
    wake();
    return request;
}

quint64 CatalogueReader::readProductLines() {
    std::lock_guard lock(worker_->mutex);
    const quint64 id = ++worker_->productLinesId;
    if (worker_->stopped)
        return id;
    worker_->productLinesWanted = true;
    wake();
    return id;
}

void CatalogueReader::checkSimilarCodes() {
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopped)
            return;
        worker_->similarCheckWanted = true;
    }
    wake();
}

void CatalogueReader::settle() {
    {
        std::unique_lock lock(worker_->mutex);
        worker_->idle.wait(lock, [this] { return worker_->quiet(); });
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CatalogueReader::pause() {
    std::unique_lock lock(worker_->mutex);
    ++worker_->pauses;
    worker_->breakOffIf(true);
    worker_->idle.wait(lock, [this] { return worker_->running_ == Worker::Job::None; });
}

void CatalogueReader::resume() {
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->stopped || worker_->pauses == 0 || --worker_->pauses > 0)
            return;
    }
    wake();
}

void CatalogueReader::stop() {
    if (!thread_->isRunning())
        return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->stopped = true;
        worker_->breakOffIf(true);
    }
    thread_->quit();
    thread_->wait();
}

}  // namespace vexo::catalogue
