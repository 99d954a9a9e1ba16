/*
 * Imports the table sections of a catalogue document into the catalogue file in one transaction. A
 * RowReader walks the document and reports the start of each section whose name kTables lists,
 * then that section's rows. At a section start the section's delete statements run and its insert
 * is fetched once from Statements; each row is then bound field by field from the table's
 * description and executed. The first section holding codes or words also empties the state tables
 * of the similar codes or the word index. A cancel rolls back and returns -1, any exception rolls
 * back and is rethrown, and success commits and returns the number of rows inserted.
 */
#include <initializer_list>

#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "db/Statements.h"
#include "db/Transaction.h"
#include "import/ImportHost.h"
#include "import/PackageReader.h"
#include "import/XmlRead.h"

namespace vexo::import {

namespace {

// How a field's value is taken from the row (an attribute of the row element, text of a child
// element or of the row itself, a number, or an image reference) and which bind it gets.
enum class Form {
    IntAttribute,
    ElementText,
    FirstChildText,
    OwnText,
    IntText,
    DecimalText,
    Picture
};

struct Field {
    Form form;
    const char* name;
};

// A section of the document: its name, the statements that clear the target before its rows
// (products first copies id and name into the _m_products snapshot), the insert, and the fields
// bound by position, so their order must match the insert's parameter order while the parameter
// names do not matter.
struct Table {
    const char* name;
    std::initializer_list<const char*> deletes;
    const char* insert;
    std::initializer_list<Field> fields;  // in parameter order
    bool codes = false;                   // holds codes the similar codes are made from
    bool words = false;                   // holds text the word index is made from
};

// The similar codes' record of what they were made from (catalogue/SimilarCodes.cpp), emptied
// when the codes are written: they are then made again.
const char* const kCreateSimilarState =
    "CREATE TABLE IF NOT EXISTS similar_codes_state (fingerprint TEXT)";
const char* const kMarkSimilarStale = "DELETE FROM similar_codes_state";
// Likewise the word index's record (catalogue/WordIndex.cpp).
const char* const kCreateWordsState =
    "CREATE TABLE IF NOT EXISTS product_words_state (fingerprint TEXT)";
const char* const kMarkWordsStale = "DELETE FROM product_words_state";

// The statements keep the whitespace they were written with.
const Table kTables[] = {
    {"confs",
     {"delete from confs"},
     "insert into confs (id, parent_id, name) values (:id, :parent_id, :name)",
     {{Form::IntAttribute, "id"}, {Form::IntAttribute, "parent_id"}, {Form::OwnText, "name"}}},
    {"conf_details",
     {"delete from conf_details"},
     "insert into conf_details \t\t\t\t\t(id, conf_id, engine_model, engine_modif, "
     "engine_power_hp, engine_power_kw, prod_date, prod_date_from, prod_date_to) "
     "\t\t\t\t\tvalues (:f1, :f2, :f3, :f4, :f5, :f6, :f7, :f8, :f9)",
     {{Form::IntAttribute, "id"},
      {Form::IntAttribute, "conf_id"},
      {Form::ElementText, "engine_model"},
      {Form::ElementText, "engine_modif"},
      {Form::IntText, "engine_power_hp"},
      {Form::DecimalText, "engine_power_kw"},
      {Form::FirstChildText, "prod_date"},
      {Form::IntText, "prod_date_from"},
      {Form::IntText, "prod_date_to"}}},
    {"products",
     {"delete from _m_products", "insert into _m_products (id, name) select id, name from products",
      "delete from products"},
     "insert into products \t\t\t\t\t(id, name, size, contents, description, image1_id, "
     "image2_id, image3_id, image4_id) \t\t\t\t\tvalues (:a, :b, :c, :d, :e, :f, :g, :h, :j)",
     {{Form::IntAttribute, "id"},
      {Form::ElementText, "name"},
      {Form::ElementText, "size"},
      {Form::ElementText, "teaser"},
      {Form::ElementText, "description"},
      {Form::Picture, "image1"},
      {Form::Picture, "image2"},
      {Form::Picture, "image3"},
      {Form::Picture, "image4"}},
     true,
     true},
    {"prod_conf_group",
     {"delete from prod_conf_group"},
     "insert into prod_conf_group \t\t\t\t\t(id, product_id, prod_group_id, conf_detail_id, "
     "description) \t\t\t\t\tvalues (:a, :b, :c, :d, :e) ",
     {{Form::IntAttribute, "id"},
      {Form::IntAttribute, "product_id"},
      {Form::IntAttribute, "prod_group_id"},
      {Form::IntAttribute, "conf_detail_id"},
      {Form::ElementText, "description"}},
     false,
     true},
    {"prod_groups",
     {"delete from prod_groups"},
     "insert into prod_groups \t\t\t\t\t(id, name, name_long, description, description_long, "
     "purpose, image_id) \t\t\t\t\tvalues (:a, :b, :c, :d, :e, :f, :g) ",
     {{Form::IntAttribute, "id"},
      {Form::ElementText, "name"},
      {Form::FirstChildText, "name_long"},
      {Form::FirstChildText, "description"},
      {Form::FirstChildText, "description_long"},
      {Form::FirstChildText, "purpose"},
      {Form::Picture, "image"}},
     false,
     true},
    {"cross_brands",
     {"delete from cross_brands"},
     "insert into cross_brands \t\t\t\t\t(id, name) values (:a, :b) ",
     {{Form::IntAttribute, "id"}, {Form::ElementText, "name"}}},
    {"cross_codes",
     {"delete from cross_codes"},
     "insert into cross_codes \t\t\t\t\t(id, brand_id, product_id, code) values (:a, :b, :c, :d) ",
     {{Form::IntAttribute, "id"},
      {Form::IntAttribute, "brand_id"},
      {Form::IntAttribute, "product_id"},
      {Form::ElementText, "code"}},
     true},
};

// Linear search of kTables, giving nullptr for any other name. The reader is given this same test
// as its filter, so importCatalogue uses the result unchecked.
const Table* findTable(QByteArrayView name) {
    for (const Table& t : kTables)
        if (name == QByteArrayView(t.name))
            return &t;
    return nullptr;
}

// Uses the zero-copy overload, so the view must stay valid until the insert has run.
void bindText(db::Query& q, int index, QByteArrayView t) {
    q.bindText(index, t.data(), int(t.size()));
}

// Text values are bound in place: they stay in the reader's buffer until after exec().
void bindRow(db::Query& q, const Table& table, const Row& row) {
    // The index advances for every field, a NULL picture too, so each value lands on the parameter
    // at its field's position.
    int index = 0;
    for (const Field& f : table.fields) {
        switch (f.form) {
            case Form::IntAttribute:
                q.bindInt(index, intAttribute(row.self(), f.name));
                break;
            case Form::ElementText:
                bindText(q, index, contentText(row.child(f.name), f.name));
                break;
            case Form::FirstChildText:
                bindText(q, index, firstChildText(row.child(f.name), f.name));
                break;
            case Form::OwnText:
                bindText(q, index, firstChildText(&row.self(), f.name));
                break;
            case Form::IntText:
                q.bindInt(index, intText(row.child(f.name), f.name));
                break;
            case Form::DecimalText:
                q.bindDouble(index, decimalText(row.child(f.name), f.name));
                break;
            case Form::Picture: {
                int id;
                // id is read only when pictureReference returns true; otherwise the column gets
                // NULL.
                if (pictureReference(row.child(f.name), id))
                    q.bindInt(index, id);
                else
                    q.bindNull(index);
                break;
            }
        }
        ++index;
    }
}

}  // namespace

// The byte array outlives the memory document, as the whole import runs inside this call.
int importCatalogue(db::Conn& conn, const QByteArray& xml, ImportHost& host) {
    MemoryDocument doc(xml);
    return importCatalogue(conn, doc, host);
}

int importCatalogue(db::Conn& conn, DocumentSource& source, ImportHost& host) {
    // One prepared statement per text: a table's insert is prepared once for all its rows.
    db::Statements statement(conn);
    try {
        // Progress already shown, from which catalogueProgress continues with each row's position
        // in the document.
        const int base = host.lastProgress();
        int count = 0;

        RowReader reader(
            source, 3, [](QByteArrayView name) { return findTable(name) != nullptr; },
            [&host] { return host.cancelled(); });
        db::CacheBoost boost(conn);
        // Created before any section, so the products section's copy into _m_products finds the
        // table even in a catalogue never imported before.
        statement(db::kCreateSnapshotSql).exec();
        const Table* table = nullptr;
        db::Query* insert = nullptr;
        int rowNo = 0;
        // Products and cross_codes both hold codes; the flags make each state table be emptied
        // once per import.
        bool codesStale = false;
        bool wordsStale = false;
        for (;;) {
            const RowReader::Item item = reader.next();
            if (item == RowReader::Item::End)
                break;
            if (item == RowReader::Item::Cancelled) {
                conn.rollback();
                // Returning -1 rather than throwing lets the caller tell a cancel from a failure.
                return -1;
            }
            if (item == RowReader::Item::Table) {
                table = findTable(reader.tableName());
                for (const char* sql : table->deletes)
                    statement(sql).exec();
                // The pointer stays valid while the map grows, since the map holds each Query
                // through a unique_ptr and a rehash moves only the pointers.
                insert = &statement(table->insert);
                rowNo = 0;
                // The loose forms of the codes no longer match them: made again after the import.
                if (table->codes && !codesStale) {
                    statement(kCreateSimilarState).exec();
                    statement(kMarkSimilarStale).exec();
                    codesStale = true;
                }
                if (table->words && !wordsStale) {
                    statement(kCreateWordsState).exec();
                    statement(kMarkWordsStale).exec();
                    wordsStale = true;
                }
                continue;
            }
            // Counted from 1 within the current section, for the error text.
            ++rowNo;
            if (host.cancelled()) {
                conn.rollback();
                return -1;
            }
            try {
                bindRow(*insert, *table, reader.row());
            } catch (const ValueError& e) {
                // Puts the table name and this row's number in front of the value's own message.
                const ValueError located(QStringLiteral("Таблица «%1», строка %2. %3")
                                             .arg(QString::fromUtf8(table->name))
                                             .arg(rowNo)
                                             .arg(e.message()));
                // The rest of the document is read first; when that reports true, the import ends
                // as a cancel does instead of throwing.
                if (reader.readToTheEnd()) {
                    conn.rollback();
                    return -1;
                }
                throw located;
            }
            // Runs before reader.next(), so the bound text views still point into the reader's
            // current buffer.
            insert->exec();
            ++count;
            host.postProgress(
                catalogueProgress(base, source.progressAt(reader.position()), source.total()));
        }
        host.postShowWaiting();
        // count is the number of rows inserted over all sections; the deletes are not counted.
        conn.commit();
        return count;
    } catch (...) {
        // Any fault lands here, whether a rethrown ValueError, an SQL error or a source decoding
        // fault; the rollback's own error is swallowed so that throw passes on the original.
        db::rollbackQuietly(conn);
        throw;
    }
}

}  // namespace vexo::import
