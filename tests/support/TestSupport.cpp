#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include "db/Conn.h"
#include "db/Schema.h"

namespace vexo::test {

TempDir::TempDir() {
    EXPECT_TRUE(dir_.isValid());
}

void makeCatalogue(const QString& path, const QByteArray& password, const QString& extraSql) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setCreateIfMissing(true);
    conn.setAutoCommit(true);
    conn.connect();
    if (!password.isEmpty())
        conn.key(password);
    db::createCatalogueSchema(conn);
    if (!extraSql.isEmpty())
        conn.execute(extraSql);
    conn.disconnect();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace vexo::test

void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (const QString& s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}
