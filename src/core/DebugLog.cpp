/*
 * Keeps the debug log's entries in memory behind a mutex, each with a time, a title and a
 * description. Entries are read and written in a one-line text form, "[time]title>description",
 * with any ">" inside the title doubled. bind() loads the entries of an existing file, and add()
 * records a new entry only while active, also sending it to the vexo.log logging category.
 */
#include "core/DebugLog.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QLoggingCategory>
#include <QStringDecoder>

Q_LOGGING_CATEGORY(lcVexoLog, "vexo.log")

namespace vexo {

namespace {

// Files come from the Windows program in its ANSI code page; UTF-8 ones are read as such.
QString decodeLine(const QByteArray& bytes) {
    // Each line is decoded on its own: valid UTF-8 is kept, and anything else is read as
    // windows-1251, or as Latin-1 where Qt offers no such codec.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    QStringDecoder cp1251("windows-1251");
    return cp1251.isValid() ? cp1251(bytes) : QString::fromLatin1(bytes);
}

}  // namespace

QString DebugLog::now() {
    const QLocale loc = QLocale::system();
    const QDateTime t = QDateTime::currentDateTime();
    return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           loc.toString(t.time(), QLocale::LongFormat);
}

void DebugLog::bind(const QString& fileName) {
    std::lock_guard lock(mutex_);
    fileName_ = fileName;
    QFile f(fileName);
    // A missing or unreadable file keeps the entries already held; only the file name changes.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return;
    entries_.clear();
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (auto e = parseLine(decodeLine(line)))
            entries_.append(*e);
    }
}

void DebugLog::add(const QString& title, const QString& description) {
    if (!active_)
        return;
    Entry e{now(), title, description};
    qCInfo(lcVexoLog).noquote() << title << description;
    std::lock_guard lock(mutex_);
    entries_.append(std::move(e));
}

QList<DebugLog::Entry> DebugLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

int DebugLog::count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

QString DebugLog::formatLine(const Entry& e) {
    QString title = e.title;
    // Only the title is escaped, because parseLine() ends the title at the first single ">", so
    // the description may hold any number of ">".
    title.replace(QLatin1Char('>'), QLatin1String(">>"));
    return QLatin1Char('[') + e.time + QLatin1Char(']') + title + QLatin1Char('>') + e.description;
}

std::optional<DebugLog::Entry> DebugLog::parseLine(const QString& line) {
    // Text before the first "[" is ignored, and a line with no "[" or no "]" after it gives no
    // entry.
    const int open = line.indexOf(QLatin1Char('['));
    if (open < 0)
        return std::nullopt;
    const QString rest = line.mid(open + 1);
    const int close = rest.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    Entry e;
    e.time = rest.left(close);
    const QString after = rest.mid(close + 1);
    int end = -1;
    for (int i = 0; i < after.size(); ++i) {
        if (after[i] != QLatin1Char('>'))
            continue;
        if (i + 1 < after.size() && after[i + 1] == QLatin1Char('>')) {
            ++i;  // a doubled ">" belongs to the title
            continue;
        }
        end = i;
        break;
    }
    // A line with no single ">" is all title.
    if (end < 0) {
        e.title = after;
    } else {
        e.title = after.left(end);
        e.description = after.mid(end + 1);
    }
    e.title.replace(QLatin1String(">>"), QLatin1String(">"));
    return e;
}

}  // namespace vexo
