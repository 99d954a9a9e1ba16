/*
 * Builds the SQL text of the catalogue's nine tables and their lookup indexes and runs it on a
 * connection. The schema text ends with the index text, so one execute on an empty file creates
 * both. ensureCatalogueIndexes runs the index text alone, where every statement has IF NOT EXISTS,
 * so it can run on an existing catalogue; it then adds an index on the import's snapshot table
 * when that table is present, and commits. The cross-code expression index takes its expression
 * from normalisedCrossCodeSql.
 */
#include "db/Schema.h"

#include "db/Conn.h"
#include "db/Query.h"

namespace vexo::db {

// Removes ':', ' ', '-', '.' and ',' from the column's value and upper-cases the rest, so the
// codes "ab-12.3" and "AB 123" both become "AB123". SQLite uses an expression index only for a
// query that writes the same expression, so a search must build it with this function rather than
// retyping it.
QString normalisedCrossCodeSql(const QString& column) {
    return QStringLiteral(
               "upper(replace(replace(replace(replace(replace(%1, ':', ''), ' ', ''), '-', ''), "
               "'.', ''), ',', ''))")
        .arg(column);
}

// The CREATE TABLE statements have no IF NOT EXISTS, so SQLite fails on a file that already holds
// any of these tables.
QString catalogueSchemaSql() {
    return QStringLiteral(
               "CREATE TABLE confs (id INTEGER PRIMARY KEY, parent_id INTEGER, name TEXT);\n"
               "CREATE TABLE conf_details (id INTEGER PRIMARY KEY, conf_id INTEGER, "
               "engine_model TEXT, engine_modif TEXT, engine_power_hp INTEGER, "
               "engine_power_kw REAL, prod_date TEXT, prod_date_from INTEGER, "
               "prod_date_to INTEGER);\n"
               "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, size TEXT, "
               "contents TEXT, description TEXT, image1_id INTEGER, image2_id INTEGER, "
               "image3_id INTEGER, image4_id INTEGER);\n"
               "CREATE TABLE prod_groups (id INTEGER PRIMARY KEY, name TEXT, name_long TEXT, "
               "description TEXT, description_long TEXT, purpose TEXT, image_id INTEGER);\n"
               "CREATE TABLE prod_conf_group (id INTEGER PRIMARY KEY, product_id INTEGER, "
               "prod_group_id INTEGER, conf_detail_id INTEGER, description TEXT);\n"
               "CREATE TABLE cross_brands (id INTEGER PRIMARY KEY, name TEXT);\n"
               "CREATE TABLE cross_codes (id INTEGER PRIMARY KEY, brand_id INTEGER, "
               "product_id INTEGER, code TEXT);\n"
               "CREATE TABLE images (id INTEGER PRIMARY KEY, image BLOB);\n"
               "CREATE TABLE updates (id INTEGER PRIMARY KEY, entry_date TEXT, hash TEXT, "
               "type_id INTEGER, ver_ts INTEGER, version TEXT, checked INTEGER);\n") +
           catalogueIndexesSql();
}

QString catalogueIndexesSql() {
    return QStringLiteral(
               "CREATE INDEX IF NOT EXISTS confs_parent_id ON confs (parent_id);\n"
               "CREATE INDEX IF NOT EXISTS conf_details_conf_id ON conf_details (conf_id);\n"
               "CREATE INDEX IF NOT EXISTS prod_conf_group_product_id ON prod_conf_group "
               "(product_id);\n"
               "CREATE INDEX IF NOT EXISTS prod_conf_group_conf_detail_id ON prod_conf_group "
               "(conf_detail_id);\n"
               "CREATE INDEX IF NOT EXISTS cross_codes_product_id ON cross_codes (product_id);\n"
               "CREATE INDEX IF NOT EXISTS cross_codes_norm_code ON cross_codes (%1);\n"
               // The code searches scan this in code order instead of sorting the table.
               "CREATE INDEX IF NOT EXISTS products_name ON products (name, description);\n")
        .arg(normalisedCrossCodeSql(QStringLiteral("code")));
}

void ensureCatalogueIndexes(Conn& conn) {
    conn.execute(catalogueIndexesSql());
    // The snapshot exists once a catalogue import has run; the update results look products
    // up in it.
    Query q(conn, QStringLiteral("select count(*) from sqlite_master where type = 'table' and "
                                 "name = '_m_products'"));
    // count(*) always yields one row, so next() is true here and the value alone tells whether the
    // table exists.
    const bool snapshot = q.next() && q.integer(0) > 0;
    // Reading one row does not end the result, so the statement is reset before the next execute
    // and the commit.
    q.reset();
    if (snapshot)
        conn.execute(
            QStringLiteral("CREATE INDEX IF NOT EXISTS _m_products_id ON _m_products (id)"));
    conn.commit();
}

void createCatalogueSchema(Conn& conn) {
    conn.execute(catalogueSchemaSql());
}

}  // namespace vexo::db
