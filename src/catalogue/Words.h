#pragma once

#include <QString>
#include <QStringList>

namespace vexo::catalogue {

// The rules of the search by words, shared by the full-text index, its queries and the vehicle
// filter, so that all three agree on what a word is and when it matches.

// Lower case, "ё" read as "е": the index's tokenizer folds case but not "ё".
QString foldWords(const QString& text);
// The folded words of a typed text: its runs of letters and digits; everything else (quotes,
// "*", "-", operators' punctuation) only separates them.
QStringList typedWords(const QString& typed);
// A typed text worth a search by words: it holds a run of at least three letters.
bool hasSearchableWord(const QString& typed);
// The full-text MATCH expression of typedWords(): every word a quoted prefix term, all
// required. Words are lower case and hold letters and digits only, so nothing typed reads as an
// operator (AND, OR, NOT, NEAR are operators only in upper case). Empty for no words.
QString wordMatchExpression(const QStringList& words);
// Whether every word starts one of the words of `foldedText` (as foldWords() gives it).
bool matchesWords(const QStringList& words, const QString& foldedText);

}  // namespace vexo::catalogue
