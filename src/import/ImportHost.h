#pragma once

#include <QByteArray>

#include "core/Error.h"

namespace vexo::db {
class Query;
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

// A package document that does not parse or holds a value of the wrong form.
class XmlError : public vexo::Error {
public:
    using Error::Error;
};

// Both take the decoded document and parse it in place (the buffer is changed and must stay
// alive for the call). One transaction each, committed at the end; on cancellation rolled back
// with result -1; on any failure rolled back and the error passed on (XmlError for the document,
// db::SqlError for the database).

// Replaces `images`. Returns 0 or -1.
int ImportMedia(db::Query& query, QByteArray& xml, ImportHost& host);
// Replaces the catalogue tables the document carries. Returns the rows inserted or -1.
int ImportCatalogue(db::Query& query, QByteArray& xml, ImportHost& host);

// Progress positions, pure so that they can be checked directly.
int catalogueProgress(int base, int count, int total);
int mediaProgress(int index, int count);

}  // namespace vexo::import
