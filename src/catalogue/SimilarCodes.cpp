#include "catalogue/SimilarCodes.h"

#include <QCryptographicHash>

#include "catalogue/Codes.h"
#include "db/Conn.h"
#include "db/Query.h"

namespace vexo::catalogue {

namespace {

// Kinds of similar_codes rows; `ref` is the product id or the competitor code's id.
constexpr int kOwnCode = 0;
constexpr int kCrossCode = 1;

// What the loose forms were made from: a digest of every code with its id, so that any change of
// any code shows, a code renamed to another of the same length included. An import that writes
// codes also drops the stored fingerprint at once.
QString currentFingerprint(db::Conn& conn) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const char* sql : {"select id, name from products order by id",
                            "select id, code from cross_codes order by id"}) {
        db::Query q(conn, QString::fromLatin1(sql));
        while (q.next()) {
            digest.addData(QByteArray::number(q.int64(0)));
            digest.addData(QByteArrayView(":"));
            digest.addData(q.bytes(1));
            digest.addData(QByteArrayView("\n"));
        }
        digest.addData(QByteArrayView("|"));
    }
    return QString::fromLatin1(digest.result().toHex());
}

QString storedFingerprint(db::Conn& conn) {
    db::Query exists(conn, QStringLiteral("select count(*) from sqlite_master where type = "
                                          "'table' and name = 'similar_codes_state'"));
    if (!exists.next() || exists.integer(0) == 0)
        return QString();
    exists.reset();
    db::Query q(conn, QStringLiteral("select fingerprint from similar_codes_state"));
    return q.next() ? q.text(0) : QString();
}

void fill(db::Conn& conn, int kind, const QString& select) {
    db::Query insert(conn, QStringLiteral("insert into similar_codes (kind, loose, ref) values "
                                          "(:kind, :loose, :ref)"));
    db::Query rows(conn, select);
    while (rows.next()) {
        insert.bindInt(0, kind);
        insert.bindText(1, looseCode(rows.text(1)));
        insert.bindInt64(2, rows.int64(0));
        insert.exec();
    }
}

}  // namespace

bool similarCodesUpToDate(db::Conn& conn) {
    const QString fingerprint = currentFingerprint(conn);
    return !fingerprint.isEmpty() && fingerprint == storedFingerprint(conn);
}

bool refreshSimilarCodes(db::Conn& conn) {
    const QString fingerprint = currentFingerprint(conn);
    if (!fingerprint.isEmpty() && fingerprint == storedFingerprint(conn))
        return false;
    try {
        conn.execute(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS similar_codes (kind INTEGER, loose TEXT, ref INTEGER);"
            "CREATE TABLE IF NOT EXISTS similar_codes_state (fingerprint TEXT);"
            "DROP INDEX IF EXISTS similar_codes_loose; DELETE FROM similar_codes;"
            "DELETE FROM similar_codes_state;"));
        fill(conn, kOwnCode, QStringLiteral("select id, name from products"));
        fill(conn, kCrossCode, QStringLiteral("select id, code from cross_codes"));
        // Built once over the whole table rather than kept up row by row.
        conn.execute(
            QStringLiteral("CREATE INDEX similar_codes_loose ON similar_codes (kind, loose)"));
        db::Query state(conn, QStringLiteral("insert into similar_codes_state values (:f)"));
        state.bindText(0, fingerprint);
        state.exec();
        conn.commit();
    } catch (...) {
        conn.rollback();
        throw;
    }
    return true;
}

}  // namespace vexo::catalogue
