#include "pages/SearchWorker.h"

#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "db/Conn.h"
#include "db/SqlError.h"

namespace vexo::pages {

SearchWorker::SearchWorker(Kind kind, ReaderFactory openReader)
    : kind_(kind), openReader_(std::move(openReader)) {}

SearchWorker::~SearchWorker() = default;

void SearchWorker::supersede(int request) {
    latest_.store(request);
    if (db::Conn* c = running_.load())
        c->interrupt();
}

void SearchWorker::search(int request, const QString& input) {
    QStringList texts;
    QList<int> tags;
    // An interrupt meant for a search that had just ended stays pending on the connection and
    // breaks the next statement: a search that is still wanted runs again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (request < latest_.load())
            return;
        texts.clear();
        tags.clear();
        try {
            if (!reader_)
                reader_ = openReader_();
            running_.store(reader_.get());
            // Superseded just before the connection became interruptible: not started.
            if (request < latest_.load()) {
                running_.store(nullptr);
                return;
            }
            catalogue::Catalogue catalogue(*reader_);
            if (kind_ == Kind::OwnCode) {
                for (const catalogue::CodeHit& h : catalogue.searchCodes(input)) {
                    texts << h.code;
                    tags << h.productId;
                }
            } else {
                const catalogue::CrossSearchResult r =
                    catalogue.searchCrossCodes(catalogue::normaliseCrossInput(input));
                for (const catalogue::CrossHit& h : r.hits) {
                    texts << h.crossCode + QLatin1Char(';') + h.brand + QLatin1Char(';') + h.code;
                    tags << h.productId;
                }
            }
            running_.store(nullptr);
            if (request == latest_.load())
                emit found(request, texts, tags);
            return;
        } catch (const db::SqlError& e) {
            running_.store(nullptr);
            if (!e.interrupted())
                return;
        } catch (...) {
            // The reader could not be opened: the list stays as it is; the button and Enter
            // still search on the window's own connection and report what fails.
            running_.store(nullptr);
            return;
        }
    }
}

}  // namespace vexo::pages
