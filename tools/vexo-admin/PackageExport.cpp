// The two package documents, streamed from the catalogue file row by row.
#include <openssl/evp.h>
#include <sqlite3.h>

#include <QByteArrayView>
#include <charconv>
#include <cmath>

#include "Publisher.h"
#include "core/Error.h"
#include "db/Conn.h"

namespace vexo::admin {

namespace {

// Every refusal in the export is a vexo::Error carrying text.
[[noreturn]] void fail(const QString& text) {
    throw vexo::Error(text);
}

// A statement stepped row by row: the export never holds a table in memory.
class Rows {
public:
    // Any preparation error code is handed to the connection's raise().
    Rows(db::Conn& conn, const char* sql) : conn_(conn) {
        const int rc = sqlite3_prepare_v2(conn.handle(), sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            conn.raise(rc);
    }
    // sqlite3_finalize accepts a null statement. Copying is deleted so that one statement is never
    // finalized twice.
    ~Rows() { sqlite3_finalize(st_); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    // True for each row. False once the statement is done, and any other result code goes to the
    // connection's raise().
    bool next() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            conn_.raise(rc);
        return false;
    }
    sqlite3_stmt* st() const { return st_; }

private:
    db::Conn& conn_;
    sqlite3_stmt* st_ = nullptr;
};

// Appends XML straight into the caller's buffer. setRow() records the table and id so that any
// refusal can name the offending row.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void raw(const char* s) { out_.append(s); }

    void setRow(const char* table, qint64 id) {
        table_ = table;
        id_ = id;
    }

    // An integer attribute in double quotes, range-checked as in appendInt, for example `
    // id="12"`.
    void attr(const char* name, sqlite3_stmt* st, int col) {
        out_.append(' ').append(name).append("=\"");
        appendInt(st, col);
        out_.append('"');
    }

    // A field read by "element text": one escaped text node. An empty value is left out (an
    // absent element reads as ""), which spares the reader a node per empty field.
    void textElement(const char* name, sqlite3_stmt* st, int col) {
        const QByteArrayView t = text(st, col);
        if (t.isEmpty())
            return;
        open(name, false);
        escaped(t);
        close(name);
    }

    // A field read by "first-child text": one CDATA section (even when empty).
    void firstChildElement(const char* name, sqlite3_stmt* st, int col) {
        open(name, false);
        content(st, col);
        close(name);
    }

    // The first child node of the current element.
    void content(sqlite3_stmt* st, int col) {
        const QByteArrayView t = text(st, col);
        // CDATA cannot hold "]]>" in one section and would lose a carriage return to line-end
        // normalisation; an escaped text node keeps both and is still one node.
        if (t.contains(QByteArrayView("]]>")) || t.contains('\r')) {
            escaped(t);
        } else {
            out_.append("<![CDATA[").append(t.data(), t.size()).append("]]>");
        }
    }

    void intElement(const char* name, sqlite3_stmt* st, int col) {
        open(name, false);
        appendInt(st, col);
        close(name);
    }

    void decimalElement(const char* name, sqlite3_stmt* st, int col) {
        // NULL is written as 0, and infinities or NaN refuse the row. to_chars gives the shortest
        // text that reads back to the same double: 55.0 becomes "55" and 73.5 becomes "73.5". 64
        // bytes is more than any such text needs.
        const double v =
            sqlite3_column_type(st, col) == SQLITE_NULL ? 0.0 : sqlite3_column_double(st, col);
        if (!std::isfinite(v))
            rowError(name, "is not a finite number");
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        open(name, false);
        out_.append(buf, r.ptr - buf);
        close(name);
    }

    // A NULL picture column writes nothing. Otherwise it writes an empty element such as <image1
    // image_id="7"/>, with the id range-checked.
    void picture(const char* name, sqlite3_stmt* st, int col) {
        if (sqlite3_column_type(st, col) == SQLITE_NULL)
            return;
        out_.append('<').append(name);
        attr("image_id", st, col);
        out_.append("/>");
    }

