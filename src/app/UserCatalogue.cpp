#include "app/UserCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/DebugLog.h"
#include "core/Locations.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"

namespace vexo::app {

namespace {

// The version time of the newest update of a kind (1 catalogue, 3 media); -1 when none.
struct Versions {
    qint64 catalogue = -1;
    qint64 media = -1;
};

Versions versionsOf(const QString& file, const QByteArray& password) {
    db::Conn conn;
    bool encrypted = false;
    db::openCatalogDatabase(conn, file, true, encrypted, password);
    db::Query q(conn);
    Versions v;
    for (int kind : {1, 3}) {
        q.setSql(
            QStringLiteral("select ver_ts from updates where type_id = :type_id order by "
                           "entry_date desc limit 1"));
        q.bindInt(0, kind);
        q.open();
        const qint64 ts = q.eof() ? -1 : q.asInt64(QStringLiteral("ver_ts"));
        (kind == 1 ? v.catalogue : v.media) = ts;
    }
    return v;
}

bool copyAtomically(const QString& from, const QString& to) {
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(4 * 1024 * 1024)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    return source.error() == QFileDevice::NoError && target.commit();
}

}  // namespace

int compareCatalogues(const QString& shipped, const QString& user, const QByteArray& password) {
    const Versions s = versionsOf(shipped, password);
    const Versions u = versionsOf(user, password);
    if (u.catalogue > s.catalogue || u.media > s.media)
        return -1;  // the update run brought newer data: never lose it
    if (s.catalogue > u.catalogue || s.media > u.media)
        return 1;
    return 0;
}

void prepareUserCatalogue(const Locations& locations, const QByteArray& password, DebugLog* log) {
    const QString shipped = locations.shippedCatalogue;
    const QString user = locations.catalogueFile;
    if (shipped.isEmpty() || !QFileInfo::exists(shipped))
        return;
    auto note = [log](const QString& text) {
        if (log)
            log->Add(QStringLiteral("TMainForm::Locations"), text);
    };
    bool copy = !QFileInfo::exists(user);
    if (!copy) {
        Versions s;
        try {
            s = versionsOf(shipped, password);
        } catch (...) {
            note(QStringLiteral("The shipped catalogue cannot be read: ") + shipped);
            return;
        }
        try {
            const Versions u = versionsOf(user, password);
            copy = !(u.catalogue > s.catalogue || u.media > s.media) &&
                   (s.catalogue > u.catalogue || s.media > u.media);
        } catch (...) {
            // A copy that cannot be read is replaced by the shipped one rather than kept broken.
            copy = true;
        }
    }
    if (!copy)
        return;
    if (copyAtomically(shipped, user))
        note(QStringLiteral("Catalogue copied from ") + shipped);
    else
        note(QStringLiteral("Catalogue could not be copied from ") + shipped);
}

}  // namespace vexo::app
