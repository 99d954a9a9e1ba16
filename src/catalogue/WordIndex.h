#pragma once

#include <QString>
#include <functional>

namespace vexo::db {
class Conn;
class Query;
}  // namespace vexo::db

namespace vexo::catalogue {

// The full-text index of the products' words (product_words, FTS4 with the unicode61 tokenizer,
// without a copy of the text) is kept beside the catalogue's tables, as the similar codes are:
// made again whenever what it was made from changed (the first open of a catalogue without it,
// an import), recorded by a digest of the indexed text. A read-only catalogue without it offers
// no search by words.
//
// Makes the index when it does not match the catalogue, and commits; true when it made it.
// Throws db::SqlError (the transaction is then rolled back).
bool refreshWordIndex(db::Conn& conn);
// True when refreshWordIndex would make nothing. Reads every product, so it belongs on a
// connection that nobody waits for.
bool wordIndexUpToDate(db::Conn& conn);

// The text a product is indexed by, folded (foldWords), from a row of sql::kProductWords or
// sql::kConfigurationWords.
QString indexedText(const db::Query& row);
// Every product's indexed text, in id order: the same as indexedText() of each row of
// sql::kProductWords.
void forEachIndexedText(db::Conn& conn, const std::function<void(qint64, const QString&)>& take);

}  // namespace vexo::catalogue
