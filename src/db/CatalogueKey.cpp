/*
 * Derives an encrypted catalogue's raw key the way the extension would. The first 16 bytes of the
 * file are taken as salt, and an in-memory SQLite connection reports the extension's default
 * iteration count and algorithm. OpenSSL's PBKDF2 then turns password and salt into 32 bytes,
 * written as x'…' hex. A key keeps its salt so it can be checked against the file later.
 */
#include "db/CatalogueKey.h"

#include "db/CatalogueDatabase.h"

#include <openssl/evp.h>
#include <sqlite3.h>

#include <QFile>

namespace vexo::db {

namespace {

constexpr int kSaltSize = 16;
constexpr int kKeySize = 32;

QByteArray fileSalt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(kSaltSize);
    // A file shorter than the salt gives an empty salt, which derive() takes as no key.
    return salt.size() == kSaltSize ? salt : QByteArray();
}

QByteArray pragmaValue(sqlite3* db, const char* sql) {
    QByteArray value;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return value;
}

// The extension's defaults for new keys, as it reports them; versions before 4 have no
// algorithm setting and use SHA-1.
struct Derivation {
    const EVP_MD* digest = nullptr;
    int iterations = 0;
};

Derivation extensionDerivation() {
    sqlite3* db = nullptr;
    Derivation d;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        d.iterations = pragmaValue(db, "PRAGMA cipher_default_kdf_iter").toInt();
        const QByteArray algorithm = pragmaValue(db, "PRAGMA cipher_default_kdf_algorithm");
        // Any other algorithm name leaves the digest null, and derive() then returns a null key.
        if (algorithm.isEmpty() || algorithm == "PBKDF2_HMAC_SHA1")
            d.digest = EVP_sha1();
        else if (algorithm == "PBKDF2_HMAC_SHA256")
            d.digest = EVP_sha256();
        else if (algorithm == "PBKDF2_HMAC_SHA512")
            d.digest = EVP_sha512();
    }
    sqlite3_close(db);
    return d;
}

}  // namespace

CatalogueKey CatalogueKey::derive(const QString& path, const QByteArray& password) {
    CatalogueKey key;
    const QByteArray salt = fileSalt(path);
    // A plain database begins with its header, not a salt, so it gets no key.
    if (salt.isEmpty() || isPlainDatabaseFile(path))
        return key;
    const Derivation d = extensionDerivation();
    if (!d.digest || d.iterations <= 0)
        return key;
    unsigned char out[kKeySize];
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), kSaltSize,
                          d.iterations, d.digest, kKeySize, out) != 1)
        return key;
    key.salt_ = salt;
    // The 32 bytes become 64 hex digits, 67 characters with the x'' around them.
    key.raw_ = "x'" + QByteArray(reinterpret_cast<const char*>(out), kKeySize).toHex() + '\'';
    OPENSSL_cleanse(out, sizeof out);
    return key;
}

bool CatalogueKey::fits(const QString& path) const {
    return !isNull() && fileSalt(path) == salt_;
}

}  // namespace vexo::db
