/*
 * Fills a new unencrypted catalogue with random rows from a fixed-seed Mersenne Twister, so each
 * call builds the same ids, links and words. A local helper prepares one insert and steps it once
 * for each row id from 1 to n. Tables are filled parents first, and every foreign id is drawn
 * within the range already inserted. commit() is called once, after the last table.
 */
#include "SyntheticCatalogue.h"

#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

#include "db/Conn.h"
#include "db/Schema.h"

namespace vexo::bench {

void makeSyntheticCatalogue(const QString& path) {
    db::Conn conn;
    conn.setDatabase(path);
    conn.setCreateIfMissing(true);
    conn.connect();
    db::createCatalogueSchema(conn);
    sqlite3* db = conn.handle();
    // A fixed seed gives the same sequence on every run, so the order of the rng() calls below
    // decides the data.
    std::mt19937 rng(7);
    // Returns n of the ten words, each picked at random and joined by single blanks, with no
    // leading blank.
    auto words = [&rng](int n) {
        static const char* w[] = {"фильтр",  "масляный", "воздушный", "салонный", "насос",
                                  "колодки", "передний", "задний",    "комплект", "Vexo"};
        std::string s;
        for (int i = 0; i < n; ++i)
            s += std::string(i ? " " : "") + w[rng() % 10];
        return s;
    };
    // One prepared statement serves all n rows, with 1..n passed as the row id. reset lets it be
    // stepped again with the next bindings.
    auto run = [db](const char* sql, int n, auto&& bind) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        for (int i = 1; i <= n; ++i) {
            bind(st, i);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
    };
    // A shared text buffer. Every bind of it uses SQLITE_TRANSIENT, so sqlite3 copies the value
    // and the next row may overwrite it.
    std::string t;
    run("insert into confs values (?, ?, ?)", 3000, [&](sqlite3_stmt* st, int i) {
        t = words(2);
        sqlite3_bind_int(st, 1, i);
        // The first 50 rows get parent 0 and become top-level entries. Each later row hangs under
        // an earlier id: for example, i = 51 gives rng() % 50 + 1, which is 1 to 50.
        sqlite3_bind_int(st, 2, i <= 50 ? 0 : int(rng() % (i - 1)) + 1);
        sqlite3_bind_text(st, 3, t.c_str(), -1, SQLITE_TRANSIENT);
    });
    run("insert into conf_details values (?, ?, ?, ?, ?, ?, ?, ?, ?)", 12000,
        [&](sqlite3_stmt* st, int i) {
            t = words(2);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, int(rng() % 3000) + 1);
            sqlite3_bind_text(st, 3, t.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, "1.6 16V", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 5, int(rng() % 300));
            sqlite3_bind_double(st, 6, (rng() % 3000) / 10.0);
            sqlite3_bind_text(st, 7, "2004-2010", -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 8, 1072915200 + i);
            sqlite3_bind_int(st, 9, 0);
        });
    run("insert into products values (?, ?, ?, ?, ?, ?, NULL, ?, NULL)", 25000,
        [&](sqlite3_stmt* st, int i) {
            t = words(6);
            const std::string code = "VX-" + std::to_string(100000 + i);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, "120x45x30", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, "2 шт.", -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, t.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 6, int(rng() % 2000) + 1);
            sqlite3_bind_int(st, 7, int(rng() % 2000) + 1);
        });
    run("insert into prod_groups values (?, ?, ?, ?, ?, ?, ?)", 60, [&](sqlite3_stmt* st, int i) {
        t = "<p>" + words(200) + "</p>";
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, "Группа", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "Длинное имя группы", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, t.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 7, i);
    });
    // Product, group and configuration detail are each drawn within the ranges inserted above.
    // About one row in four gets the text, and the rest get an empty string.
    run("insert into prod_conf_group values (?, ?, ?, ?, ?)", 300000, [&](sqlite3_stmt* st, int i) {
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, int(rng() % 25000) + 1);
        sqlite3_bind_int(st, 3, int(rng() % 60) + 1);
        sqlite3_bind_int(st, 4, int(rng() % 12000) + 1);
        sqlite3_bind_text(st, 5, (rng() % 4) ? "" : "передний", -1, SQLITE_STATIC);
    });
    run("insert into cross_brands values (?, ?)", 300, [&](sqlite3_stmt* st, int i) {
        const std::string b = "Brand " + std::to_string(i);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, b.c_str(), -1, SQLITE_TRANSIENT);
    });
    run("insert into cross_codes values (?, ?, ?, ?)", 150000, [&](sqlite3_stmt* st, int i) {
        const std::string c = std::to_string(rng() % 1000) + " " + std::to_string(rng() % 100000);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, int(rng() % 300) + 1);
        sqlite3_bind_int(st, 3, int(rng() % 25000) + 1);
        sqlite3_bind_text(st, 4, c.c_str(), -1, SQLITE_TRANSIENT);
    });
    std::vector<unsigned char> pic(12000);
    run("insert into images values (?, ?)", 2000, [&](sqlite3_stmt* st, int i) {
        for (auto& b : pic)
            b = static_cast<unsigned char>(rng());
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_blob(st, 2, pic.data(), int(pic.size()), SQLITE_TRANSIENT);
    });
    conn.commit();
}

}  // namespace vexo::bench
