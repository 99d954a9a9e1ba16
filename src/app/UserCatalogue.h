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
// update record of each kind). A copy that an update run has made newer is kept. The copy is
// written under another name and renamed, so that it is never seen half-written. Errors are
// logged; the start then goes on with whatever catalogue there is (and reports it if none).
void prepareUserCatalogue(const Locations& locations, const QByteArray& password, DebugLog* log);

// What decides: +1 when the shipped catalogue is newer, -1 when the user's is, 0 when neither.
int compareCatalogues(const QString& shipped, const QString& user, const QByteArray& password);

}  // namespace vexo::app
