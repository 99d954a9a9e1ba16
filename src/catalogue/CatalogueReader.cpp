#include "catalogue/CatalogueReader.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "catalogue/SimilarCodes.h"
#include "catalogue/WordIndex.h"
#include "core/Handoff.h"
#include "core/ServiceThread.h"
#include "db/Conn.h"
#include "db/SqlError.h"

namespace vexo::catalogue {

namespace {

// The kinds of request, in the order they run when several wait: what the user waits for first,
// what a page may wait for next, the checks last. At most one request of a kind waits or runs;
// a newer one replaces it, and the answer of the older one never arrives.
enum Slot {
    OwnSearch,
    CrossSearch,
    Configurations,
    ProductLines,
    NewProducts,
    SimilarCheck,
    Slots
};

Slot searchSlot(SearchKind kind) {
    return kind == SearchKind::OwnCode ? OwnSearch : CrossSearch;
}

constexpr unsigned bit(Slot s) {
    return 1u << s;
}

// The kinds a new request of a kind breaks off while they run (its own always): typing never
// waits for the background, and a vehicle's listing never waits for the checks.
constexpr unsigned kBackground = bit(ProductLines) | bit(NewProducts) | bit(SimilarCheck);
constexpr std::array<unsigned, Slots> kBreaksOff = {kBackground, kBackground, kBackground, 0, 0, 0};

}  // namespace

// One request: what it reads on the reader's thread, and what the owner's thread does with the
// answer or the failure. Both of the latter run only while the request is the newest of its kind.
struct CatalogueReader::Request {
    quint64 id = 0;
    // Reads, and returns the delivery; given the request's id.
    std::function<std::function<void()>(Catalogue&, quint64 id)> read;
    std::function<void(const QString& message)> failed;  // empty: nothing is told
};

// What was asked and what runs, shared by the owner's thread (which asks) and the reader's
// thread (which answers). Guarded by the mutex, but for the break-off flag, which the running
// statement reads.
struct CatalogueReader::Shared {
    explicit Shared(ConnectionFactory open) : open(std::move(open)) {}

    ConnectionFactory open;
    std::mutex mutex;
    std::condition_variable idle;
    std::array<std::optional<Request>, Slots> waiting;
    std::array<quint64, Slots> newest{};  // the id of the newest request of each kind
    int running = -1;                     // the slot running, -1 when none
    int pauses = 0;                       // pause() calls not yet resumed
    bool stopped = false;
    std::atomic<bool> breakOff{false};

    // Reader's thread only.
    std::unique_ptr<db::Conn> conn;
    std::unique_ptr<Catalogue> catalogue;

