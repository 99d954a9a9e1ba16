#pragma once

namespace vexo::db {

class Conn;

// Raises the connection's page cache for the index maintenance of a bulk write in one
// transaction; restores it after.
class CacheBoost {
public:
    explicit CacheBoost(Conn& conn);
    ~CacheBoost();
    CacheBoost(const CacheBoost&) = delete;
    CacheBoost& operator=(const CacheBoost&) = delete;

private:
    Conn& conn_;
    long long old_ = 0;
    bool changed_ = false;
};

// Rolls back without letting a second error hide the first.
void rollbackQuietly(Conn& conn) noexcept;

}  // namespace vexo::db
