#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "catalogue/Catalogue.h"

namespace vexo {
class ServiceThread;
}
namespace vexo::db {
class Conn;
}

namespace vexo::catalogue {

// The catalogue's reads that run in the background, so that the window never waits for them:
// the code searches as the user types, a vehicle's configurations, the product lines, the new
// products of the latest update and the similar-code check. It owns one service thread with one
// read-only connection of its own and one Catalogue on it (so statements stay prepared), and
// answers by typed signals on the thread that owns it.
//
// Each request is of a kind, and a newer request of a kind makes the older one pointless: it is
// dropped before it starts, broken off while it runs, and its answer never arrives. A search or
// a listing also breaks off the product lines, the new products and the similar-code check,
// which run again after it: typing never waits for the background.
class CatalogueReader : public QObject {
    Q_OBJECT
public:
    using ConnectionFactory = std::function<std::unique_ptr<db::Conn>()>;

    // The connection is opened on the reader's thread when it is first needed.
    explicit CatalogueReader(ConnectionFactory openConnection, QObject* parent = nullptr);
    // Stops.
    ~CatalogueReader() override;

    void searchCodes(SearchKind kind, const QString& typed);
    // Forgets the search of a kind that waits or runs (the page searched for itself).
    void dropSearch(SearchKind kind);
    void readNewProducts();
    // A vehicle's configurations, whole; returns the request's number, which the answer carries.
    // A newer request drops an older one, as a newer search does.
    quint64 readConfigurations(Scope scope, int id);
    // The product lines (without decoding their pictures); returns the request's number, which
    // the answer carries: an answer to an earlier request is not the newest.
    quint64 readProductLines();
    // Whether the catalogue's similar codes and word index match it (similarCodesUpToDate,
    // wordIndexUpToDate), read in the background; a search breaks it off, and it runs again after.
    void checkSimilarCodes();

    // Waits until everything asked for has been answered, and delivers those answers now.
    void settle();
    // Before another connection writes to the catalogue: breaks off what runs and waits until
    // the thread is idle. What is asked meanwhile waits for as many resume() calls.
    void pause();
    void resume();
    // Breaks off what runs and ends the thread (the window is closing); nothing is read after.
    void stop();

signals:
    void codesFound(catalogue::SearchKind kind, const QString& typed,
                    const catalogue::CodeSearchResult& result);
    // A search that could not be made: the database's message, empty when the reader's connection
    // could not be opened.
    void searchFailed(catalogue::SearchKind kind, const QString& typed, const QString& message);
    // The new products of the update named by `updateKey` (UpdateRecord::key(), "-" when there
    // is no catalogue update).
    void newProductsRead(const QString& updateKey, const QList<catalogue::NewProduct>& products);
    void productLinesRead(quint64 request, const QList<catalogue::ProductLine>& lines);
    void configurationsRead(quint64 request, const QList<catalogue::Configuration>& rows);
    // The answer of checkSimilarCodes(); not sent when the check could not be made.
    void similarCodesChecked(bool upToDate);

private:
    struct Request;
    struct Shared;
    // Queues a request of a kind (a slot), replacing one that waits and breaking off what it
    // should; returns its id.
    quint64 submit(int slot, Request request);
    // On the reader's thread: runs what waits, in order, until nothing does.
    void drain();
    // From the reader's thread: `deliver` runs on the owner's thread while the request is still
    // the newest of its kind.
    void answer(int slot, quint64 id, std::function<void()> deliver);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<ServiceThread> thread_;  // last: stopped first
};

}  // namespace vexo::catalogue
