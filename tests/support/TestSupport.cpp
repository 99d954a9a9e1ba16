/*
 * Helpers that build, change and inspect catalogue database files for tests, and keep a test
 * program apart from the machine's display, proxy and user folders. Each database helper opens its
 * own db::Conn on the path and applies the key, when a password is given, straight after
 * connecting and before any statement. killWriterMidTransaction forks a child that writes and then
 * kills itself, and the parent judges what was left on disk. dumpTables turns a file into text
 * that two runs can compare, and the PrintTo overloads make test failures show QString values
 * readably.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"

namespace vexo::test {

TempDir::TempDir() {
    // A folder that could not be made is recorded as a failure but the test goes on, since
    // ASSERT_* cannot be used in a constructor.
    EXPECT_TRUE(dir_.isValid());
}

void makeCatalogue(const QString& path, const QByteArray& password, const QString& extraSql) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setCreateIfMissing(true);
    // With auto-commit on, no commit call is made before disconnecting, unlike execSql.
    conn.setAutoCommit(true);
    conn.connect();
    // The key goes in before the schema is created, so every table is written under it.
    if (!password.isEmpty())
        conn.key(password);
    db::createCatalogueSchema(conn);
    if (!extraSql.isEmpty())
        conn.execute(extraSql);
    conn.disconnect();
}

void isolateFromTheMachine(const QTemporaryDir& home) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Proxy variables are cleared so the program's HTTP requests reach the test server directly.
    for (const char* v : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                          "ALL_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(v);
    // Folders resolved through the XDG variables then land inside the temporary home.
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
}

namespace {

QByteArray sha256Of(const QString& path) {
    QFile f(path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        h.addData(&f);
    return h.result();
}

}  // namespace

bool killWriterMidTransaction(const QString& path, const QByteArray& password, const QString& sql) {
    // The file's digest before the write, compared with the one afterwards.
    const QByteArray before = sha256Of(path);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Nothing of the parent's (no Qt, no test framework) runs here: SQLite, then the kill.
        try {
            db::Conn conn;
            conn.setDatabase(path);
            conn.connect();
            if (!password.isEmpty())
                conn.key(password);
            // With only 8 pages of cache, a larger change spills pages into the database file
            // before the transaction can end.
            conn.execute(QStringLiteral("PRAGMA cache_size = 8"));
            conn.execute(sql);
            ::kill(::getpid(), SIGKILL);
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    // Only a death by SIGKILL counts: an exception in the child ends in _exit(1), a normal exit,
    // and gives false.
    if (::waitpid(child, &status, 0) != child || !WIFSIGNALED(status) ||
        WTERMSIG(status) != SIGKILL)
        return false;
    // A missing journal has size 0, so both a non-empty journal and a changed file are required.
    return QFileInfo(path + QStringLiteral("-journal")).size() > 0 && sha256Of(path) != before;
}

QString importLikeWrite() {
    // The filler is 2000 rows of 2000-byte blobs, about 4 MB, far more than the child's 8-page
    // cache holds.
    return QStringLiteral(
        "create table filler (x); insert into filler select randomblob(2000) from (with "
        "recursive c(i) as (select 1 union all select i + 1 from c where i < 2000) select i "
        "from c); delete from products; delete from cross_codes; delete from confs; "
        "update updates set hash = 'changed'");
}

QString integrityCheck(const QString& path, const QByteArray& password) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setReadOnly(true);
    conn.connect();
    if (!password.isEmpty())
        conn.key(password);
    db::Query q(conn, QStringLiteral("PRAGMA integrity_check"));
    QStringList lines;
    // Each answer row becomes one line; a sound file answers with the single row "ok".
    while (q.next())
        lines << q.text(0);
    return lines.join(QLatin1Char('\n'));
}

void execSql(const QString& path, const QString& sql, const QByteArray& password) {
    db::Conn c;
    c.setDatabase(path);
    c.connect();
    if (!password.isEmpty())
        c.key(password);
    c.execute(sql);
    c.commit();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT here returns only from writeFile, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString dumpTables(const QString& path, const QByteArray& password) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setReadOnly(true);
    conn.connect();
    if (!password.isEmpty())
        conn.key(password);
    QString out;
    db::Query q(conn);
    // Tables a file lacks are skipped, so files with fewer tables can still be dumped and
    // compared.
    for (const char* table : {"confs", "conf_details", "products", "prod_groups", "prod_conf_group",
                              "cross_brands", "cross_codes", "images", "updates", "_m_products"}) {
        q.setSql(QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                "name = '%1'")
                     .arg(QLatin1String(table)));
        const bool present = q.next() && q.integer(0) > 0;
        // The query is reset before it is given the next statement.
        q.reset();
        if (!present)
            continue;
        // Ordering by rowid keeps the dump stable between runs.
        q.setSql(QStringLiteral("select * from %1 order by rowid").arg(QLatin1String(table)));
        out += QLatin1String(table) + QLatin1Char('\n');
        const int columns = static_cast<int>(q.resultColumns().size());
        while (q.next()) {
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.valueOf(c);
                if (v.isNull())
                    out += QStringLiteral("NULL");
                else if (v.typeId() == QMetaType::QByteArray)
                    out += QString::fromLatin1(
                        QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Sha1)
                            .toHex());
                else if (v.typeId() == QMetaType::Double)
                    out += QString::number(v.toDouble(), 'g', 17);
                else
                    out += v.toString();
                // Every value, the last included, is followed by '|': a row of "a" and "b" gives
                // "a|b|".
                out += QLatin1Char('|');
            }
            out += QLatin1Char('\n');
        }
    }
    return out;
}

}  // namespace vexo::test

// Declared outside the namespace, beside QString, where argument-dependent lookup lets googletest
// find these overloads.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}
