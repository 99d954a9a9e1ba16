#include "import/XmlRead.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "db/Conn.h"
#include "import/ImportHost.h"

namespace vexo::import {

namespace {

// Enough cache for the catalogue's indexes, so inserts do not re-read index pages.
constexpr long long kImportCacheKiB = 64 * 1024;

bool isText(pugi::xml_node n) {
    return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata;
}

Text textOf(const char* s) {
    return {s, static_cast<int>(std::strlen(s))};
}

}  // namespace

void valueError(const char* field, const QString& reason) {
    throw XmlError(QStringLiteral("Поле «%1»: %2").arg(QString::fromUtf8(field), reason));
}

Text elementText(pugi::xml_node row, const char* name) {
    return contentText(row.child(name), name);
}

Text contentText(pugi::xml_node e, const char* name) {
    if (!e)
        return {"", 0};
    const char* embedded = e.value();
    const pugi::xml_node child = e.first_child();
    if (*embedded) {
        if (child)
            valueError(name, QStringLiteral("ожидается один текстовый узел"));
        return textOf(embedded);
    }
    if (!child)
        return {"", 0};
    if (!isText(child) || child.next_sibling())
        valueError(name, QStringLiteral("ожидается один текстовый узел"));
    return textOf(child.value());
}

Text firstChildText(pugi::xml_node element, const char* name) {
    if (!element)
        valueError(name, QStringLiteral("элемент отсутствует"));
    const char* embedded = element.value();
    if (*embedded)
        return textOf(embedded);
    const pugi::xml_node child = element.first_child();
    if (!child)
        valueError(name, QStringLiteral("элемент пуст"));
    if (!isText(child))
        valueError(name, QStringLiteral("первый узел не является текстом"));
    return textOf(child.value());
}

bool parseInt32(const char* s, int& out) {
    const char* p = s;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!*p)
        return false;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    out = static_cast<int>(v);
    return true;
}

bool parseDecimal(const char* s, double& out) {
    const char* p = s;
    if (*p == '+' || *p == '-')
        ++p;
    const char* digits = p;
    int mantissa = 0;
    while (*p >= '0' && *p <= '9')
        ++p, ++mantissa;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, ++mantissa;
    }
    if (mantissa == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        if (!(*p >= '0' && *p <= '9'))
            return false;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    if (*p)
        return false;
    const char* start = *s == '-' ? s : digits;  // from_chars takes '-' but not '+'
    double v = 0;
    const auto r = std::from_chars(start, p, v);
    if (r.ec != std::errc() || r.ptr != p || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

int intAttribute(pugi::xml_node row, const char* name) {
    const pugi::xml_attribute a = row.attribute(name);
    if (!a)
        valueError(name, QStringLiteral("атрибут отсутствует"));
    int v;
    if (!parseInt32(a.value(), v))
        valueError(
            name,
            QStringLiteral("«%1» не является целым числом").arg(QString::fromUtf8(a.value())));
    return v;
}

int intText(pugi::xml_node row, const char* name) {
    const Text t = elementText(row, name);
    int v;
    if (!parseInt32(t.data, v))
        valueError(name,
                   QStringLiteral("«%1» не является целым числом").arg(QString::fromUtf8(t.data)));
    return v;
}

double decimalText(pugi::xml_node row, const char* name) {
    const Text t = elementText(row, name);
    double v;
    if (!parseDecimal(t.data, v))
        valueError(name, QStringLiteral("«%1» не является числом").arg(QString::fromUtf8(t.data)));
    return v;
}

bool pictureReference(pugi::xml_node row, const char* name, int& id) {
    const pugi::xml_node e = row.child(name);
    if (!e)
        return false;
    id = intAttribute(e, "image_id");
    return true;
}

bool decodeBase64(const char* s, int size, std::vector<unsigned char>& out, int& bytes) {
    if (size % 4 != 0)
        return false;
    int pad = 0;
    if (size > 0 && s[size - 1] == '=')
        ++pad;
    if (size > 1 && s[size - 2] == '=')
        ++pad;
    for (int i = 0; i < size - pad; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    if (size == 0) {
        bytes = 0;
        return true;
    }
    if (out.size() < size_t(size) / 4 * 3)
        out.resize(size_t(size) / 4 * 3);
    // Checked above, so the library's leniency (whitespace, missing padding) never applies.
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s), size);
    if (n < 0)
        return false;
    bytes = n - pad;
    return true;
}

int elementCount(pugi::xml_node parent) {
    int n = 0;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            ++n;
    return n;
}

int catalogueProgress(int base, int count, int total) {
    return base + static_cast<int>(std::ceil(count / (total * 0.02)));
}

int mediaProgress(int index, int count) {
    return static_cast<int>(std::ceil(index / (count * 0.02)));
}

CacheBoost::CacheBoost(db::Conn& conn) : conn_(conn) {
    sqlite3* db = conn.handle();
    if (!db)
        return;
    auto pragma = [db](const char* sql, long long& v) {
        sqlite3_stmt* st = nullptr;
        bool ok = sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
                  sqlite3_step(st) == SQLITE_ROW;
        if (ok)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return ok;
    };
    long long pageSize = 0;
    if (!pragma("PRAGMA cache_size", old_) || !pragma("PRAGMA page_size", pageSize))
        return;
    const long long kib = old_ < 0 ? -old_ : old_ * pageSize / 1024;
    if (kib >= kImportCacheKiB)
        return;
    conn.setCacheSizeKiB(int(kImportCacheKiB));
    changed_ = true;
}

CacheBoost::~CacheBoost() {
    if (!changed_ || !conn_.handle())
        return;
    const QByteArray sql = "PRAGMA cache_size = " + QByteArray::number(old_);
    sqlite3_exec(conn_.handle(), sql.constData(), nullptr, nullptr, nullptr);
}

void rollbackQuietly(db::Conn& conn) noexcept {
    try {
        conn.rollback();
    } catch (...) {
    }
}

}  // namespace vexo::import