    // Base64 with no line breaks. EVP_EncodeBlock writes 4 characters for every 3 bytes plus a
    // terminating NUL. For 5 bytes the buffer grows by 4*((5+2)/3)+1 = 9 and is then cut to the 8
    // characters written. An empty or NULL blob writes nothing.
    void base64(sqlite3_stmt* st, int col) {
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
        const int n = sqlite3_column_bytes(st, col);
        if (n == 0)
            return;
        const qsizetype old = out_.size();
        out_.resize(old + 4 * ((n + 2) / 3) + 1);
        const int w = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out_.data() + old), p, n);
        out_.resize(old + w);
    }

    // For example "Table products, id 12, name: is not valid UTF-8". The field is the column name,
    // or for decimals the element name.
    [[noreturn]] void rowError(const char* field, const char* what) {
        fail(QStringLiteral("Table %1, id %2, %3: %4")
                 .arg(QString::fromLatin1(table_))
                 .arg(id_)
                 .arg(QString::fromLatin1(field), QString::fromLatin1(what)));
    }

private:
    // With `empty` set this writes a self-closing tag. Every call shown passes false.
    void open(const char* name, bool empty) {
        out_.append('<').append(name).append(empty ? "/>" : ">");
    }
    void close(const char* name) { out_.append("</").append(name).append('>'); }

    void appendInt(sqlite3_stmt* st, int col) {
        const qint64 v = sqlite3_column_int64(st, col);  // NULL reads as 0
        // Values outside the signed 32-bit range refuse the row rather than being written.
        if (v < INT32_MIN || v > INT32_MAX)
            rowError(sqlite3_column_name(st, col), "out of 32-bit range");
        out_.append(QByteArray::number(v));
    }

    // A NULL column reads as an empty view. The view points into SQLite's buffer and stays valid
    // only until the statement steps again.
    QByteArrayView text(sqlite3_stmt* st, int col) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const QByteArrayView t(p ? p : "", sqlite3_column_bytes(st, col));
        if (!t.isValidUtf8())
            rowError(sqlite3_column_name(st, col), "is not valid UTF-8");
        for (const char c : t) {
            const auto u = static_cast<unsigned char>(c);
            // XML 1.0 cannot carry characters below 0x20 other than tab, line feed and carriage
            // return, even as references, so those values refuse the row.
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
                rowError(sqlite3_column_name(st, col),
                         "holds a control character XML cannot carry");
        }
        return t;
    }

    // Whitespace-only text would be dropped by the reader, so its first character goes as a
    // character reference.
    void escaped(QByteArrayView t) {
        // An empty view counts as blank, but the loop below writes nothing for it.
        bool blank = true;
        for (const char c : t)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                blank = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (blank && i == 0) {
                // For example the two spaces "  " become "&#32; ".
                out_.append("&#").append(QByteArray::number(int(c))).append(';');
                continue;
            }
            switch (c) {
                case '&':
                    out_.append("&amp;");
                    break;
                case '<':
                    out_.append("&lt;");
                    break;
                // Escaping '>' also keeps any "]]>" in the text from reading as a CDATA end.
                case '>':
                    out_.append("&gt;");
                    break;
                // A raw carriage return would be turned into a line feed by the reader, so it goes
                // as a reference.
                case '\r':
                    out_.append("&#13;");
                    break;
                default:
                    out_.append(c);
            }
        }
    }

    QByteArray& out_;
    const char* table_ = "";
    qint64 id_ = 0;
};

// Wraps the rows in an element named after the table, with one row per line. Column 0 of every
// query must be the row id, because setRow() takes it from there for error messages.
void exportTable(db::Conn& conn, Writer& w, const char* table, const char* sql,
                 void (*row)(Writer&, sqlite3_stmt*)) {
    w.raw("<");
    w.raw(table);
    w.raw(">\n");
    Rows rows(conn, sql);
    while (rows.next()) {
        w.setRow(table, sqlite3_column_int64(rows.st(), 0));
        row(w, rows.st());
        w.raw("\n");
    }
    w.raw("</");
    w.raw(table);
    w.raw(">\n");
}

}  // namespace

