#include "app/UserCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "core/DebugLog.h"
#include "core/Locations.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"

namespace vexo::app {

namespace {

// The files SQLite keeps beside a database while it writes; they belong to that file alone.
const QStringList kCompanions = {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                 QStringLiteral("-shm")};

// The version time of the newest update of a kind (1 catalogue, 3 media); -1 when none.
struct Versions {
    qint64 catalogue = -1;
    qint64 media = -1;
};

Versions readVersions(db::Conn& conn) {
    db::Query q(conn, QStringLiteral("select ver_ts from updates where type_id = :type_id order by "
                                     "entry_date desc limit 1"));
    Versions v;
    for (int kind : {1, 3}) {
        q.bindInt(0, kind);
        const qint64 ts = q.next() ? q.int64(0) : -1;
        q.reset();
        (kind == 1 ? v.catalogue : v.media) = ts;
    }
    return v;
}

Versions versionsOf(const QString& file, const QByteArray& password) {
    db::Conn conn;
    bool encrypted = false;
    db::openCatalogDatabase(conn, file, true, encrypted, password);
    return readVersions(conn);
}

// The user's copy as a read-write open finds it, after SQLite has rolled back what a writer
// that died left in its journal. A read-only look would see the journal, be refused, and take
// a sound copy for a broken one.
struct Copy {
    enum class State { Sound, Broken, Unavailable };
    State state = State::Unavailable;
    Versions versions;
    QString problem;
};

bool hasUpdatesTable(db::Conn& conn) {
    db::Query q(conn, QStringLiteral("select name from sqlite_master where type = 'table' and "
                                     "name = 'updates'"));
    return q.next();
}

Copy judgeCopy(const QString& file, const QByteArray& password) {
    Copy copy;
    db::Conn conn;
    conn.setDatabase(file);
    try {
        conn.connect();
        conn.setBusyTimeout(db::kBusyTimeoutMs);
        // The key goes first: a journal rolled back without it would be played unkeyed.
        if (!db::isPlainDatabaseFile(file))
            conn.key(password);
        copy.versions = readVersions(conn);
        copy.state = Copy::State::Sound;
    } catch (const db::SqlError& e) {
        copy.problem = e.message();
        if (e.damaged()) {
            copy.state = Copy::State::Broken;
        } else {
            // "no such table" on a file that opens is not a catalogue; anything else (busy,
            // locked, read-only, cannot open, out of memory) says nothing about the copy.
            try {
                if (!hasUpdatesTable(conn))
                    copy.state = Copy::State::Broken;
            } catch (const db::SqlError&) {
            }
        }
    }
    return copy;
}

bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Moves the copy and its companions to the backup names (dropping an older backup), so that
// no journal of the old copy is ever played into the new one. Also finishes such a move that
// an earlier start began (a copy gone, its journal still there).
bool moveAside(const QString& file, const QString& backup) {
    if (QFileInfo::exists(file)) {
        for (const QString& suffix : kCompanions)
            QFile::remove(backup + suffix);
    }
    bool ok = true;
    for (const QString& suffix : kCompanions) {
        const QString from = file + suffix;
        if (QFileInfo::exists(from) && !renameOver(from, backup + suffix))
            ok = false;
    }
    return ok;
}

bool hasCompanions(const QString& file) {
    for (const QString& suffix : kCompanions) {
        if (!suffix.isEmpty() && QFileInfo::exists(file + suffix))
            return true;
    }
    return false;
}

// Writes the shipped catalogue under another name, moves the old copy aside, and only then
// renames the new one into place.
bool replaceCopy(const QString& shipped, const QString& user, const QString& backup) {
    QFile source(shipped);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(user);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(4 * 1024 * 1024)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    if (!moveAside(user, backup)) {
        target.cancelWriting();
        return false;
    }
    if (target.commit())
        return true;
    renameOver(backup, user);  // the old copy back rather than none
    return false;
}

}  // namespace

QString catalogueBackupFile(const QString& catalogueFile) {
    return catalogueFile + QStringLiteral(".bak");
}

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
            log->add(QStringLiteral("TMainForm::Locations"), text);
    };
    const QString backup = catalogueBackupFile(user);
    QString reason;
    if (!QFileInfo::exists(user)) {
        reason = QStringLiteral("there was none");
    } else {
        Versions s;
        try {
            s = versionsOf(shipped, password);
        } catch (...) {
            note(QStringLiteral("The shipped catalogue cannot be read: ") + shipped);
            return;
        }
        const Copy copy = judgeCopy(user, password);
        switch (copy.state) {
            case Copy::State::Unavailable:
                note(QStringLiteral("The user's catalogue cannot be opened now, kept as it is: ") +
                     copy.problem);
                return;
            case Copy::State::Broken:
                reason = QStringLiteral("the copy was not a readable catalogue (") + copy.problem +
                         QLatin1Char(')');
                break;
            case Copy::State::Sound: {
                const Versions& u = copy.versions;
                if (u.catalogue > s.catalogue || u.media > s.media)
                    return;  // the update run brought newer data: never lose it
                if (!(s.catalogue > u.catalogue || s.media > u.media))
                    return;
                reason = QStringLiteral("the shipped catalogue is newer");
                break;
            }
        }
    }
    const bool hadCopy = QFileInfo::exists(user) || hasCompanions(user);
    if (!replaceCopy(shipped, user, backup)) {
        note(QStringLiteral("Catalogue could not be copied from ") + shipped);
        return;
    }
    note(QStringLiteral("Catalogue copied from ") + shipped + QStringLiteral(": ") + reason);
    if (hadCopy)
        note(QStringLiteral("The previous copy is kept as ") + backup);
}

}  // namespace vexo::app
