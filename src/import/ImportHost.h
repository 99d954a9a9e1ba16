#pragma once

#include <QByteArray>

#include "core/Error.h"
#include "import/DocumentSource.h"

namespace vexo::db {
class Conn;
}

namespace vexo::import {

// What the imports need of the update thread; tests and tools give their own.
class ImportHost {
public:
    virtual ~ImportHost() = default;
    virtual bool cancelled() const = 0;           // the thread's cancel flag
    virtual int lastProgress() const = 0;         // the last position posted
    virtual void postProgress(int position) = 0;  // posts and records the position
    virtual void postShowWaiting() = 0;           // the waiting bar, after the last row
};

// A package document that is not well-formed XML; met as the rows are read, so whatever the
// rows before the fault wrote is rolled back with the rest.
class XmlError : public vexo::Error {
public:
    using Error::Error;
};

// A well-formed package with a value of the wrong form: a missing attribute, a number that is
// not one, an element with other content than its form allows.
class ValueError : public vexo::Error {
public:
    using Error::Error;
};

// Both read the document from its source once, writing each row as it is read. One transaction
// each, committed at the end; on cancellation rolled back with result -1; on any failure, a
// document found not well-formed after many rows or a source that fails to decode included,
// rolled back and the error passed on (XmlError, ValueError, db::SqlError, the source's own).

// Replaces `images`. Returns 0 or -1.
int importMedia(db::Conn& conn, DocumentSource& source, ImportHost& host);
// Replaces the catalogue tables the document carries. Returns the rows inserted or -1.
int importCatalogue(db::Conn& conn, DocumentSource& source, ImportHost& host);
// The same from a document in memory, which must stay alive for the call.
int importMedia(db::Conn& conn, const QByteArray& xml, ImportHost& host);
int importCatalogue(db::Conn& conn, const QByteArray& xml, ImportHost& host);

// Progress positions, pure so that they can be checked directly: each import fills 50 steps of
// the bar, from `base` for the catalogue, in proportion to how much of its source was read.
int catalogueProgress(int base, qint64 read, qint64 size);
int mediaProgress(qint64 read, qint64 size);

}  // namespace vexo::import
