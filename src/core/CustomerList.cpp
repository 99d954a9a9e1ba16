/*
 * Keeps the customer's list in memory and mirrors it into a JSON file. The constructor reads the
 * file once and moves an unreadable one aside. Each edit then hands a shared copy of the whole
 * list to the Writer, which keeps only the newest pending list and writes it from its service
 * thread through QSaveFile. Two counters, one for changes asked and one for changes written, let
 * flush() and the destructor wait until every change made before the call is on disk.
 */
#include "core/CustomerList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/Error.h"
#include "core/ServiceThread.h"

namespace vexo {

namespace {

// parse() refuses a file without this format name or with a version above kVersion; a missing
// version reads as 0 and is accepted.
const QString kFormat = QStringLiteral("vexo-customer-list");
constexpr int kVersion = 1;
// A list is what one customer buys: far below this; a bigger file is not one of ours.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

// Clamps in 64 bits to 1..kMaxQuantity, so a stored 9999 plus one stays 9999 without int overflow,
// and 0 or a negative number becomes 1.
int boundedQuantity(qint64 q) {
    return int(std::clamp<qint64>(q, 1, CustomerLine::kMaxQuantity));
}

}  // namespace

// Puts the newest whole list into the file on a service thread; lists that came while one was
// being written are taken together by the next write.
class CustomerList::Writer {
public:
    explicit Writer(QString file)
        : file_(std::move(file)), thread_(QStringLiteral("CustomerList")) {}
    ~Writer() {
        flush();
        thread_.stop();
    }

    // When pending_ holds a list, a writePending() is already posted and has not taken it yet. The
    // new list replaces it and no second task is posted, so three quick edits give one write of
    // the last list.
    void write(QList<CustomerLine> lines) {
        bool scheduled = false;
        {
            std::lock_guard lock(mutex_);
            scheduled = pending_.has_value();
            pending_ = std::move(lines);
            ++asked_;
        }
        if (!scheduled)
            thread_.post([this] { writePending(); });
    }
    // Waits only for the changes counted when called; edits made later do not prolong the wait.
    void flush() {
        std::unique_lock lock(mutex_);
        const quint64 wanted = asked_;
        done_.wait(lock, [&] { return written_ >= wanted; });
    }

private:
    // On the writer's thread.
    void writePending() {
        // The list and its count are taken under the lock, and the lock is released for the disk
        // work, so write() on the user's thread never waits for the file. An edit that arrives
        // meanwhile finds pending_ empty and posts the next write.
        std::unique_lock lock(mutex_);
        const QList<CustomerLine> lines = std::move(*pending_);
        pending_.reset();
        const quint64 upTo = asked_;
        lock.unlock();
        const QByteArray json = toJson(lines);
        // The file's folder is created when absent, since QSaveFile does not make it.
        QDir().mkpath(QFileInfo(file_).absolutePath());
        QSaveFile f(file_);
        if (!(f.open(QIODevice::WriteOnly) && f.write(json) == json.size() && f.commit()))
            qWarning("Cannot write the customer's list %s: %s", qPrintable(file_),
                     qPrintable(f.errorString()));
        // written_ advances even after a failed write, which is only warned about, so flush()
        // cannot wait forever on a disk error.
        lock.lock();
        written_ = upTo;
        done_.notify_all();
    }

    const QString file_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::optional<QList<CustomerLine>> pending_;  // a write is posted while it holds a list
    quint64 asked_ = 0;
    quint64 written_ = 0;
    ServiceThread thread_;  // last: stopped before what it writes goes
};

CustomerList::CustomerList(QString file) : file_(file.isEmpty() ? defaultFile() : file) {
    try {
        lines_ = readFile(file_);
    } catch (const Error& e) {
        // Kept for the user to look at; never overwritten by the next change.
        loadProblem_ = e.message();
        // An older .unreadable copy is removed first, because QFile::rename does not replace an
        // existing file.
        QFile::remove(unreadableFile());
        QFile::rename(file_, unreadableFile());
    }
    // The writer is made only after the read; by then a bad file has already been renamed, so the
    // first change writes a fresh file instead of overwriting it.
    writer_ = std::make_unique<Writer>(file_);
}

CustomerList::~CustomerList() = default;

QString CustomerList::defaultFile() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("VexoCatalog/customer-list.json"));
}

QString CustomerList::unreadableFile() const {
    return file_ + QStringLiteral(".unreadable");
}

