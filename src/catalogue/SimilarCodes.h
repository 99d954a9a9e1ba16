#pragma once

namespace vexo::db {
class Conn;
}

namespace vexo::catalogue {

// The loose forms (looseCode) of the brand's codes and of the competitor codes are kept beside
// the catalogue's tables, indexed, so that a look for similar codes costs no more than the search
// before it. They are made again whenever the codes they were made from changed: at the first
// open of a catalogue that has none, and after an import. A read-only catalogue without them
// offers no similar codes.
//
// Makes the loose forms when they do not match the catalogue's codes, and commits; true when it
// made them. Throws db::SqlError (the transaction is then rolled back).
bool refreshSimilarCodes(db::Conn& conn);
// True when the loose forms match the catalogue's codes: refreshSimilarCodes would make nothing.
// Reads the code tables whole, so it belongs on a connection that nobody waits for.
bool similarCodesUpToDate(db::Conn& conn);

}  // namespace vexo::catalogue
