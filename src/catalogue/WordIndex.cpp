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

// What the index was made from: a digest of every product's indexed text with its id.
class Fingerprint {
public:
    Fingerprint() { digest_.addData(kRules); }
    void add(qint64 id, const QString& text) {
        digest_.addData(QByteArray::number(id));
        digest_.addData(QByteArrayView(":"));
        digest_.addData(text.toUtf8());
        digest_.addData(QByteArrayView("\n"));
    }
    QString result() const { return QString::fromLatin1(digest_.result().toHex()); }

private:
    QCryptographicHash digest_{QCryptographicHash::Sha256};
};

QString currentFingerprint(db::Conn& conn) {
    Fingerprint f;
    db::Query q(conn, QString::fromLatin1(sql::kProductWords));
    while (q.next())
        f.add(q.int64(0), indexedText(q));
    return f.result();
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
    // An import empties the record: the products are then read once, not twice.
    const QString stored = storedFingerprint(conn);
    if (!stored.isEmpty() && currentFingerprint(conn) == stored)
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
        Fingerprint fingerprint;
        while (rows.next()) {
            const QString text = indexedText(rows);
            fingerprint.add(rows.int64(0), text);
            insert.bindInt64(0, rows.int64(0));
            insert.bindText(1, text);
            insert.exec();
        }
        conn.execute(
            QStringLiteral("INSERT INTO product_words (product_words) VALUES ('optimize')"));
        db::Query state(conn, QStringLiteral("insert into product_words_state values (:f)"));
        state.bindText(0, fingerprint.result());
        state.exec();
        conn.commit();
    } catch (...) {
        conn.rollback();
        throw;
    }
    return true;
}

}  // namespace vexo::catalogue
