/*
 * Turns typed codes into the forms the catalogue's searches compare: the trimmed input, the cross
 * search's stripped form, the loose form for similar codes and an in-order LIKE pattern. Each
 * function works on its one string and keeps no state.
 */
#include "catalogue/Codes.h"

namespace vexo::catalogue {

namespace {

// Every UTF-16 unit up to the space counts, so tabs and newlines are trimmed but a non-breaking
// space is kept.
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

QString trimInput(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString normaliseCrossInput(const QString& s) {
    QString t = s;
    // Removal runs before trimming: "\t12-34 " becomes "\t1234", then "1234".
    for (const char* c : {":", ",", "-", ".", " "})
        t.remove(QLatin1String(c));
    return trimInput(t);
}

QString looseCode(const QString& s) {
    // Upper-case Cyrillic look-alikes and the Latin letters they are read as.
    static const char16_t kCyrillic[] = u"АВСЕНКМОРТХУ";
    static const char16_t kLatin[] = u"ABCEHKMOPTXY";
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c.isSpace() || c.unicode() < 0x20)
            continue;
        switch (c.unicode()) {
            case u'-':
            case u'.':
            case u',':
            case u':':
            case u'/':
            case u'\\':
                continue;
            default:
                break;
        }
        // Upper-casing first lets lower-case look-alikes map too: "а1" becomes "A1".
        c = c.toUpper();
        for (int i = 0; kCyrillic[i]; ++i) {
            if (c.unicode() == kCyrillic[i]) {
                c = QChar(kLatin[i]);
                break;
            }
        }
        out += c;
    }
    return out;
}

QString ownCodeInOrder(const QString& input) {
    const QChar any = QLatin1Char('%');
    // A backslash would act as the LIKE escape, so the pattern matches everything instead.
    if (input.contains(QLatin1Char('\\')))
        return any;
    // "AB" gives "%A%B%": a wildcard before, between and after the characters.
    QString pattern(any);
    pattern.reserve(input.size() * 2 + 1);
    for (const QChar c : input) {
        pattern += c;
        // Never between the halves of one character.
        if (!c.isHighSurrogate())
            pattern += any;
    }
    return pattern;
}

}  // namespace vexo::catalogue
