/*
 * Compares and checks version strings by dpkg's rules. split() cuts a version into its epoch,
 * upstream part and revision, and comparePart() walks two parts as alternating runs of non-digits
 * and digits.
 */
#include "core/DebianVersion.h"

namespace vexo {

namespace {

struct Parts {
    qint64 epoch = 0;
    QString upstream;
    QString revision;
};

// The epoch is whatever precedes the first colon (text that is not a number reads as 0), and the
// revision whatever follows the last dash, so the upstream part may keep colons and dashes.
Parts split(const QString& version) {
    Parts p;
    QString rest = version.trimmed();
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        p.epoch = rest.left(colon).toLongLong();
        rest = rest.mid(colon + 1);
    }
    const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0) {
        p.revision = rest.mid(dash + 1);
        rest = rest.left(dash);
    }
    p.upstream = rest;
    return p;
}

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

bool isLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// dpkg's weight of a character in a non-digit run; the end of the run weighs 0.
int weight(const QString& s, qsizetype i) {
    if (i >= s.size() || isDigit(s[i]))
        return 0;
    const QChar c = s[i];
    if (isLetter(c))
        return c.unicode();
    if (c == QLatin1Char('~'))
        return -1;
    // Non-letters are shifted above every letter, and "~" weighs below the end's 0, so "1.0~rc1"
    // is older than "1.0".
    return c.unicode() + 256;
}

int comparePart(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
            const int wa = weight(a, i), wb = weight(b, j);
            if (wa != wb)
                return wa - wb;
            ++i;
            ++j;
        }
        // Leading zeros are skipped; then the longer digit run wins, and runs of equal length fall
        // to the first differing digit. For 100 against 45, 1 against 4 records -3, but the extra
        // digit of 100 returns 1 first.
        while (i < a.size() && a[i] == QLatin1Char('0'))
            ++i;
        while (j < b.size() && b[j] == QLatin1Char('0'))
            ++j;
        int firstDiff = 0;
        while (i < a.size() && j < b.size() && isDigit(a[i]) && isDigit(b[j])) {
            if (!firstDiff)
                firstDiff = a[i].unicode() - b[j].unicode();
            ++i;
            ++j;
        }
        if (i < a.size() && isDigit(a[i]))
            return 1;
        if (j < b.size() && isDigit(b[j]))
            return -1;
        if (firstDiff)
            return firstDiff;
    }
    return 0;
}

}  // namespace

int compareDebianVersions(const QString& a, const QString& b) {
    const Parts pa = split(a), pb = split(b);
    if (pa.epoch != pb.epoch)
        return pa.epoch < pb.epoch ? -1 : 1;
    if (const int c = comparePart(pa.upstream, pb.upstream))
        return c;
    return comparePart(pa.revision, pb.revision);
}

bool isDebianVersion(const QString& version) {
    if (version.isEmpty() || version.size() > 128)
        return false;
    const qsizetype colon = version.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        bool ok = false;
        version.left(colon).toUInt(&ok);
        // The epoch must be a non-empty unsigned number.
        if (!ok || colon == 0)
            return false;
    }
    const Parts p = split(version);
    if (p.upstream.isEmpty() || !isDigit(p.upstream.front()))
        return false;
    // A trailing dash leaves an empty revision and is refused.
    if (version.contains(QLatin1Char('-')) && p.revision.isEmpty())
        return false;
    for (const QString& part : {p.upstream, p.revision})
        for (const QChar c : part)
            if (!isDigit(c) && !isLetter(c) && !QStringLiteral(".+~-:").contains(c))
                return false;
    return true;
}

QString upstreamVersion(const QString& version) {
    return split(version).upstream;
}

}  // namespace vexo
