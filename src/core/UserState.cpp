/*
 * Keeps the user's small settings in an INI file through QSettings, mirrored in memory by one
 * Writer per UserState. Reads go to the in-memory map. Each change goes into the map at once and
 * into a batch of pending keys, and the first change of a batch posts one write to the service
 * thread. Counters of changes asked for and changes written let flush(), and so the destructor,
 * wait for the file to catch up.
 */
#include "core/UserState.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <condition_variable>
#include <mutex>

#include "core/ServiceThread.h"

namespace vexo {

namespace {
const QString kSeenKey = QStringLiteral("Updates/SeenCatalogueUpdate");
}

// The values in memory, and the service thread that puts the changed ones into the file.
class UserState::Writer {
public:
    explicit Writer(QString file)
        : file_(std::move(file)), thread_(QStringLiteral("UserStateWriter")) {
        // Every key the file holds is loaded here; a missing file gives an empty map.
        const QSettings s(file_, QSettings::IniFormat);
        for (const QString& key : s.allKeys())
            values_.insert(key, s.value(key));
    }
    ~Writer() {
        // Flushing before stopping the thread makes sure a write still queued has run and landed
        // in the file.
        flush();
        thread_.stop();
    }

    QVariant value(const QString& key) const {
        std::lock_guard lock(mutex_);
        return values_.value(key);
    }
    void setValue(const QString& key, const QVariant& value) {
        bool scheduled = false;
        {
            std::lock_guard lock(mutex_);
            values_.insert(key, value);
            // A non-empty batch means a write is already posted but has not yet taken it. With two
            // changes before it runs, the first posts, the second only joins, and the one write
            // stores both with asked_ = 2.
            scheduled = !changed_.isEmpty();
            changed_.insert(key, value);
            ++asked_;
        }
        // One write takes every change made until it runs.
        if (!scheduled)
            thread_.post([this] { write(); });
    }
    void flush() {
        std::unique_lock lock(mutex_);
        // Waits only for changes made before this call; with none pending, asked_ equals written_
        // and it returns at once.
        const quint64 wanted = asked_;
        done_.wait(lock, [&] { return written_ >= wanted; });
    }

private:
    // On the writer's thread.
    void write() {
        std::unique_lock lock(mutex_);
        const QMap<QString, QVariant> changes = std::exchange(changed_, {});
        // upTo is read together with the batch it belongs to, so written_ never claims a change
        // made after the swap.
        const quint64 upTo = asked_;
        // The lock is dropped for the disk work so setValue never waits on it; a change made
        // meanwhile finds the batch empty and posts the next write.
        lock.unlock();
        // Only the keys changed here are written: whatever else the file holds stays.
        QDir().mkpath(QFileInfo(file_).absolutePath());
        {
            QSettings s(file_, QSettings::IniFormat);
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                s.setValue(it.key(), it.value());
            s.sync();
        }
        lock.lock();
        written_ = upTo;
        done_.notify_all();
    }

    const QString file_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    QMap<QString, QVariant> values_;
    QMap<QString, QVariant> changed_;  // not yet written; a write is posted while it has any
    quint64 asked_ = 0;
    quint64 written_ = 0;
    ServiceThread thread_;  // last: stopped before what it writes goes
};

UserState::UserState(QString file) {
    if (file.isEmpty()) {
        const QString base =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        file = QDir(base).filePath(QStringLiteral("VexoCatalog/state.ini"));
    }
    writer_ = std::make_unique<Writer>(std::move(file));
}

UserState::~UserState() = default;

QString UserState::seenCatalogueUpdate() const {
    return value(kSeenKey).toString();
}

void UserState::setSeenCatalogueUpdate(const QString& key) {
    setValue(kSeenKey, key);
}

QString UserState::saveFolder() const {
    return value(QStringLiteral("SaveFolder")).toString();
}

void UserState::setSaveFolder(const QString& folder) {
    setValue(QStringLiteral("SaveFolder"), folder);
}

QStringList UserState::recent(const QString& list) const {
    return value(QStringLiteral("Recent/") + list).toStringList();
}

void UserState::setRecent(const QString& list, const QStringList& entries) {
    setValue(QStringLiteral("Recent/") + list, entries);
}

void UserState::flush() {
    writer_->flush();
}

QVariant UserState::value(const QString& key) const {
    return writer_->value(key);
}

void UserState::setValue(const QString& key, const QVariant& value) {
    writer_->setValue(key, value);
}

}  // namespace vexo
