/*
 * Builds the small test catalogue as a database file at the given path. It connects, creating the
 * file if it is missing, keys it only when a password is given, and creates the schema. One
 * multi-statement SQL string fills the tree of configurations, the groups, the products, their
 * links and the cross codes. A single reused query then inserts the configuration details and four
 * generated JPEG pictures, and the connection commits and closes.
 */
#include "CatalogueFixture.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>

#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"

namespace vexo::test {

// Fills an RGB32 image with one colour and encodes it as JPEG through a QBuffer that writes into
// `bytes`.
QByteArray jpeg(int width, int height, unsigned rgb) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(QColor::fromRgb(rgb));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG");
    return bytes;
}

namespace {
// Midday on the 15th of the month in local time, since the QDateTime has no time spec; for
// example, ts(2011, 3) is 2011-03-15 12:00.
qint64 ts(int y, int m) {
    return QDateTime(QDate(y, m, 15), QTime(12, 0)).toSecsSinceEpoch();
}
}  // namespace

void makeFixtureCatalogue(const QString& path, const QByteArray& password) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setCreateIfMissing(true);
    conn.connect();
    // An empty password leaves the catalogue unkeyed.
    if (!password.isEmpty())
        conn.key(password);
    db::createCatalogueSchema(conn);
    // Some rows are edge cases on purpose: conf 999 names the absent parent 77, codes 503 and 504
    // hold the LIKE wildcards % and _, and groups 20 and 30 share one name.
    conn.execute(QStringLiteral(
        "insert into confs values (1, 0, 'Lada'), (2, 0, 'Kia'), (3, 0, 'Empty'),"
        " (11, 1, 'Granta'), (12, 1, 'Niva'), (21, 2, 'Rio'),"
        " (111, 11, '1.6'), (112, 11, '1.8'), (121, 12, '1.7'), (211, 21, '1.4'), (999, 77, "
        "'orphan');"
        "insert into prod_groups values (10, 'Колодки', 'Тормозные колодки', '<b>d</b>', "
        "'<p>x</p>', 'p', 1),"
        " (20, 'Фильтры', 'Фильтры', 'd2', '<p>y</p>', 'p2', NULL),"
        " (30, 'Фильтры', '', 'd3', '<p>z</p>', 'p3', NULL);"
        "insert into products values"
        " (501, 'VX-100', '250 x 60 мм', 'Комплект 4 шт.', 'Колодки передние', 1, 2, 3, 4),"
        " (502, 'VX-200', '10 мм', '1 шт.', 'Колодки задние', NULL, NULL, 3, NULL),"
        " (503, 'VX%300', '', '', 'Фильтр масляный', NULL, NULL, NULL, NULL),"
        " (504, 'VX_400', '', '', 'Фильтр воздушный', NULL, NULL, NULL, NULL),"
        " (505, 'VX-500', '', '', 'Без применения', NULL, NULL, NULL, NULL),"
        " (506, 'VXB-600', 'x', 'строка 1\nстрока 2\nстрока 3\nстрока 4\nстрока 5\nстрока "
        "6\nстрока 7',"
        "  'Фильтр салона', NULL, NULL, NULL, NULL);"
        "insert into prod_conf_group values (1, 501, 10, 1001, 'передние'), (2, 502, 10, 1001, "
        "'задние'),"
        " (3, 503, 20, 1001, ''), (4, 506, 30, 1001, 'салон'), (5, 501, 10, 1003, ''),"
        " (6, 504, 20, 1005, ''), (7, 506, 20, 1002, 'вариант'), (8, 502, 10, 1002, '');"
        "insert into cross_brands values (1, 'BOSCH'), (2, 'TRW'), (3, 'ATE');"
        "insert into cross_codes values (1, 1, 501, '0 986-494.195'), (2, 2, 502, '0986494195'),"
        " (3, 2, 501, 'gdb:1330'), (4, 3, 501, 'GDB,1330');"));
    // The '' in the SQL is a literal, so positional index 6 binds :from and 7 binds :to.
    db::Query q(conn);
    q.setSql(QStringLiteral(
        "insert into conf_details values (:id, :conf, :model, :modif, :hp, :kw, '', :from, :to)"));
    struct Row {
        int id, conf;
        const char* model;
        const char* modif;
        int hp;
        double kw;
        qint64 from, to;
    };
    // A `to` of 0 and power 0 (row 1002) stand for no end date and unknown power.
    const Row rows[] = {
        {1001, 111, "ВАЗ-11183", "1.6 8V", 87, 64, ts(2011, 3), ts(2018, 6)},
        {1002, 111, "ВАЗ-21126", "1.6 16V", 0, 0, ts(2012, 5), 0},
        {1003, 112, "ВАЗ-21179", "1.8 16V", 122, 89.5, ts(2015, 1), ts(2019, 12)},
        {1004, 121, "ВАЗ-21214", "1.7", 83, 61, ts(2009, 7), ts(2020, 2)},
        {1005, 211, "G4FA", "1.4 MT", 107, 79, ts(2011, 9), ts(2017, 4)},
    };
    for (const Row& r : rows) {
        q.bindInt(0, r.id);
        q.bindInt(1, r.conf);
        q.bindText(2, QString::fromUtf8(r.model));
        q.bindText(3, QString::fromUtf8(r.modif));
        q.bindInt(4, r.hp);
        q.bindDouble(5, r.kw);
        q.bindInt64(6, r.from);
        q.bindInt64(7, r.to);
        q.exec();
    }
    q.setSql(QStringLiteral("insert into images values (:id, :image)"));
    // Images 1 to 4 are 40, 50, 60 and 70 pixels wide and 30 high, one colour each.
    const unsigned colours[] = {0xCC0000, 0x00CC00, 0x0000CC, 0xCCCC00};
    for (int i = 0; i < 4; ++i) {
        q.bindInt(0, i + 1);
        q.bindBlob(1, jpeg(40 + 10 * i, 30, colours[i]));
        q.exec();
    }
    conn.commit();
    conn.disconnect();
}

}  // namespace vexo::test
