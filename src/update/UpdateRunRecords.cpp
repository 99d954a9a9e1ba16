#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/SqlError.h"
#include "db/Statements.h"
#include "update/UpdateRecords.h"
#include "update/UpdateRules.h"
#include "update/UpdateRun.h"
#include "update/UpdateTexts.h"

namespace vexo::update {

bool UpdateRun::compact() {
    // Back to transactions however the compaction ends (an interrupted VACUUM throws), so that
    // the next writer is atomic again.
    struct Transactions {
        db::Conn& conn;
        ~Transactions() {
            try {
                conn.execute(QStringLiteral("PRAGMA temp_store = DEFAULT"));
                conn.setAutoCommit(false);
            } catch (const db::SqlError&) {
            }
        }
    };
    Transactions restore{conn_};
    Interruptible interruptible(*this);
    // A cancel that came before the compaction began would find no statement to interrupt.
    if (cancelled())
        return false;
    conn_.setAutoCommit(true);
    // VACUUM builds the new file in a temporary database, which this SQLCipher keeps in memory
    // by default: as large as the catalogue. A file instead (enciphered like the catalogue, as
    // the attached copy takes its key).
    conn_.execute(QStringLiteral("PRAGMA temp_store = FILE"));
    (*statements_)("vacuum").exec();
    return true;
}

UpdateRun::Outcome UpdateRun::updateRecords(bool mediaImported, bool catalogueImported) {
    if (mediaImported || catalogueImported) {
        pause(env_.pauseMs);
        reporter_.showWaiting();
        if (!compact())
            return Outcome::EndPath;
        env_.database->open();
        // What the program derives from the catalogue follows it here, on the run's thread,
        // before the pages read it again.
        if (catalogueImported && env_.afterCatalogueImport) {
            try {
                env_.afterCatalogueImport(conn_);
            } catch (const Error& e) {
                log(texts::executeTitle(), QStringLiteral("AfterImport failed: ") + e.message());
            }
        }
        if (!reporter_.resetPages() || cancelled())
            return Outcome::EndPath;
        // From here on a cancel no longer interrupts: the records of a finished import are
        // written, or the same packages would be downloaded again next time.
        if (mediaImported) {
            records::insertPackage(*statements_, media_.hash, records::utMedia,
                                   toInteger(media_.verTs));
            conn_.commit();
        }
        if (catalogueImported) {
            records::insertPackage(*statements_, catalogue_.hash, records::utCatalogue,
                                   toInteger(catalogue_.verTs));
            const QList<records::NewProductGroup> groups = records::newProducts(*statements_);
            if (groups.isEmpty()) {
                reporter_.infoLine(
                    QStringLiteral("Обновлена информация о текущем ассортименте. Новых запасных "
                                   "частей не добавлено."));
                records::markLatestChecked(*statements_, records::utCatalogue);
            } else {
                QString report =
                    QStringLiteral("База данных обновлена. Добавлено новых позиций:<br>");
                for (const records::NewProductGroup& g : groups)
                    // The catalogue's text, never markup of the window's own.
                    report += QStringLiteral("&nbsp;&nbsp;&nbsp;<b>") + g.name.toHtmlEscaped() +
                              QStringLiteral("</b> - ") + g.count + QStringLiteral("<br>");
                reporter_.infoLine(report);
                newProductsFound_ = true;
            }
            conn_.commit();
        }
    }
    if (newProductsFound_) {
        // The work is done: the window no longer says it is updating while it asks.
        showEnded();
        const int answer = reporter_.askYesNo(QStringLiteral("База данных обновлена"),
                                              QStringLiteral("Показать список новых продуктов?"));
        if (answer == idYes) {
            reporter_.showUpdateResults();
            return Outcome::EndedEarly;
        }
        records::markLatestChecked(*statements_, records::utCatalogue);
        conn_.commit();
    }
    return Outcome::EndPath;
}

}  // namespace vexo::update
