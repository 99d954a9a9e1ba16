#pragma once

#include <QByteArray>
#include <QString>
#include <cstring>

#include "db/Conn.h"
#include "db/Schema.h"
#include "import/ImportHost.h"

namespace vexo::bench {

// What the package benchmarks share: an import that nobody watches, buffers the timed code can
// write to without a detach, and an empty catalogue to import into.
class NullHost : public import::ImportHost {
public:
    bool cancelled() const override { return false; }
    int lastProgress() const override { return last_; }
    void postProgress(int p) override { last_ = p; }
    void postShowWaiting() override {}

private:
    int last_ = 0;
};

// Copies into an unshared buffer of the right size, so the timed code never pays for a detach.
inline void refill(QByteArray& buf, const QByteArray& from) {
    buf.resize(from.size());
    std::memcpy(buf.data(), from.constData(), size_t(from.size()));
}

// An empty catalogue at `path`, enciphered when `password` is given.
inline void makeTarget(const QString& path, const QByteArray& password) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setCreateIfMissing(true);
    conn.setAutoCommit(true);
    conn.connect();
    if (!password.isEmpty())
        conn.key(password);
    db::createCatalogueSchema(conn);
}

}  // namespace vexo::bench
