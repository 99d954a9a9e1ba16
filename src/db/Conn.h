#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

struct sqlite3;

namespace vexo::db {

// One connection to a catalogue file. It always keeps a transaction open (no auto-commit):
// every writer ends with commit() or rollback(), each of which opens the next transaction.
// Used by one thread at a time (the program hands it from one thread to the other); only
// interrupt() may be called from another thread at any moment.
class Conn {
public:
    Conn() = default;
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    void setDatabase(const QString& path) { path_ = path; }
    const QString& database() const { return path_; }
    void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool readOnly() const { return readOnly_; }
    // Tools and tests create new files; the program never does.
    void setCreateIfMissing(bool on) { create_ = on; }
    // Lines such as "encrypted=true"; kept for the record, as the data-access layer had them.
    QStringList& properties() { return properties_; }

    // Opens the file; does nothing when already open.
    void connect();
    void disconnect();
    void reconnect();
    bool connected() const { return db_ != nullptr; }

    // Hands the key to the encryption extension.
    void key(const QByteArray& password);

    void commit();
    void rollback();
    // Starts the open transaction over as a writer's, waiting (as long as the busy timeout) for
    // the write lock now: a transaction that has read first gets no wait when it writes, only
    // "database is locked" while another connection writes.
    void beginWrite();
    // Leaves or re-enters the always-open transaction (VACUUM needs to run outside one).
    void setAutoCommit(bool on);
    bool autoCommit() const { return autoCommit_; }

    // Thread-safe, also while the owning thread opens or closes the handle: makes the statement
    // running on this connection fail with SQLITE_INTERRUPT.
    void interrupt();
    // Every statement on this connection, also one started later, fails with SQLITE_INTERRUPT
    // once the flag is set (checked as the statement runs); nullptr removes the check. The flag
    // must outlive the connection or the check.
    void setCancelFlag(const std::atomic<bool>* cancelled);

    // Runs one or more statements without parameters or results.
    void execute(const QString& sql);
    // Pages of page cache in KiB (negative SQLite convention is applied inside).
    void setCacheSizeKiB(int kib);
    // How long a statement waits for another connection's lock before it fails as busy.
    void setBusyTimeout(int ms);

    sqlite3* handle() const { return db_; }
    // Bumped on every disconnect, so that queries can drop statements of an old handle.
    quint64 generation() const { return generation_; }

    // Throws SqlError for a failed call on this connection.
    [[noreturn]] void raise(int rc) const;

private:
    void begin();
    void exec8(const char* sql);

    sqlite3* db_ = nullptr;
    std::mutex handleMutex_;  // guards db_ against interrupt() from another thread
    QString path_;
    QStringList properties_;
    bool readOnly_ = false;
    bool create_ = false;
    bool autoCommit_ = false;
    quint64 generation_ = 0;
};

}  // namespace vexo::db
