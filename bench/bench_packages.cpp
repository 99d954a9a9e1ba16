// Package decoding and catalogue import against bare reference loops.
//
//   bench_packages [--db=CATALOGUE.db] [benchmark flags]
//
// The packages are made from the catalogue file by the publisher's own code (as `vexo-admin
// publish` makes them); the file comes from --db, the environment variable VEXO_BENCH_DB, or,
// without either, a synthetic catalogue generated here. After the runs the ratios against the
// reference loops and the import's peak memory are printed.
//
// The import's peak memory is its growth in resident memory (the kernel's high-water mark,
// reset just before the import), so expat, SQLite and our own buffers all count.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>
#include <openssl/blowfish.h>
#include <sqlite3.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "BenchImport.h"
#include "Publisher.h"
#include "SyntheticCatalogue.h"
#include "catalogue/WordIndex.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"
#include "import/ImportHost.h"
#include "import/PackageReader.h"
#include "settings/Distribution.h"
#include "update/DecodePackage.h"

using namespace vexo;
using namespace vexo::bench;
using Clock = std::chrono::steady_clock;

namespace {

const settings::Distribution kDist = settings::Distribution::defaults();

struct Fixture {
    QTemporaryDir dir;
    QString source;
    QByteArray catalogueXml;
    QByteArray packagePlain, packageEncrypted;
    QString targetPlain, targetEncrypted;
    qint64 catalogueRows = 0;
};
Fixture* gFix = nullptr;

std::map<std::string, double> gBest;  // seconds per iteration, best run
void record(const std::string& name, double s) {
    auto it = gBest.find(name);
    if (it == gBest.end() || s < it->second)
        gBest[name] = s;
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "SQL failed: %s: %s\n", sql, err ? err : "");
        std::exit(1);
    }
}

// Decodes the plain package (Arg 0) or the encrypted one (Arg 1) with the program's own decoder.
// `refill` is called with the package before each run, outside the timed span, so only
// `decodePackage` is measured.
void BM_DecodePackage(benchmark::State& state) {
    const bool enc = state.range(0) != 0;
    const QByteArray& pkg = enc ? gFix->packageEncrypted : gFix->packagePlain;
    QByteArray body, out;
    // One untimed run first: the reference also starts with its output buffer in place.
    refill(body, pkg);
    update::decodePackage(body, enc, out, kDist.packageKey, kDist.packageIV);
    for (auto _ : state) {
        refill(body, pkg);
        // Emptied before every timed call. The untimed call above has already grown `out` to the
        // full document.
        out.resize(0);
        const auto t0 = Clock::now();
        update::decodePackage(body, enc, out, kDist.packageKey, kDist.packageIV);
        // With UseManualTime this span is the iteration's time. `record` keeps the best of all
        // iterations under one name for `printRatio`.
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        record(enc ? "decode/encrypted" : "decode/plain", s);
    }
    // Throughput counts the decoded XML's bytes, not the package's. So the decode, reference and
    // parse benchmarks all report in the same unit.
    state.SetBytesProcessed(state.iterations() * gFix->catalogueXml.size());
}

