#pragma once

#include <QString>

namespace vexo::db {

class Conn;

// The nine tables of a shipped catalogue file with their keys and lookup indexes.
QString catalogueSchemaSql();
void createCatalogueSchema(Conn& conn);

// The lookup indexes, each created only when missing, so that a catalogue written before an index
// was added gets it (the statements are fixed; the indexes that serve them are ours).
QString catalogueIndexesSql();
void ensureCatalogueIndexes(Conn& conn);

// The normalised competitor code, exactly as the cross-reference search writes it for the
// column c.code; the expression index repeats it so the search is answered from the index.
QString normalisedCrossCodeSql(const QString& column);

// The snapshot table is created by the catalogue import, never by the schema.
inline constexpr const char* kCreateSnapshotSql =
    "CREATE TABLE if not exists _m_products (id INTEGER, name VARCHAR(50))";

}  // namespace vexo::db
