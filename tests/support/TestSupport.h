#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

namespace vexo::test {

// A fresh temporary program folder per test; removed with the object.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// For a test program of the whole application: the offscreen platform, no proxy variables from
// the machine, and the user's data and configuration folders inside `home`.
void isolateFromTheMachine(const QTemporaryDir& home);

// Creates a catalogue file with the shipped schema (optionally encrypted) and runs extra SQL.
void makeCatalogue(const QString& path, const QByteArray& password = {},
                   const QString& extraSql = {});

// Runs SQL on a catalogue file and commits it.
void execSql(const QString& path, const QString& sql, const QByteArray& password = {});

// Writes bytes to a file, replacing it.
void writeFile(const QString& path, const QByteArray& bytes);

// Every row of every catalogue table that exists, in row order, as comparable text: one line per
// row, "NULL" for null, blobs by digest, reals with all their digits.
QString dumpTables(const QString& path, const QByteArray& password = {});

// What a crash in the middle of a large write leaves behind: `sql` runs on the file in a child
// process whose page cache is too small to hold the change, so that changed pages reach the file
// before the transaction ends, and the child is then killed (SIGKILL, no clean-up). True when the
// file was left changed with a hot journal beside it.
bool killWriterMidTransaction(const QString& path, const QByteArray& password, const QString& sql);
// A change of much of a catalogue, as an import makes it, for killWriterMidTransaction.
QString importLikeWrite();

// PRAGMA integrity_check's answer, "ok" for a sound file.
QString integrityCheck(const QString& path, const QByteArray& password = {});

}  // namespace vexo::test

// Readable QString values in test failure messages.
void PrintTo(const QString& s, std::ostream* os);
void PrintTo(const QStringList& l, std::ostream* os);