// OpenSSL CBC over the whole blocks, one inflate call into a ready buffer, CRC-32.
void BM_DecodeReference(benchmark::State& state) {
    const bool enc = state.range(0) != 0;
    const QByteArray& pkg = enc ? gFix->packageEncrypted : gFix->packagePlain;
    QByteArray body;
    // Sized to the document plus 64 bytes so that one `inflate` with Z_FINISH has room for all of
    // it. A larger stream would not end in Z_STREAM_END and marks the run as an error.
    std::vector<unsigned char> out(size_t(gFix->catalogueXml.size()) + 64);
    // The key schedule is built once, outside the loop, so no run pays for key setup.
    BF_KEY ks;
    BF_set_key(&ks, int(kDist.packageKey.size()),
               reinterpret_cast<const unsigned char*>(kDist.packageKey.constData()));
    for (auto _ : state) {
        refill(body, pkg);
        const auto t0 = Clock::now();
        auto* p = reinterpret_cast<unsigned char*>(body.data());
        if (enc) {
            // Copied afresh each run, since `BF_cbc_encrypt` leaves the last ciphertext block in
            // `iv`.
            unsigned char iv[8];
            std::memcpy(iv, kDist.packageIV.constData(), 8);
            // Masking with ~7 rounds down to whole 8-byte Blowfish blocks. For example, a
            // 1003-byte body gets 1000 bytes decrypted in CBC and leaves 3 for the tail below.
            BF_cbc_encrypt(p, p, long(body.size() & ~qsizetype(7)), &ks, iv, BF_DECRYPT);
            const qsizetype full = body.size() & ~qsizetype(7);
            // `iv` now holds the last ciphertext block. Encrypting it gives 8 bytes whose first
            // ones are XORed into the trailing 0 to 7 bytes.
            BF_ecb_encrypt(iv, iv, &ks, BF_ENCRYPT);
            for (qsizetype i = full; i < body.size(); ++i)
                p[i] ^= iv[i - full];
        }
        z_stream zs{};
        // Negative window bits select raw deflate, with no zlib or gzip header. That is why the
        // header is skipped by hand below.
        inflateInit2(&zs, -15);
        zs.next_in = p + 10;  // the publisher writes a bare 10-byte header
        zs.avail_in = uInt(body.size() - 10);
        zs.next_out = out.data();
        zs.avail_out = uInt(out.size());
        if (inflate(&zs, Z_FINISH) != Z_STREAM_END)
            state.SkipWithError("inflate");
        // CRC-32 from 0 over exactly the bytes inflated. DoNotOptimize keeps the computation from
        // being dropped.
        const uLong crc = crc32(0, out.data(), uInt(zs.total_out));
        benchmark::DoNotOptimize(crc);
        // Both `inflateInit2` and `inflateEnd` fall inside the timed span, so each run pays for
        // zlib's state like a fresh decode does.
        inflateEnd(&zs);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        record(enc ? "decode-ref/encrypted" : "decode-ref/plain", s);
    }
    state.SetBytesProcessed(state.iterations() * gFix->catalogueXml.size());
}

// Each benchmark opens its own connection to one of the two targets that `main` made and filled
// with the catalogue.
void openTarget(db::Conn& conn, bool encryptedFile) {
    admin::openCatalogueFile(conn, encryptedFile ? gFix->targetEncrypted : gFix->targetPlain,
                             kDist.databasePassword, false);
}

