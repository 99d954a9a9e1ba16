#include "catalogue/WordIndex.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <functional>
#include <vector>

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
    void add(qint64 id, const QString& text) { add(id, text.toUtf8()); }
    void add(qint64 id, const QByteArray& utf8) {
        digest_.addData(QByteArray::number(id));
        digest_.addData(QByteArrayView(":"));
        digest_.addData(utf8);
        digest_.addData(QByteArrayView("\n"));
    }
    QString result() const { return QString::fromLatin1(digest_.result().toHex()); }

private:
    QCryptographicHash digest_{QCryptographicHash::Sha256};
};

QString joinedText(const QStringList& parts) {
    QStringList present;
    for (const QString& part : parts) {
        if (!part.isEmpty())
            present << part;
    }
    return foldWords(present.join(QLatin1Char(' ')));
}

}  // namespace

// Three passes over the tables instead of one group look-up per product, which on a full
// catalogue was most of the index's making.
void forEachIndexedText(db::Conn& conn, const std::function<void(qint64, const QString&)>& take) {
    // Each group by the place of its name in SQLite's byte order (as the statement's "order by
    // pg.name" sorts), groups of one name sharing it.
    QHash<qint64, int> rankOf;
    QStringList rankedNames;
    {
        std::vector<std::pair<QByteArray, qint64>> groups;
        db::Query q(conn,
                    QStringLiteral("select id, name from prod_groups where name is not null"));
        while (q.next())
            groups.emplace_back(q.text(1).toUtf8(), q.int64(0));
        std::sort(groups.begin(), groups.end());
        for (const auto& [name, id] : groups) {
            if (rankedNames.isEmpty() || rankedNames.last().toUtf8() != name)
                rankedNames << QString::fromUtf8(name);
            rankOf.insert(id, int(rankedNames.size() - 1));
        }
    }
    QHash<qint64, std::vector<int>> ranksOf;
    {
        db::Query q(conn, QStringLiteral("select product_id, prod_group_id from prod_conf_group"));
        while (q.next()) {
            const auto rank = rankOf.constFind(q.int64(1));
            if (rank == rankOf.cend())
                continue;  // a link to no group names nothing
            std::vector<int>& ranks = ranksOf[q.int64(0)];
            if (std::find(ranks.begin(), ranks.end(), *rank) == ranks.end())
                ranks.push_back(*rank);
        }
    }
    db::Query q(conn,
                QStringLiteral("select id, description, contents, size from products order by id"));
    QStringList names;
    while (q.next()) {
        const qint64 id = q.int64(0);
        names.clear();
        if (const auto ranks = ranksOf.find(id); ranks != ranksOf.end()) {
            std::sort(ranks->begin(), ranks->end());
            for (const int rank : *ranks)
                names << rankedNames.at(rank);
        }
        // group_concat of no name at all is null: no part, as in the statement.
        take(id, joinedText({q.text(1), q.text(2), q.text(3), names.join(QLatin1Char(' '))}));
    }
}

namespace {

QString currentFingerprint(db::Conn& conn) {
    Fingerprint f;
    forEachIndexedText(conn, [&f](qint64 id, const QString& text) { f.add(id, text); });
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
    return joinedText({row.text(1), row.text(2), row.text(3), row.text(4)});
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
        Fingerprint fingerprint;
        forEachIndexedText(conn, [&](qint64 id, const QString& text) {
            // One conversion for the digest and the index.
            const QByteArray utf8 = text.toUtf8();
            fingerprint.add(id, utf8);
            insert.bindInt64(0, id);
            insert.bindText(1, utf8.constData(), int(utf8.size()));
            insert.exec();
        });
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
