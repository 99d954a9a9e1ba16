/*
 * Lets the import tests compare whole databases as text. dumpTables gets the table names through
 * column0 and, when onlyTables is given, keeps only the names found in both. It then writes each
 * table's rows in rowid order, with every value tagged by its storage type, so equal contents give
 * equal text. importedTables gives the names the two imports write, for use as that filter.
 */
#include "ImportTestSupport.h"

#include <sqlite3.h>

#include "db/Conn.h"

namespace vexo::test {

namespace {

// Runs one query and collects the first column of each row as UTF-8 text. A statement that fails
// to prepare gives an empty list, and stepping ends at the first result that is not a row.
QStringList column0(sqlite3* db, const char* sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    return out;
}

}  // namespace

// A fixed list; dumpTables drops, without notice, any of these names that the database does not
// have.
QStringList importedTables() {
    return {QStringLiteral("confs"),           QStringLiteral("conf_details"),
            QStringLiteral("products"),        QStringLiteral("prod_groups"),
            QStringLiteral("prod_conf_group"), QStringLiteral("cross_brands"),
            QStringLiteral("cross_codes"),     QStringLiteral("images"),
            QStringLiteral("_m_products")};
}

QString dumpTables(db::Conn& conn, const QStringList& onlyTables) {
    sqlite3* db = conn.handle();
    QString out;
    QStringList tables =
        column0(db, "select name from sqlite_master where type = 'table' order by name");
    // With a filter, the order becomes that of onlyTables, and any name the database lacks is left
    // out with no output at all.
    if (!onlyTables.isEmpty()) {
        QStringList kept;
        for (const QString& t : onlyTables)
            if (tables.contains(t))
                kept << t;
        tables = kept;
    }
    for (const QString& t : tables) {
        out += QStringLiteral("== ") + t + u'\n';
        sqlite3_stmt* st = nullptr;
        // Double quotes let a name that is a keyword still parse. Ordering by rowid gives two
        // files with the same rows the same row order. A table that cannot be read this way is
        // marked unreadable and skipped.
        const QByteArray sql = "select * from \"" + t.toUtf8() + "\" order by rowid";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            out += QStringLiteral("(unreadable)\n");
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                // The one-letter tag keeps types apart: integer 1, real 1.0 and text '1' dump as
                // i1, f1 and t1.
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        out += QStringLiteral("NULL");
                        break;
                    case SQLITE_INTEGER:
                        out += u'i' + QString::number(sqlite3_column_int64(st, c));
                        break;
                    case SQLITE_FLOAT:
                        // Seventeen significant digits are enough to tell apart any two doubles
                        // that differ, even in their last bits.
                        out += u'f' + QString::number(sqlite3_column_double(st, c), 'g', 17);
                        break;
                    case SQLITE_TEXT:
                        // Text is read with its byte length, so an embedded NUL survives. It is
                        // then percent-encoded, so a '|' or a line feed inside a value cannot pass
                        // for a separator.
                        out += u't' + QString::fromUtf8(QByteArray(reinterpret_cast<const char*>(
                                                                       sqlite3_column_text(st, c)),
                                                                   sqlite3_column_bytes(st, c))
                                                            .toPercentEncoding());
                        break;
                    // Only blobs reach this case; they dump as lowercase hex after a 'b'.
                    default:
                        out += u'b' +
                               QString::fromLatin1(
                                   QByteArray(static_cast<const char*>(sqlite3_column_blob(st, c)),
                                              sqlite3_column_bytes(st, c))
                                       .toHex());
                }
                // Every column, the last one included, ends with '|', and each row ends with a
                // line feed.
                out += u'|';
            }
            out += u'\n';
        }
        sqlite3_finalize(st);
    }
    return out;
}

}  // namespace vexo::test
