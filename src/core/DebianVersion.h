#pragma once

#include <QString>

namespace vexo {

// Version numbers in Debian's order (dpkg's own rules): the epoch, then the upstream version,
// then the revision; within each, runs of non-digits compare by character ("~" before anything,
// even the end; letters before other characters) and runs of digits by their numeric value, so
// that 1.0.0.100 is newer than 1.0.0.45 and 2.0.0.0 newer than 1.0.0.44.

// Negative, zero or positive as `a` is older than, the same as or newer than `b`.
int compareDebianVersions(const QString& a, const QString& b);

// A version dpkg would take: an optional numeric epoch, an upstream part that starts with a
// digit, and an optional revision; letters, digits and ".+~-:" only.
bool isDebianVersion(const QString& version);

// The upstream part: without the epoch and the revision ("1:1.0.0.45-2" gives "1.0.0.45").
QString upstreamVersion(const QString& version);

}  // namespace vexo