QByteArray exportCatalogueXml(db::Conn& conn) {
    QByteArray out;
    Writer w(out);
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n");
    // The seven tables are written in a fixed order, each ordered by id, so the same database
    // always yields the same bytes.
    exportTable(conn, w, "confs", "select id, parent_id, name from confs order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.attr("parent_id", st, 1);
                    w.raw(">");
                    w.content(st, 2);
                    w.raw("</row>");
                });
    exportTable(conn, w, "conf_details",
                "select id, conf_id, engine_model, engine_modif, engine_power_hp, "
                "engine_power_kw, prod_date, prod_date_from, prod_date_to from conf_details "
                "order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.attr("conf_id", st, 1);
                    w.raw(">");
                    w.textElement("engine_model", st, 2);
                    w.textElement("engine_modif", st, 3);
                    w.intElement("engine_power_hp", st, 4);
                    w.decimalElement("engine_power_kw", st, 5);
                    w.firstChildElement("prod_date", st, 6);
                    w.intElement("prod_date_from", st, 7);
                    w.intElement("prod_date_to", st, 8);
                    w.raw("</row>");
                });
    exportTable(conn, w, "products",
                "select id, name, size, contents, description, image1_id, image2_id, image3_id, "
                "image4_id from products order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.raw(">");
                    w.textElement("name", st, 1);
                    w.textElement("size", st, 2);
                    // The contents column is written under the element name "teaser".
                    w.textElement("teaser", st, 3);
                    w.textElement("description", st, 4);
                    w.picture("image1", st, 5);
                    w.picture("image2", st, 6);
                    w.picture("image3", st, 7);
                    w.picture("image4", st, 8);
                    w.raw("</row>");
                });
    exportTable(conn, w, "prod_conf_group",
                "select id, product_id, prod_group_id, conf_detail_id, description "
                "from prod_conf_group order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.attr("product_id", st, 1);
                    w.attr("prod_group_id", st, 2);
                    w.attr("conf_detail_id", st, 3);
                    w.raw(">");
                    w.textElement("description", st, 4);
                    w.raw("</row>");
                });
    exportTable(conn, w, "prod_groups",
                "select id, name, name_long, description, description_long, purpose, image_id "
                "from prod_groups order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.raw(">");
                    w.textElement("name", st, 1);
                    w.firstChildElement("name_long", st, 2);
                    w.firstChildElement("description", st, 3);
                    w.firstChildElement("description_long", st, 4);
                    w.firstChildElement("purpose", st, 5);
                    w.picture("image", st, 6);
                    w.raw("</row>");
                });
    exportTable(conn, w, "cross_brands", "select id, name from cross_brands order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.raw(">");
                    w.textElement("name", st, 1);
                    w.raw("</row>");
                });
    exportTable(conn, w, "cross_codes",
                "select id, brand_id, product_id, code from cross_codes order by id",
                [](Writer& w, sqlite3_stmt* st) {
                    w.raw("<row");
                    w.attr("id", st, 0);
                    w.attr("brand_id", st, 1);
                    w.attr("product_id", st, 2);
                    w.raw(">");
                    w.textElement("code", st, 3);
                    w.raw("</row>");
                });
    w.raw("</catalogue>\n");
    return out;
}

QByteArray exportMediaXml(db::Conn& conn) {
    QByteArray out;
    Writer w(out);
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<media>\n");
    // One element per image in id order, each carrying its blob as base64 text. A NULL or empty
    // blob gives an empty element.
    Rows rows(conn, "select id, image from images order by id");
    while (rows.next()) {
        w.setRow("images", sqlite3_column_int64(rows.st(), 0));
        w.raw("<image");
        w.attr("image_id", rows.st(), 0);
        w.raw(">");
        w.base64(rows.st(), 1);
        w.raw("</image>\n");
    }
    w.raw("</media>\n");
    return out;
}

}  // namespace vexo::admin