// Imports the catalogue again and again into a target that is already full. Each iteration
// therefore replaces a whole catalogue.
void BM_ImportCatalogue(benchmark::State& state) {
    const bool encFile = state.range(0) != 0;
    db::Conn conn;
    openTarget(conn, encFile);
    NullHost host;
    QByteArray xml;
    for (auto _ : state) {
        // Refilled outside the timed span, because `importCatalogue` takes `xml` by non-const
        // reference.
        refill(xml, gFix->catalogueXml);
        const auto t0 = Clock::now();
        const int rows = import::importCatalogue(conn, xml, host);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        // The return value must equal the row total from `loadBareRows`, which is counted from the
        // source tables. Any other count marks the run as failed.
        if (rows != gFix->catalogueRows)
            state.SkipWithError("row count");
        state.SetIterationTime(s);
        record(encFile ? "import/encrypted-file" : "import/plain-file", s);
    }
    // An iteration-invariant rate: the row total times iterations, divided by the run's time. This
    // gives rows imported per second.
    state.counters["rows/s"] = benchmark::Counter(double(gFix->catalogueRows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Pages in use, in bytes (the file less its free pages).
double usedBytes(db::Conn& conn) {
    const auto pragma = [&conn](const char* name) {
        db::Query q(conn, QStringLiteral("PRAGMA ") + QLatin1String(name));
        return q.next() ? double(q.int64(0)) : -1.0;
    };
    return (pragma("page_count") - pragma("freelist_count")) * pragma("page_size");
}

// The import followed by the word index it makes stale, as the update run does; then what the
// index adds to the file.
void BM_ImportCatalogueWithWordIndex(benchmark::State& state) {
    const bool encFile = state.range(0) != 0;
    db::Conn conn;
    openTarget(conn, encFile);
    NullHost host;
    QByteArray xml;
    for (auto _ : state) {
        refill(xml, gFix->catalogueXml);
        const auto t0 = Clock::now();
        const int rows = import::importCatalogue(conn, xml, host);
        const auto t1 = Clock::now();
        // Timed together with the import in `s`. `t1` splits the span into `import_ms` and
        // `index_ms`.
        if (!catalogue::refreshWordIndex(conn))
            state.SkipWithError("the import left the index as it was");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (rows != gFix->catalogueRows)
            state.SkipWithError("row count");
        state.SetIterationTime(s);
        const double importMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double indexMs = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
        // Averaged over the iterations; the share is what the index adds to the same import.
        state.counters["import_ms"] += importMs / double(state.max_iterations);
        state.counters["index_ms"] += indexMs / double(state.max_iterations);
        // The mean of the per-iteration ratios. For example, a 120 ms index after an 800 ms import
        // contributes 15 percent.
        state.counters["index_pct"] += 100.0 * indexMs / importMs / double(state.max_iterations);
        record(encFile ? "import+words/encrypted-file" : "import+words/plain-file", s);
    }
    // Measured once, after the last iteration. Dropping the two tables moves their pages to the
    // freelist, which `usedBytes` subtracts. The target is then left without them for the
    // benchmarks that follow.
    const double with = usedBytes(conn);
    conn.execute(QStringLiteral("DROP TABLE product_words; DROP TABLE product_words_state"));
    conn.commit();
    state.counters["MB_with_index"] = with / 1e6;
    state.counters["MB_without_index"] = usedBytes(conn) / 1e6;
}

// The import's one pass over the document without the database: every row with its values.
void BM_Parse(benchmark::State& state) {
    // A view over the fixture's document, so the timed loop copies nothing before parsing.
    const QByteArrayView doc(gFix->catalogueXml);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        import::RowReader reader(doc, 3);
        int rows = 0;
        // Only Row items are counted. Other items are skipped, and End stops the pass.
        for (;;) {
            const import::RowReader::Item item = reader.next();
            if (item == import::RowReader::Item::End)
                break;
            if (item == import::RowReader::Item::Row) {
                // Touching each row's attribute count keeps the reading of every row from being
                // optimised away.
                benchmark::DoNotOptimize(reader.row().self().attributes.size());
                ++rows;
            }
        }
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (rows != gFix->catalogueRows)
            state.SkipWithError("row count");
        state.SetIterationTime(s);
        record("parse", s);
    }
    state.SetBytesProcessed(state.iterations() * gFix->catalogueXml.size());
}

// A bare expat parse of the same document without a single handler, fed in slices as the import
// feeds it (one call would first copy the whole document into expat's buffer).
void BM_ParseReference(benchmark::State& state) {
    // Slices of 256 KiB, with only the last one flagged final. A 600 KiB document goes in as 256,
    // 256 and 88 KiB. An empty document gets no `XML_Parse` call at all.
    constexpr qsizetype kSlice = 256 * 1024;
    const QByteArray& doc = gFix->catalogueXml;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Creating and freeing the parser fall inside the timed span.
        XML_Parser p = XML_ParserCreate("UTF-8");
        for (qsizetype at = 0; at < doc.size(); at += kSlice) {
            const qsizetype n = std::min(kSlice, doc.size() - at);
            // A failed slice marks the run, but the remaining slices are still fed.
            if (XML_Parse(p, doc.constData() + at, int(n), at + n == doc.size()) != XML_STATUS_OK)
                state.SkipWithError("parse");
        }
        XML_ParserFree(p);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        record("parse-ref", s);
    }
    state.SetBytesProcessed(state.iterations() * gFix->catalogueXml.size());
}

// The same rows, already typed in memory, through one prepared statement per table.
struct BareTable {
    // `values` is flat and row-major. Row r, column c is at r * columns + c.
    std::string deleteSql, insertSql;
    int columns = 0;
    std::vector<std::variant<std::monostate, qint64, double, std::string>> values;
};
// Filled once by `loadBareRows` in `main`. Its value counts also give `catalogueRows`.
std::vector<BareTable> gBare;

void loadBareRows() {
    db::Conn conn;
    admin::openCatalogueFile(conn, gFix->source, kDist.databasePassword, true);
    // Each column list serves both the select and the insert, so bound positions match the
    // selected columns. The table order here is the order `BM_BareInsert` deletes and inserts in.
    const char* tables[][2] = {
        {"confs", "id, parent_id, name"},
        {"conf_details",
         "id, conf_id, engine_model, engine_modif, engine_power_hp, engine_power_kw, prod_date, "
         "prod_date_from, prod_date_to"},
        {"products",
         "id, name, size, contents, description, image1_id, image2_id, image3_id, image4_id"},
        {"prod_conf_group", "id, product_id, prod_group_id, conf_detail_id, description"},
        {"prod_groups", "id, name, name_long, description, description_long, purpose, image_id"},
        {"cross_brands", "id, name"},
        {"cross_codes", "id, brand_id, product_id, code"},
    };
    for (const auto& t : tables) {
        BareTable b;
        b.deleteSql = std::string("delete from ") + t[0];
        std::string marks;
        sqlite3_stmt* st = nullptr;
        // Ordered by id so the bare inserts go in id order.
        const std::string sel = std::string("select ") + t[1] + " from " + t[0] + " order by id";
        sqlite3_prepare_v2(conn.handle(), sel.c_str(), -1, &st, nullptr);
        // The column count comes from the prepared select. It sets the placeholders: 3 columns
        // give "?, ?, ?".
        b.columns = sqlite3_column_count(st);
        for (int c = 0; c < b.columns; ++c)
            marks += c ? ", ?" : "?";
        b.insertSql = std::string("insert into ") + t[0] + " (" + t[1] + ") values (" + marks + ")";
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < b.columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                    case SQLITE_NULL:
                        b.values.emplace_back(std::monostate{});
                        break;
                    case SQLITE_INTEGER:
                        b.values.emplace_back(qint64(sqlite3_column_int64(st, c)));
                        break;
                    case SQLITE_FLOAT:
                        b.values.emplace_back(sqlite3_column_double(st, c));
                        break;
                    // Text and blob values both land here as a string of the column's byte length,
                    // so embedded zero bytes are kept. Both are later bound as text.
                    default:
                        b.values.emplace_back(
                            std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                        size_t(sqlite3_column_bytes(st, c))));
                }
            }
        }
        sqlite3_finalize(st);
        gBare.push_back(std::move(b));
    }
}

