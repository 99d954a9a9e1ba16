#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vexo::demogen {

enum class Size { Small, Full };

inline constexpr std::uint64_t kDefaultSeed = 20240315;

struct Options {
    QString output;  // the catalogue file to write
    Size size = Size::Small;
    std::uint64_t seed = kDefaultSeed;
    QByteArray password;         // non-empty: the file is written encrypted with it
    bool force = false;          // replace an existing output file
    bool latestChecked = false;  // mark the newest catalogue update as already seen
    QString assetsDir;           // non-empty: also write the pictures that descriptions refer to
    int threads = 0;             // picture rendering threads; 0 = one per core
};

struct Summary {
    qint64 confs = 0;
    qint64 confDetails = 0;
    qint64 products = 0;
    qint64 groups = 0;
    qint64 applications = 0;
    qint64 crossBrands = 0;
    qint64 crossCodes = 0;
    qint64 images = 0;
    qint64 distinctPictures = 0;
    qint64 updates = 0;
    qint64 snapshot = 0;
    qint64 assets = 0;
    qint64 fileBytes = 0;
    double seconds = 0;
};

// Writes a complete demo catalogue. The same options give the same table contents.
// Throws vexo::Error (or db::SqlError) on failure; the output is then left untouched.
Summary generate(const Options& options);

QString summaryText(const Summary& s);

}  // namespace vexo::demogen
