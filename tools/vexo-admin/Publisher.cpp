#include "Publisher.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <zlib.h>

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <charconv>
#include <cmath>

#include "core/Error.h"
#include "db/CatalogueDatabase.h"
#include "db/Conn.h"
#include "db/SqlError.h"
#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"

namespace vexo::admin {

namespace {

[[noreturn]] void fail(const QString& text) {
    throw vexo::Error(text);
}

// A statement stepped row by row: the export never holds a table in memory.
class Rows {
public:
    Rows(db::Conn& conn, const char* sql) : conn_(conn) {
        const int rc = sqlite3_prepare_v2(conn.handle(), sql, -1, &st_, nullptr);
        if (rc != SQLITE_OK)
            conn.raise(rc);
    }
    ~Rows() { sqlite3_finalize(st_); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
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

class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void raw(const char* s) { out_.append(s); }

    void setRow(const char* table, qint64 id) {
        table_ = table;
        id_ = id;
    }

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

    void picture(const char* name, sqlite3_stmt* st, int col) {
        if (sqlite3_column_type(st, col) == SQLITE_NULL)
            return;
        out_.append('<').append(name);
        attr("image_id", st, col);
        out_.append("/>");
    }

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

    [[noreturn]] void rowError(const char* field, const char* what) {
        fail(QStringLiteral("Table %1, id %2, %3: %4")
                 .arg(QString::fromLatin1(table_))
                 .arg(id_)
                 .arg(QString::fromLatin1(field), QString::fromLatin1(what)));
    }

private:
    void open(const char* name, bool empty) {
        out_.append('<').append(name).append(empty ? "/>" : ">");
    }
    void close(const char* name) { out_.append("</").append(name).append('>'); }

    void appendInt(sqlite3_stmt* st, int col) {
        const qint64 v = sqlite3_column_int64(st, col);  // NULL reads as 0
        if (v < INT32_MIN || v > INT32_MAX)
            rowError(sqlite3_column_name(st, col), "out of 32-bit range");
        out_.append(QByteArray::number(v));
    }

    QByteArrayView text(sqlite3_stmt* st, int col) {
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        const QByteArrayView t(p ? p : "", sqlite3_column_bytes(st, col));
        if (!t.isValidUtf8())
            rowError(sqlite3_column_name(st, col), "is not valid UTF-8");
        for (const char c : t) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
                rowError(sqlite3_column_name(st, col),
                         "holds a control character XML cannot carry");
        }
        return t;
    }