// Deletes and refills all seven tables from memory, then commits once per iteration. This is the
// floor that the import's time is compared against.
void BM_BareInsert(benchmark::State& state) {
    const bool encFile = state.range(0) != 0;
    db::Conn conn;
    openTarget(conn, encFile);
    sqlite3* db = conn.handle();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const BareTable& b : gBare) {
            exec(db, b.deleteSql.c_str());
            sqlite3_stmt* st = nullptr;
            // Prepared per table inside the timed span, so the bare loop also pays for statement
            // preparation.
            sqlite3_prepare_v2(db, b.insertSql.c_str(), -1, &st, nullptr);
            for (size_t i = 0; i < b.values.size(); i += size_t(b.columns)) {
                for (int c = 0; c < b.columns; ++c) {
                    const auto& v = b.values[i + size_t(c)];
                    if (auto* n = std::get_if<qint64>(&v))
                        sqlite3_bind_int64(st, c + 1, *n);
                    else if (auto* d = std::get_if<double>(&v))
                        sqlite3_bind_double(st, c + 1, *d);
                    else if (auto* s = std::get_if<std::string>(&v))
                        sqlite3_bind_text(st, c + 1, s->data(), int(s->size()), SQLITE_STATIC);
                    else
                        sqlite3_bind_null(st, c + 1);
                }
                if (sqlite3_step(st) != SQLITE_DONE)
                    state.SkipWithError("insert");
                // Reset after each step so that the next row can be stepped.
                sqlite3_reset(st);
            }
            sqlite3_finalize(st);
        }
        conn.commit();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        record(encFile ? "bare/encrypted-file" : "bare/plain-file", s);
    }
    state.counters["rows/s"] = benchmark::Counter(double(gFix->catalogueRows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// Every benchmark times only its manual spans; Arg 0 is the plain file or package and Arg 1 the
// encrypted one. The fixed 4 iterations match the divisor used by
// `BM_ImportCatalogueWithWordIndex`.
BENCHMARK(BM_DecodePackage)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeReference)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ParseReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_ImportCatalogue)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_ImportCatalogueWithWordIndex)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_BareInsert)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// Resident memory in bytes from /proc/self/status ("VmRSS", "VmHWM"); -1 when unreadable.
qint64 statusBytes(const char* field) {
    // The file gives sizes in kB. A line such as "VmRSS:  123456 kB" yields 123456 * 1024 bytes. A
    // field that is absent gives -1.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Sets the kernel's high-water mark of resident memory back to what is resident now.
bool resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs resets the peak resident size to the current one. It fails if the
    // file cannot be opened or the single byte is not written.
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// Measures one untimed import per target. A failed reset returns early, so neither target's line
// is printed after it.
void reportMemory() {
    const double doc = double(gFix->catalogueXml.size());
    for (const bool encFile : {false, true}) {
        db::Conn conn;
        openTarget(conn, encFile);

        NullHost host;
        QByteArray xml;
        refill(xml, gFix->catalogueXml);
        // Freed heap goes back to the system first, so that whatever the import takes counts.
        malloc_trim(0);
        if (!resetPeak()) {
            std::printf("import memory: /proc/self/clear_refs not writable, not measured\n");
            return;
        }
        // Taken right after the reset, so VmHWM after the import less this value is the import's
        // growth.
        const qint64 before = statusBytes("VmRSS");
        sqlite3_int64 cur = 0, hi = 0;
        // A last argument of 1 resets SQLite's high-water mark to its current use. The later call
        // with 0 only reads it.
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 1);
        import::importCatalogue(conn, xml, host);
        const qint64 peak = statusBytes("VmHWM");
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &cur, &hi, 0);
        const double grown = double(peak - before);
        // `xml` was already resident at the baseline, so the document is added once on top of the
        // growth. For example, 80 MB plus 120 MB gives 200 MB, 2.50 times the document.
        const double total = doc + grown;
        std::printf(
            "import memory (%s file): document %.1f MB + resident growth %.1f MB = %.1f MB, "
            "%.2fx the document (target < 2); SQLite's high-water mark %.1f MB\n",
            encFile ? "encrypted" : "plain", doc / 1e6, grown / 1e6, total / 1e6, total / doc,
            double(hi) / 1e6);
    }
}