    bool quiet() const {
        const bool nothingWaits = std::none_of(waiting.begin(), waiting.end(),
                                               [](const auto& r) { return r.has_value(); });
        return running < 0 && (nothingWaits || pauses > 0 || stopped);
    }
};

void CatalogueReader::drain() {
    Shared& s = *shared_;
    for (;;) {
        Request request;
        int slot = -1;
        {
            std::lock_guard lock(s.mutex);
            if (s.pauses == 0 && !s.stopped) {
                for (int k = 0; k < Slots && slot < 0; ++k)
                    if (s.waiting[k])
                        slot = k;
            }
            s.running = slot;
            s.breakOff.store(false);
            if (slot < 0) {
                s.idle.notify_all();
                return;
            }
            request = *std::exchange(s.waiting[slot], std::nullopt);
        }
        bool brokenOff = false;
        try {
            if (!s.catalogue) {
                s.conn = s.open();
                s.conn->setCancelFlag(&s.breakOff);
                s.catalogue = std::make_unique<Catalogue>(*s.conn);
            }
            answer(slot, request.id, request.read(*s.catalogue, request.id));
        } catch (const db::SqlError& e) {
            brokenOff = e.interrupted();
            if (!brokenOff && request.failed)
                answer(slot, request.id, [f = request.failed, m = e.message()] { f(m); });
        } catch (...) {
            // The connection could not be opened: the pages read on the window's connection
            // when the user asks, and report what fails then.
            if (request.failed)
                answer(slot, request.id, [f = request.failed] { f(QString()); });
        }
        std::lock_guard lock(s.mutex);
        // Broken off by a pause, not by a newer request: still wanted after it.
        if (brokenOff && !s.waiting[slot] && s.newest[slot] == request.id)
            s.waiting[slot] = std::move(request);
        s.running = -1;
    }
}

void CatalogueReader::answer(int slot, quint64 id, std::function<void()> deliver) {
    postTo(this, [this, slot, id, deliver = std::move(deliver)] {
        // A newer request of the kind was made since: this answer is stale.
        bool current = false;
        {
            std::lock_guard lock(shared_->mutex);
            current = shared_->newest[slot] == id;
        }
        if (current)
            deliver();
    });
}

quint64 CatalogueReader::submit(int slot, Request request) {
    quint64 id = 0;
    {
        std::lock_guard lock(shared_->mutex);
        id = ++shared_->newest[slot];
        if (shared_->stopped)
            return id;
        request.id = id;
        shared_->waiting[slot] = std::move(request);
        const int running = shared_->running;
        if (running == slot || (running >= 0 && (kBreaksOff[slot] & bit(Slot(running)))))
            shared_->breakOff.store(true);
    }
    thread_->post([this] { drain(); });
    return id;
}

CatalogueReader::CatalogueReader(ConnectionFactory openConnection, QObject* parent)
    : QObject(parent),
      shared_(std::make_shared<Shared>(std::move(openConnection))),
      thread_(std::make_unique<ServiceThread>(QStringLiteral("CatalogueReader"))) {}

CatalogueReader::~CatalogueReader() {
    stop();
    // The connection belongs to the reader's thread, which has ended.
    shared_->catalogue.reset();
    shared_->conn.reset();
}

void CatalogueReader::searchCodes(SearchKind kind, const QString& typed) {
    submit(searchSlot(kind), {0,
                              [this, kind, typed](Catalogue& c, quint64) -> std::function<void()> {
                                  CodeSearchResult result = c.searchCodes(kind, typed);
                                  return [this, kind, typed, result = std::move(result)] {
                                      emit codesFound(kind, typed, result);
                                  };
                              },
                              // A search that fails, not one broken off; an empty message when the
                              // connection could not be opened.
                              [this, kind, typed](const QString& message) {
                                  emit searchFailed(kind, typed, message);
                              }});
}

void CatalogueReader::dropSearch(SearchKind kind) {
    const Slot slot = searchSlot(kind);
    std::lock_guard lock(shared_->mutex);
    ++shared_->newest[slot];
    shared_->waiting[slot].reset();
    if (shared_->running == slot)
        shared_->breakOff.store(true);
}

void CatalogueReader::readNewProducts() {
    submit(NewProducts, {0,
                         [this](Catalogue& c, quint64) -> std::function<void()> {
                             const std::optional<UpdateRecord> latest = c.latestCatalogueUpdate();
                             QList<NewProduct> products = c.newProducts();
                             const QString key = latest ? latest->key() : QStringLiteral("-");
                             return [this, key, products = std::move(products)] {
                                 emit newProductsRead(key, products);
                             };
                         },
                         {}});
}

quint64 CatalogueReader::readConfigurations(Scope scope, int id) {
    return submit(Configurations,
                  {0,
                   [this, scope, id](Catalogue& c, quint64 request) -> std::function<void()> {
                       QList<Configuration> rows = c.configurations(scope, id);
                       return [this, request, rows = std::move(rows)] {
                           emit configurationsRead(request, rows);
                       };
                   },
                   {}});
}

quint64 CatalogueReader::readProductLines() {
    return submit(ProductLines, {0,
                                 [this](Catalogue& c, quint64 request) -> std::function<void()> {
                                     QList<ProductLine> lines = c.productLines();
                                     return [this, request, lines = std::move(lines)] {
                                         emit productLinesRead(request, lines);
                                     };
                                 },
                                 {}});
}

void CatalogueReader::checkSimilarCodes() {
    submit(SimilarCheck, {0,
                          [this](Catalogue& c, quint64) -> std::function<void()> {
                              const bool upToDate = similarCodesUpToDate(c.connection()) &&
                                                    wordIndexUpToDate(c.connection());
                              return [this, upToDate] { emit similarCodesChecked(upToDate); };
                          },
                          // A check that could not be made sends the owner to make them itself,
                          // where a failure is logged as any other.
                          [this](const QString&) { emit similarCodesChecked(false); }});
}

void CatalogueReader::settle() {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->idle.wait(lock, [this] { return shared_->quiet(); });
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CatalogueReader::pause() {
    std::unique_lock lock(shared_->mutex);
    ++shared_->pauses;
    shared_->breakOff.store(true);
    shared_->idle.wait(lock, [this] { return shared_->running < 0; });
}

void CatalogueReader::resume() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped || shared_->pauses == 0 || --shared_->pauses > 0)
            return;
    }
    thread_->post([this] { drain(); });
}

void CatalogueReader::stop() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopped)
            return;
        shared_->stopped = true;
        shared_->breakOff.store(true);
    }
    thread_->stop();
}

}  // namespace vexo::catalogue
