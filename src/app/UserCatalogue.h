#pragma once

#include <QByteArray>
#include <QString>

namespace vexo {
class DebugLog;
struct Locations;
}  // namespace vexo

namespace vexo::app {

// An installed program gives each user a copy of the catalogue it ships: made at the first
// start, and replaced when the package brings a newer catalogue than the copy (by the newest
// update record of each kind). A copy that an update run has made newer is kept.
//
// The copy is judged only after a read-write open has rolled back whatever a killed writer left
// in its journal, and it is replaced only when it is not a catalogue or reads as corrupt: a copy
// that is busy, read-only or cannot be opened now is kept as it is. A replaced copy is kept,
// with its journal files, as a backup that the log names; the new copy is written under another
// name and renamed, so that it is never seen half-written nor beside another file's journal.
// The start then goes on with whatever catalogue there is (and reports it if none).
void prepareUserCatalogue(const Locations& locations, const QByteArray& password, DebugLog* log);

// What decides: +1 when the shipped catalogue is newer, -1 when the user's is, 0 when neither.
int compareCatalogues(const QString& shipped, const QString& user, const QByteArray& password);

// Where a replaced copy of `catalogueFile` is kept.
QString catalogueBackupFile(const QString& catalogueFile);

}  // namespace vexo::app
