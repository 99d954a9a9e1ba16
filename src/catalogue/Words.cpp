/*
 * Gives the search by words its shared rules: text is folded to lower case with "ё" read as "е",
 * then split into runs of letters and digits, and a typed word matches any text word that it
 * begins.
 */
#include "catalogue/Words.h"

#include <algorithm>

namespace vexo::catalogue {

namespace {

bool isWordChar(QChar c) {
    return c.isLetterOrNumber();
}

// The words of an already folded text, in order.
QStringList splitWords(const QString& folded) {
    QStringList words;
    qsizetype start = -1;
    // Running on to i == size lets the end of the text close a word that reaches it, so the last
    // word is never lost.
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool inWord = i < folded.size() && isWordChar(folded.at(i));
        if (inWord && start < 0)
            start = i;
        else if (!inWord && start >= 0) {
            words << folded.mid(start, i - start);
            start = -1;
        }
    }
    return words;
}

}  // namespace

QString foldWords(const QString& text) {
    QString folded = text.toLower();
    folded.replace(QChar(u'ё'), QChar(u'е'));
    return folded;
}

QStringList typedWords(const QString& typed) {
    return splitWords(foldWords(typed));
}

bool hasSearchableWord(const QString& typed) {
    int run = 0;
    for (const QChar c : typed) {
        // Digits and every other character reset the run, so "ab1c" holds no searchable word while
        // "abc" holds one.
        run = c.isLetter() ? run + 1 : 0;
        if (run >= 3)
            return true;
    }
    return false;
}

QString wordMatchExpression(const QStringList& words) {
    QStringList terms;
    for (const QString& w : words)
        terms << QLatin1Char('"') + w + QStringLiteral("*\"");
    return terms.join(QLatin1Char(' '));
}

bool matchesWords(const QStringList& words, const QString& foldedText) {
    // No words match any text.
    if (words.isEmpty())
        return true;
    const QStringList own = splitWords(foldedText);
    for (const QString& w : words) {
        const bool found =
            std::any_of(own.begin(), own.end(), [&](const QString& o) { return o.startsWith(w); });
        if (!found)
            return false;
    }
    return true;
}

}  // namespace vexo::catalogue
