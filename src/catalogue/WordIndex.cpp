#include "catalogue/WordIndex.h"

#include <QCryptographicHash>

#include "catalogue/Sql.h"
#include "catalogue/Words.h"
#include "db/Conn.h"
#include "db/Query.h"

namespace vexo::catalogue {

namespace {

// The index's version of the rules: a change of them makes every index again.
constexpr QByteArrayView kRules = "words-1";

QString currentFingerprint(db::Conn& conn) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(kRules);
    db::Query q(conn, QString::fromLatin1(sql::kProductWords));
    while (q.next()) {
        digest.addData(QByteArray::number(q.int64(0)));
        digest.addData(QByteArrayView(":"));
        digest.addData(indexedText(q).toUtf8());
        digest.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(digest.result().toHex());
}

QString storedFingerprint(db::Conn& conn) {
    db::Query exists(conn, QStringLiteral("select count(*) from sqlite_master where type = "
                                          "'table' and name in ('product_words', "
                                          "'product_words_state')"));
    if (!exists.next() || exists.integer(0) < 2)
        return QString();
    exists.reset();
    db::Query q(conn, QStringLiteral("select fingerprint from product_words_state"));
    return q.next() ? q.text(0) : QString();
}

}  // namespace

QString indexedText(const db::Query& row) {
    QStringList parts;
    for (int column = 1; column <= 4; ++column) {
        const QString part = row.text(column);
        if (!part.isEmpty())
            parts << part;
    }
    return foldWords(parts.join(QLatin1Char(' ')));
}

bool wordIndexUpToDate(db::Conn& conn) {
    return currentFingerprint(conn) == storedFingerprint(conn);
}

bool refreshWordIndex(db::Conn& conn) {
    const QString fingerprint = currentFingerprint(conn);
    if (fingerprint == storedFingerprint(conn))
        return false;
    try {
        // A table without its own copy of the text: rows cannot be changed one by one, so the
        // index is made whole each time, which also keeps it in one compact segment.
        conn.execute(
            QStringLiteral("DROP TABLE IF EXISTS product_words;"
                           "CREATE VIRTUAL TABLE product_words USING fts4(words, content=\"\", "
                           "tokenize=unicode61);"
                           "CREATE TABLE IF NOT EXISTS product_words_state (fingerprint TEXT);"
                           "DELETE FROM product_words_state;"));
        db::Query insert(conn, QStringLiteral("insert into product_words (docid, words) values "
                                              "(:id, :words)"));
        db::Query rows(conn, QString::fromLatin1(sql::kProductWords));
        while (rows.next()) {
            insert.bindInt64(0, rows.int64(0));
            insert.bindText(1, indexedText(rows));
            insert.exec();
        }
        conn.execute(
            QStringLiteral("INSERT INTO product_words (product_words) VALUES ('optimize')"));
        db::Query state(conn, QStringLiteral("insert into product_words_state values (:f)"));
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