qsizetype CustomerList::rowOf(const QString& code) const {
    for (qsizetype row = 0; row < lines_.size(); ++row) {
        if (lines_[row].code == code)
            return row;
    }
    return -1;
}

qsizetype CustomerList::add(const CustomerLine& line) {
    // An existing line gets exactly one more, whatever line.quantity says; a new line keeps its
    // own quantity, clamped, and goes at the end.
    qsizetype row = rowOf(line.code);
    if (row >= 0) {
        lines_[row].quantity = boundedQuantity(qint64(lines_[row].quantity) + 1);
    } else {
        CustomerLine l = line;
        l.quantity = boundedQuantity(l.quantity);
        lines_.append(l);
        row = lines_.size() - 1;
    }
    changed();
    return row;
}

void CustomerList::setQuantity(qsizetype row, int quantity) {
    // A row out of range is ignored and schedules no write.
    if (row < 0 || row >= lines_.size())
        return;
    lines_[row].quantity = boundedQuantity(quantity);
    changed();
}

void CustomerList::setNote(qsizetype row, const QString& note) {
    if (row < 0 || row >= lines_.size())
        return;
    lines_[row].note = note;
    changed();
}

void CustomerList::remove(qsizetype row) {
    if (row < 0 || row >= lines_.size())
        return;
    lines_.removeAt(row);
    changed();
}

void CustomerList::clear() {
    lines_.clear();
    changed();
}

void CustomerList::flush() {
    writer_->flush();
}

void CustomerList::changed() {
    // A shared copy: the text is made on the writer's thread, once for the changes it takes.
    writer_->write(lines_);
}

QByteArray CustomerList::toJson(const QList<CustomerLine>& lines) {
    QJsonArray array;
    for (const CustomerLine& l : lines) {
        array.append(QJsonObject{{QStringLiteral("productId"), l.productId},
                                 {QStringLiteral("code"), l.code},
                                 {QStringLiteral("description"), l.description},
                                 {QStringLiteral("group"), l.group},
                                 {QStringLiteral("quantity"), l.quantity},
                                 {QStringLiteral("note"), l.note}});
    }
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("lines"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QList<CustomerLine> CustomerList::parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // The document is null on a syntax error; error.offset is the byte where parsing stopped.
    if (doc.isNull())
        throw Error(
            QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset));
    // A top-level array gives an empty object here and so fails the format check.
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != kFormat ||
        !root.value(QLatin1String("lines")).isArray())
        throw Error(QStringLiteral("not a customer's list"));
    if (root.value(QLatin1String("version")).toInt() > kVersion)
        throw Error(QStringLiteral("a customer's list of a newer version (%1)")
                        .arg(root.value(QLatin1String("version")).toInt()));
    QList<CustomerLine> lines;
    for (const QJsonValue& v : root.value(QLatin1String("lines")).toArray()) {
        const QJsonObject o = v.toObject();
        CustomerLine l;
        l.code = o.value(QLatin1String("code")).toString().trimmed();
        if (l.code.isEmpty())
            throw Error(QStringLiteral("a line of the customer's list has no code"));
        // A missing productId reads as 0, and missing texts read as empty strings.
        l.productId = o.value(QLatin1String("productId")).toInt();
        l.description = o.value(QLatin1String("description")).toString();
        l.group = o.value(QLatin1String("group")).toString();
        // A missing quantity reads as 1; a fraction is truncated (2.7 gives 2) and the result is
        // clamped.
        l.quantity = boundedQuantity(qint64(o.value(QLatin1String("quantity")).toDouble(1)));
        l.note = o.value(QLatin1String("note")).toString();
        // One line per product, as the program keeps it.
        const auto same = std::find_if(lines.begin(), lines.end(),
                                       [&](const CustomerLine& k) { return k.code == l.code; });
        // Lines with the same code merge into the first one, with quantities summed and clamped:
        // 9000 and 2000 give 9999.
        if (same != lines.end())
            same->quantity = boundedQuantity(qint64(same->quantity) + l.quantity);
        else
            lines.append(l);
    }
    return lines;
}

QList<CustomerLine> CustomerList::readFile(const QString& path) {
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    // The size is checked before readAll(), so an oversized file is never loaded into memory.
    if (f.size() > kMaxFileBytes)
        throw Error(QStringLiteral("%1 is too large for a customer's list").arg(path));
    try {
        return parse(f.readAll());
    } catch (const Error& e) {
        // The message gains the path, so loadProblem() names the file.
        throw Error(path + QStringLiteral(": ") + e.message());
    }
}

}  // namespace vexo
