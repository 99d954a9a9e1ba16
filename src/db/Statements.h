#pragma once

#include <QVariant>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "db/Query.h"

namespace vexo::db {

class Conn;

// The prepared statements of one user of a connection, one per SQL text, each made the first
// time its text is asked for and kept: a text is a string constant of the caller's, named by its
// address.
class Statements {
public:
    explicit Statements(Conn& conn) : conn_(conn) {}
    Statements(const Statements&) = delete;
    Statements& operator=(const Statements&) = delete;

    Conn& connection() const { return conn_; }
    // The statement of `sql`, reset, with `params` bound in order and ready to run.
    Query& operator()(const char* sql, std::initializer_list<QVariant> params = {}) {
        std::unique_ptr<Query>& q = bySql_[sql];
        if (!q)
            q = std::make_unique<Query>(conn_, QString::fromUtf8(sql));
        q->reset();
        int index = 0;
        for (const QVariant& p : params)
            q->bind(index++, p);
        return *q;
    }

private:
    Conn& conn_;
    std::unordered_map<const char*, std::unique_ptr<Query>> bySql_;
};

}  // namespace vexo::db
