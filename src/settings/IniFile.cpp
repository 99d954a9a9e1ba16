/*
 * Loads an INI file as a list of decoded text lines, answers lookups by scanning those lines, and
 * edits them in place, so save() writes every untouched line back as read. The constructor strips
 * the UTF-8 BOM and line endings and records both for save(). find() is the one scanner that the
 * read methods and writeString all go through, using the anonymous helpers to trim blanks and to
 * split header and key lines.
 */
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/Error.h"
#include "platform/Ansi.h"

namespace vexo::settings {

namespace {

// Windows counts Ctrl-Z as a blank in these files, too.
bool isBlank(QChar c) {
    // Every trim here uses this, so a trailing Ctrl-Z on the last line never ends up in a name or
    // value.
    return c.isSpace() || c == QChar(0x1A);
}

QStringView trimmed(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// A section header "[name]" up to its last "]"; the name is not trimmed inside the brackets.
std::optional<QStringView> sectionName(QStringView line) {
    // Trimming first lets an indented header count; text after the last "]" is dropped, so
    // "[Proxy] ; note" gives "Proxy", while "[ Proxy ]" gives " Proxy ", which matches no lookup
    // of "Proxy".
    line = trimmed(line);
    if (!line.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return line.mid(1, close - 1);
}

struct KeyLine {
    QStringView name;
    QStringView value;
};

// Any line with an "=" counts and is split at the first one: "  Port = 80=81" gives name "Port"
// and value "80=81"; a line without "=" gives nothing.
std::optional<KeyLine> keyLine(QStringView line) {
    line = trimmed(line);
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    return KeyLine{trimmed(line.left(eq)), trimmed(line.mid(eq + 1))};
}

QString decodeLine(const QByteArray& bytes) {
    // Stateless: a line that ends inside a sequence is an error, not a sequence left pending.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The fallback is decided per line, so one file can mix UTF-8 lines and code-page lines.
    if (utf8.hasError())
        return platform::fromAnsi(bytes);
    return text;
}

}  // namespace

IniFile::IniFile(const QString& path) : path_(path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF")) {
        bom_ = true;
        data.remove(0, 3);
    }
    if (data.isEmpty())
        return;
    // Example: "a\r\nb\r\n" splits into "a\r", "b\r" and ""; the empty last piece is dropped,
    // leaving two lines.
    QList<QByteArray> raw = data.split('\n');
    if (raw.last().isEmpty())
        raw.removeLast();  // the final line break ends a line
    bool anyCr = false;
    for (QByteArray& line : raw) {
        if (line.endsWith('\r')) {
            line.chop(1);
            anyCr = true;
        }
        lines_.append(decodeLine(line));
    }
    // One line ending in CR is enough for every line to be saved with CRLF; an empty or unreadable
    // file keeps the CRLF default.
    crlf_ = anyCr || raw.isEmpty();
}

IniFile::Found IniFile::find(const QString& section, const QString& key) const {
    Found found;
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i]);
        // Before the section is found only headers matter; the first header matching without case
        // wins, and later sections of that name are never searched.
        if (found.sectionLine < 0) {
            if (name && name->compare(section, Qt::CaseInsensitive) == 0) {
                found.sectionLine = i;
                found.lastContentLine = i;
            }
            continue;
        }
        if (name)
            break;  // the next section begins
        if (!trimmed(lines_[i]).isEmpty())
            found.lastContentLine = i;
        if (found.keyLine < 0) {
            const auto kv = keyLine(lines_[i]);
            if (kv && kv->name.compare(key, Qt::CaseInsensitive) == 0)
                found.keyLine = i;
        }
    }
    return found;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    const Found found = find(section, key);
    if (found.keyLine < 0)
        return defaultValue.left(kMaxValueLength);
    QStringView value = keyLine(lines_[found.keyLine])->value;
    // Quotes come off only as a matching pair around at least two characters; a lone quote, or a
    // single quote closed by a double one, stays.
    if (value.size() > 1 &&
        (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value.left(kMaxValueLength).toString();
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    // A missing key reads as the empty string, which parseInteger rejects, so it gives
    // defaultValue like any malformed text.
    return parseInteger(readString(section, key)).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const Found found = find(section, key);
    if (found.keyLine >= 0) {
        // The key keeps the spelling it has in the file.
        const QString name = keyLine(lines_[found.keyLine])->name.toString();
        // The line is rebuilt as name=value, so blanks around "=" are lost, and value goes in
        // exactly as given, quotes included.
        lines_[found.keyLine] = name + QLatin1Char('=') + value;
        return;
    }
    const QString line = key + QLatin1Char('=') + value;
    if (found.sectionLine >= 0) {
        lines_.insert(found.lastContentLine + 1, line);
        return;
    }
    lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
    lines_.append(line);
}

void IniFile::save() const {
    QByteArray data;
    if (bom_)
        data = "\xEF\xBB\xBF";
    const QByteArray eol = crlf_ ? "\r\n" : "\n";
    for (const QString& line : lines_)
        data += line.toUtf8() + eol;
    QSaveFile f(path_);
    // QSaveFile replaces the target only on commit, so a failed open, a short write or a failed
    // commit leaves the old file; the && chain stops at the first failure.
    const bool ok = f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
    if (!ok)
        throw Error(QStringLiteral("Не удалось записать файл %1: %2")
                        .arg(QDir::toNativeSeparators(path_), f.errorString()));
}

std::optional<int> parseInteger(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces and tabs may lead; a blank after the digits fails the digit check, so "12 "
    // gives nothing.
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    int base = 10;
    if (i < n && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;
    quint64 value = 0;
    // Negative decimal allows one more so INT_MIN fits: "-2147483648" passes, "2147483648" fails.
    // Checking after every digit keeps value far from 64-bit overflow.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        value = value * base + quint64(digit);
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = quint32(value);
    // Negation is done in unsigned 32 bits and the result taken as int, so "$FFFFFFFF" and "-$1"
    // both give -1.
    return int(negative ? quint32(0u - bits) : bits);
}

}  // namespace vexo::settings