    // Whitespace-only text would be dropped by the reader, so its first character goes as a
    // character reference.
    void escaped(QByteArrayView t) {
        bool blank = true;
        for (const char c : t)
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                blank = false;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const char c = t[i];
            if (blank && i == 0) {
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
                case '>':
                    out_.append("&gt;");
                    break;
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

void writeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        fail(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The values end up inside an nginx configuration: nothing that could change its meaning.
bool safeForNginx(const QString& s) {
    for (const QChar c : s)
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'\'' || c == u';' || c == u'{' ||
            c == u'}' || c.unicode() < 0x20 || c == u'#')
            return false;
    return true;
}

}  // namespace

QByteArray exportCatalogueXml(db::Conn& conn) {
    QByteArray out;
    Writer w(out);
    w.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<catalogue>\n");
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

QByteArray gzipBytes(const QByteArray& data) {
    z_stream zs{};
    // 15 + 16: a gzip wrapper with header and CRC-32/ISIZE trailer.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        fail(QStringLiteral("deflateInit2 failed"));
    QByteArray out;
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype written = out.size() - zs.avail_out;
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        fail(QStringLiteral("deflate failed"));
    out.resize(written);
    return out;
}

QByteArray makePackage(const QByteArray& xml, bool encrypt, const QByteArray& key,
                       const QByteArray& iv) {
    QByteArray package = gzipBytes(xml);
    if (encrypt) {
        try {
            update::encipherPackage(package, key, iv);
        } catch (const update::DataError&) {
            fail(QStringLiteral("The package key must be 1 to 56 bytes and the IV 8 bytes"));
        }
    }
    return package;
}

void openCatalogueFile(db::Conn& conn, const QString& path, const QByteArray& password,
                       bool readOnly) {
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("No catalogue file %1").arg(path));
    conn.setDatabase(path);
    conn.setReadOnly(readOnly);
    conn.connect();
    auto probe = [&conn]() {
        return sqlite3_exec(conn.handle(), "select count(*) from sqlite_master", nullptr, nullptr,
                            nullptr);
    };
    int rc = probe();
    if (rc == SQLITE_NOTADB) {
        conn.reconnect();
        conn.properties().append(QStringLiteral("encrypted=true"));
        conn.key(password);
        rc = probe();
    }
    if (rc != SQLITE_OK)
        fail(QStringLiteral("Cannot read %1: not a catalogue file or wrong password").arg(path));
    conn.setCacheSizeKiB(db::kCatalogueCacheKiB);
}

QString nginxConfig(const QString& absOutDir, const QString& location, bool catalogueEncrypted,
                    bool mediaEncrypted, bool withInstaller) {
    QString dir = absOutDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    QString s = QStringLiteral(
                    "# Serves the Vexo update folder; include it inside a server block.\n"
                    "# Check responses are plain text; an enciphered package's check carries "
                    "Data-state.\n"
                    "location %1 {\n"
                    "    alias \"%2\";\n"
                    "    types { }\n"
                    "    default_type application/octet-stream;\n"
                    "}\n")
                    .arg(location, dir);
    auto check = [&](const char* name, bool encrypted) {
        s += QStringLiteral(
                 "location = %1%2 {\n    alias \"%3%2\";\n    types { }\n"
                 "    default_type text/plain;\n")
                 .arg(location, QString::fromLatin1(name), dir);
        if (encrypted)
            s += QStringLiteral("    add_header Data-state encrypted always;\n");
        s += QStringLiteral("}\n");
    };
    check("vexodb_check_v2.php", catalogueEncrypted);
    check("vexodb_media_check_v2.php", mediaEncrypted);
    if (withInstaller)
        check("vexoapp_check.php", false);
    return s;
}

void publish(const PublishOptions& o) {
    static const QRegularExpression kVersion(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
    static const QRegularExpression kLocation(QStringLiteral("^/([A-Za-z0-9._~-]+/)*$"));
    if (!kLocation.match(o.location).hasMatch())
        fail(QStringLiteral("The location must be a URL path such as /ctlg/"));
    const bool withInstaller = !o.installer.isEmpty();
    QByteArray installer;
    if (withInstaller) {
        if (!kVersion.match(o.version).hasMatch())
            fail(QStringLiteral("The version must have the form X.Y.Z.W"));
        if (o.signingKeyPem.isEmpty())
            fail(QStringLiteral("An installer needs --signing-key"));
        // Nothing else of the site may be overwritten by it.
        static const QStringList kSiteFiles = {
            QStringLiteral("vexodb_v2.gzc"),       QStringLiteral("vexodb_media_v2.gzc"),
            QStringLiteral("vexodb_check_v2.php"), QStringLiteral("vexodb_media_check_v2.php"),
            QStringLiteral("vexoapp_check.php"),   QStringLiteral("nginx-vexo.conf")};
        // Nor may it take a name the program keeps for its own files: the program would not
        // download it under that name.
        if (!settings::Distribution::isUsableInstallerFileName(o.installerName) ||
            kSiteFiles.contains(o.installerName))
            fail(QStringLiteral("The installer's name must be a plain file name of its own"));
        QFile f(o.installer);
        if (!f.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read %1: %2").arg(o.installer, f.errorString()));
        installer = f.readAll();
    }
    if (!QDir().mkpath(o.outDir))
        fail(QStringLiteral("Cannot create %1").arg(o.outDir));
    const QString absOut = QFileInfo(o.outDir).absoluteFilePath();
    if (!safeForNginx(absOut))
        fail(QStringLiteral("The output folder's path holds characters nginx would misread"));
    const QDir out(absOut);

    db::Conn conn;
    openCatalogueFile(conn, o.database, o.password, true);
    const QByteArray catalogue = makePackage(exportCatalogueXml(conn), o.encrypt, o.key, o.iv);
    const QByteArray media = makePackage(exportMediaXml(conn), o.encrypt, o.key, o.iv);
    conn.disconnect();

    const QByteArray ts = QByteArray::number(o.versionTime);
    auto checkText = [&ts](const QByteArray& package) {
        return sha256Hex(package) + ' ' + ts + ' ' + QByteArray::number(package.size());
    };
    writeFile(out.filePath(QStringLiteral("vexodb_v2.gzc")), catalogue);
    writeFile(out.filePath(QStringLiteral("vexodb_media_v2.gzc")), media);
    writeFile(out.filePath(QStringLiteral("vexodb_check_v2.php")), checkText(catalogue));
    writeFile(out.filePath(QStringLiteral("vexodb_media_check_v2.php")), checkText(media));
    if (withInstaller) {
        const QString sig = update::signInstallerRelease(installer, o.version, o.signingKeyPem);
        writeFile(out.filePath(o.installerName), installer);
        writeFile(out.filePath(QStringLiteral("vexoapp_check.php")),
                  sig.toLatin1() + ' ' + ts + ' ' + QByteArray::number(installer.size()) + ' ' +
                      o.version.toLatin1());
    }
    writeFile(out.filePath(QStringLiteral("nginx-vexo.conf")),
              nginxConfig(absOut, o.location, o.encrypt, o.encrypt, withInstaller).toUtf8());
}

}  // namespace vexo::admin
