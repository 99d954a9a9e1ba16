#pragma once

#include <QString>

namespace vexo::catalogue {

// Drops blanks and control characters at both ends, as the search fields do with their input.
QString trimInput(const QString& s);

// The cross-reference search's form of a typed code: without ":", ",", "-", "." and " ", then
// trimmed as above.
QString normaliseCrossInput(const QString& s);

// The loose form of a code, as people type it off a box or a phone call: without blanks, "-",
// ".", ",", ":", "/" and "\\", letters in one case, and the Cyrillic letters that look like Latin
// ones (А В С Е Н К М О Р Т Х У) read as those. Similar codes are found by it.
QString looseCode(const QString& s);

// A LIKE pattern that every own code passes whose stripped form contains the normalised input
// (the cross search's fall-back): the input's characters in their order, anything between them.
// An input with an escape character gives "%", which every code passes.
QString ownCodeInOrder(const QString& input);

}  // namespace vexo::catalogue
