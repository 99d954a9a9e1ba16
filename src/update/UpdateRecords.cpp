/*
 * Statements on the updates table, plus the report of products that are new since the last
 * catalogue import, all run through the caller's db::Statements. Each kind of update (catalogue,
 * application, media) keeps its own rows. The newest row is chosen by entry_date, while
 * newestVerTs takes the highest ver_ts instead. The single-row readers reset their query after
 * reading, so the prepared statement can run again.
 */
#include "update/UpdateRecords.h"

#include "db/Query.h"
#include "db/Statements.h"

namespace vexo::update::records {

namespace {

const char* kLatestOfKind =
    "select * from updates where type_id = :type_id order by entry_date desc limit 1";
// max() over no rows still returns one row, holding null, which newestVerTs turns into an empty
// optional.
const char* kNewestVerTs = "select max(ver_ts) as ver_ts from updates where type_id = :type_id";
// Only the newest row of the kind is marked; when there is none, the subquery is null and no row
// changes.
const char* kMarkChecked =
    "update updates set checked = 1 where id = (select id from updates where type_id = :type_id "
    "order by entry_date desc limit 1)";
const char* kInsertApplication =
    "insert into updates (entry_date, hash, type_id, ver_ts, version) values (CURRENT_TIMESTAMP, "
    ":hash, :type_id, :ver_ts, :version)";
const char* kInsertPackage =
    "insert into updates (entry_date, hash, type_id, ver_ts) values (CURRENT_TIMESTAMP, :hash, "
    ":type_id, :ver_ts)";
// Counts distinct products per group name, keeping only products that have no row in _m_products
// (the left join with "is null").
const char* kNewProducts =
    "select count(distinct p.id) as cnt, pg.name as name \t\t\t\t\t\tfrom products p, "
    "prod_conf_group "
    "pcg, prod_groups pg \t\t\t\t\t\tleft join _m_products mp on mp.id = p.id \t\t\t\t\t\twhere "
    "pcg.product_id = p.id and pg.id = pcg.prod_group_id and mp.id is null \t\t\t\t\t\tgroup by "
    "pg.name \t\t\t\t\t\torder by p.id";

}  // namespace

// Returns an empty QString when the kind has no row.
QString latestHash(db::Statements& statement, int kind) {
    db::Query& query = statement(kLatestOfKind, {kind});
    const int hashColumn = query.column(QStringLiteral("hash"));
    const QString hash = query.next() ? query.text(hashColumn) : QString();
    query.reset();
    return hash;
}

std::optional<qint64> newestVerTs(db::Statements& statement, int kind) {
    db::Query& query = statement(kNewestVerTs, {kind});
    const int column = query.column(QStringLiteral("ver_ts"));
    std::optional<qint64> newest;
    if (query.next() && !query.null(column))
        newest = query.int64(column);
    query.reset();
    return newest;
}

void insertApplication(db::Statements& statement, const QString& hash, int verTs,
                       const QString& version) {
    // The positions 0 to 3 follow the order of the placeholders in the statement text, and the
    // type is always utApplication.
    db::Query& query = statement(kInsertApplication);
    query.bindText(0, hash);
    query.bindInt(1, utApplication);
    query.bindInt(2, verTs);
    query.bindText(3, version);
    query.exec();
}

void insertPackage(db::Statements& statement, const QString& hash, int kind, int verTs) {
    db::Query& query = statement(kInsertPackage);
    query.bindText(0, hash);
    query.bindInt(1, kind);
    query.bindInt(2, verTs);
    query.exec();
}

void markLatestChecked(db::Statements& statement, int kind) {
    statement(kMarkChecked, {kind}).exec();
}

QList<NewProductGroup> newProducts(db::Statements& statement) {
    QList<NewProductGroup> groups;
    db::Query& query = statement(kNewProducts);
    const int name = query.column(QStringLiteral("name")),
              count = query.column(QStringLiteral("cnt"));
    // The count is read as text, just as the name is.
    while (query.next())
        groups.append({query.text(name), query.text(count)});
    return groups;
}

}  // namespace vexo::update::records