void printRatio(const char* what, const char* ours, const char* ref, double target) {
    if (!gBest.count(ours) || !gBest.count(ref))
        return;
    // Reference time over ours, so 1 means equal and higher means ours is faster. For example, a
    // reference of 0.09 s against 0.10 s gives 0.900, which is "ok" against 0.9. A name missing
    // from `gBest`, such as one filtered out, prints nothing.
    const double r = gBest[ref] / gBest[ours];
    std::printf("%-34s %.3f of the reference (target >= %.1f) %s\n", what, r, target,
                r >= target ? "ok" : "BELOW TARGET");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The environment variable comes first, and a --db= argument overrides it. Those arguments are
    // kept from `benchmark::Initialize`, while argv[0] and all the other arguments reach it.
    QString dbPath = QString::fromLocal8Bit(qgetenv("VEXO_BENCH_DB"));
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--db=", 5) == 0)
            dbPath = QString::fromLocal8Bit(argv[i] + 5);
        else
            rest.push_back(argv[i]);
    }
    int restArgc = int(rest.size());
    benchmark::Initialize(&restArgc, rest.data());

    // Lives on `main`'s stack, so `gFix` stays valid through the runs and the reports after them.
    Fixture fix;
    gFix = &fix;
    // An empty path, from neither source or from "--db=" alone, selects the synthetic catalogue in
    // the temporary folder.
    if (dbPath.isEmpty()) {
        fix.source = fix.dir.filePath(QStringLiteral("synthetic.db"));
        bench::makeSyntheticCatalogue(fix.source);
        std::printf("source: synthetic catalogue\n");
    } else {
        fix.source = dbPath;
        std::printf("source: %s\n", qPrintable(dbPath));
    }
    {
        db::Conn conn;
        admin::openCatalogueFile(conn, fix.source, kDist.databasePassword, true);
        // This one export is what both packages, every import and the parse benchmarks work on.
        // The source connection closes at the end of this block.
        fix.catalogueXml = admin::exportCatalogueXml(conn);
    }
    fix.packagePlain =
        admin::makePackage(fix.catalogueXml, false, kDist.packageKey, kDist.packageIV);
    fix.packageEncrypted =
        admin::makePackage(fix.catalogueXml, true, kDist.packageKey, kDist.packageIV);
    fix.targetPlain = fix.dir.filePath(QStringLiteral("plain.db"));
    fix.targetEncrypted = fix.dir.filePath(QStringLiteral("encrypted.db"));
    // The plain target is made with an empty password and the encrypted one with the
    // distribution's.
    makeTarget(fix.targetPlain, {});
    makeTarget(fix.targetEncrypted, kDist.databasePassword);
    // Needs `fix.source` set. The row total below depends on it.
    loadBareRows();
    for (const BareTable& b : gBare)
        fix.catalogueRows += qint64(b.values.size()) / b.columns;
    // Both targets start full, as a catalogue in use does.
    for (const bool enc : {false, true}) {
        db::Conn conn;
        openTarget(conn, enc);
        NullHost host;
        QByteArray xml = fix.catalogueXml;
        import::importCatalogue(conn, xml, host);
    }
    // Only the plain package's size is printed.
    std::printf("catalogue document %.1f MB, %lld rows; package %.1f MB\n",
                fix.catalogueXml.size() / 1e6, fix.catalogueRows, fix.packagePlain.size() / 1e6);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The decode and import targets are 0.9 of the reference's speed. The parse target is 0.5 of a
    // bare expat pass.
    printRatio("decode, plain package:", "decode/plain", "decode-ref/plain", 0.9);
    printRatio("decode, encrypted package:", "decode/encrypted", "decode-ref/encrypted", 0.9);
    printRatio("parse, one pass:", "parse", "parse-ref", 0.5);
    printRatio("import, plain file:", "import/plain-file", "bare/plain-file", 0.9);
    printRatio("import, encrypted file:", "import/encrypted-file", "bare/encrypted-file", 0.9);
    reportMemory();
    return 0;
}
