/*
 * Turns the values of package rows into strings, integers, numbers and bytes. contentText() and
 * firstChildText() pick an element's text under different rules of absence. parseInt32(),
 * parseDecimal() and decodeBase64() accept only strict forms and report failure by returning
 * false. The throwing wrappers call valueError(), which names the field and quotes the value
 * through quoted(), whose length is bounded. Two helpers turn bytes read into progress steps.
 */
#include "import/XmlRead.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "import/ImportHost.h"
#include "import/PackageReader.h"

namespace vexo::import {

namespace {

// Characters of a value that an error message quotes.
constexpr qsizetype kQuotedChars = 100;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

void valueError(const char* field, const QString& reason) {
    throw ValueError(QStringLiteral("Поле «%1»: %2").arg(QString::fromUtf8(field), reason));
}

QString quoted(QByteArrayView value) {
    // Only a head is decoded: the value may be megabytes long.
    QByteArrayView head = value.first(std::min(value.size(), kQuotedChars * 4));
    if (head.size() < value.size()) {
        // While the byte just past the head is a continuation byte (10xxxxxx), the head is
        // shortened, so the cut falls at the start of a character.
        while (!head.isEmpty() && (uchar(value[head.size()]) & 0xC0) == 0x80)
            head.chop(1);  // not inside a UTF-8 sequence
    }
    QString s = QString::fromUtf8(head);
    bool cut = head.size() < value.size();
    if (s.size() > kQuotedChars) {
        // If the 100th UTF-16 unit opens a surrogate pair, the cut is made at 99 so the pair is
        // not split.
        s.truncate(s[kQuotedChars - 1].isHighSurrogate() ? kQuotedChars - 1 : kQuotedChars);
        cut = true;
    }
    if (cut)
        s += u'…';
    return u'«' + s + u'»';
}

QByteArrayView contentText(const Element* e, const char* field) {
    // A null element or one with no nodes gives an empty value. More than one node, or a single
    // node that is not text, is an error.
    if (!e || e->nodes == 0)
        return QByteArrayView("", 0);
    if (e->nodes > 1 || !e->firstIsText)
        valueError(field, QStringLiteral("ожидается один текстовый узел"));
    return e->text;
}

QByteArrayView firstChildText(const Element* e, const char* field) {
    // Unlike contentText(), absence and emptiness are errors here, and any nodes after the first
    // are ignored.
    if (!e)
        valueError(field, QStringLiteral("элемент отсутствует"));
    if (e->nodes == 0)
        valueError(field, QStringLiteral("элемент пуст"));
    if (!e->firstIsText)
        valueError(field, QStringLiteral("первый узел не является текстом"));
    return e->text;
}

bool parseInt32(QByteArrayView s, int& out) {
    const char* p = s.data();
    const char* end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    if (p == end)
        return false;
    long long v = 0;
    for (; p != end; ++p) {
        if (!isDigit(*p))
            return false;
        v = v * 10 + (*p - '0');
        // A magnitude up to 2147483648 is allowed so that "-2147483648" fits. "2147483648" passes
        // this check and fails below. Checking at every digit keeps the long long from
        // overflowing.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    out = static_cast<int>(v);
    return true;
}

// Accepts an optional sign, then digits with an optional fraction and at least one digit in all,
// so "5.", ".5" and "-1e-3" all pass. Spaces, "inf", "nan" and hex are rejected. On failure, out
// is left as it was.
bool parseDecimal(QByteArrayView s, double& out) {
    const char* p = s.data();
    const char* end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    const char* digits = p;
    int mantissa = 0;
    while (p != end && isDigit(*p))
        ++p, ++mantissa;
    if (p != end && *p == '.') {
        ++p;
        while (p != end && isDigit(*p))
            ++p, ++mantissa;
    }
    if (mantissa == 0)
        return false;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        if (p == end || !isDigit(*p))
            return false;
        while (p != end && isDigit(*p))
            ++p;
    }
    if (p != end)
        return false;
    const char* start = negative ? s.data() : digits;  // from_chars takes '-' but not '+'
    double v = 0;
    const auto r = std::from_chars(start, p, v);
    // from_chars reports values out of range, so "1e999" is rejected.
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

int intAttribute(const Element& e, const char* name) {
    const std::optional<QByteArrayView> a = e.attribute(name);
    if (!a)
        valueError(name, QStringLiteral("атрибут отсутствует"));
    int v;
    if (!parseInt32(*a, v))
        valueError(name, QStringLiteral("%1 не является целым числом").arg(quoted(*a)));
    return v;
}

int intText(const Element* e, const char* field) {
    const QByteArrayView t = contentText(e, field);
    int v;
    if (!parseInt32(t, v))
        valueError(field, QStringLiteral("%1 не является целым числом").arg(quoted(t)));
    return v;
}

double decimalText(const Element* e, const char* field) {
    const QByteArrayView t = contentText(e, field);
    double v;
    if (!parseDecimal(t, v))
        valueError(field, QStringLiteral("%1 не является числом").arg(quoted(t)));
    return v;
}

bool pictureReference(const Element* e, int& id) {
    if (!e)
        return false;
    // A picture element without a valid image_id throws rather than returning false.
    id = intAttribute(*e, "image_id");
    return true;
}

bool decodeBase64(QByteArrayView s, std::vector<unsigned char>& out, int& bytes) {
    const qsizetype size = s.size();
    // EVP_DecodeBlock takes an int length, and Base64 comes in groups of 4 characters.
    if (size % 4 != 0 || size > std::numeric_limits<int>::max())
        return false;
    // At most two trailing '=' count as padding. Any other '=' fails the alphabet test, so "a==="
    // is rejected.
    qsizetype pad = 0;
    if (size > 0 && s[size - 1] == '=')
        ++pad;
    if (size > 1 && s[size - 2] == '=')
        ++pad;
    for (qsizetype i = 0; i < size - pad; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    if (size == 0) {
        bytes = 0;
        return true;
    }
    // out only grows, by 3 bytes for each 4 characters. The library writes whole groups, padding
    // included, hence the subtraction below: "TQ==" gives n = 3 and bytes = 1.
    if (out.size() < size_t(size) / 4 * 3)
        out.resize(size_t(size) / 4 * 3);
    // Checked above, so the library's leniency (whitespace, missing padding) never applies.
    const int n =
        EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()), int(size));
    if (n < 0)
        return false;
    bytes = n - int(pad);
    return true;
}

int catalogueProgress(int base, qint64 read, qint64 size) {
    // Adds one step per started 2% of size, so read 1 of 100 gives base + 1, and read 100 of 100
    // gives base + 50.
    return base + static_cast<int>(std::ceil(double(read) / (double(size) * 0.02)));
}

int mediaProgress(qint64 read, qint64 size) {
    // Starts from 0, so reaching the full size gives 50.
    return catalogueProgress(0, read, size);
}

}  // namespace vexo::import
