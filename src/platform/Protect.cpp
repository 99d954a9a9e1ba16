/*
 * Encrypts and decrypts data with AES-256-GCM under a per-user 32-byte key kept in a file in the
 * configuration folder. protectData loads the key, creating it when it is missing, and frames its
 * output as marker, nonce, ciphertext and tag. unprotectData checks that frame and loads the key
 * without creating it; any failure gives no value. One mutex serializes the folder override, the
 * key path lookup and key creation, and key bytes are wiped when the Key holder that owns them
 * goes out of scope.
 */
#include "platform/Protect.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <memory>
#include <mutex>

#include "core/Error.h"

namespace vexo::platform {

namespace {

// The marker is fed to GCM as additional authenticated data: it travels in clear but the tag
// covers it.
constexpr char kMarker[] = "VXP1";
constexpr int kMarkerLen = 4;
// Sizes in bytes: a 256-bit key, the 96-bit nonce GCM is built around, and a full 128-bit tag.
constexpr int kKeyLen = 32;
constexpr int kNonceLen = 12;
constexpr int kTagLen = 16;

std::mutex g_mutex;  // guards the override and key creation (UI and update threads)
// Empty means no override; read and written only under g_mutex.
QString g_dirOverride;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes the key bytes when they go out of scope.
struct Key {
    QByteArray bytes;
    ~Key() {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

QByteArray readKeyFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One byte more than a key is read, so a longer file counts as the wrong length instead of
    // lending its first 32 bytes.
    return f.read(kKeyLen + 1);
}

// The temporary file is created with mode 0600, so the key is never readable by others, not
// even for a moment; it gets its final name only when complete.
QByteArray createKeyFile(const QString& path, bool replaceExisting) {
    const auto fail = [&path](const QString& why) {
        return Error(QStringLiteral("Не удалось создать ключ защиты %1: %2")
                         .arg(QDir::toNativeSeparators(path), why));
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw fail(QStringLiteral("нет доступа к папке"));
    Key key;
    key.bytes.resize(kKeyLen);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.bytes.data()), kKeyLen) != 1)
        throw fail(QStringLiteral("нет случайных чисел"));
    // The temporary file sits beside the key path, so the rename below stays inside one folder.
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        throw fail(tmp.errorString());
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (tmp.write(key.bytes) != kKeyLen || !tmp.flush())
        throw fail(tmp.errorString());
    // A leftover file of the wrong length must go first, because the rename below fails when the
    // target exists.
    if (replaceExisting)
        QFile::remove(path);
    // rename() never replaces a file: when another process made the key meanwhile, use theirs.
    if (tmp.rename(path)) {
        // Without this the QTemporaryFile destructor would delete the file just renamed to the key
        // path.
        tmp.setAutoRemove(false);
        return key.bytes;
    }
    // The rename failed: a right-length key that another process wrote meanwhile is taken;
    // anything else is an error.
    const QByteArray theirs = readKeyFile(path);
    if (theirs.size() == kKeyLen)
        return theirs;
    throw fail(tmp.errorString());
}

QString configDirLocked() {
    // Lookup order: the override, then VEXO_CONFIG_DIR, then the generic configuration location.
    if (!g_dirOverride.isEmpty())
        return g_dirOverride;
    const QString env = qEnvironmentVariable("VEXO_CONFIG_DIR");
    if (!env.isEmpty())
        return env;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("VexoCatalog"));
}

QString keyPathLocked() {
    return QDir(configDirLocked()).filePath(QStringLiteral("protect.key"));
}

QByteArray loadKey(bool create) {
    // The lock spans the read and the creation, so threads of this process make at most one key;
    // between processes the rename in createKeyFile decides.
    std::lock_guard lock(g_mutex);
    const QString path = keyPathLocked();
    const QByteArray bytes = readKeyFile(path);
    if (bytes.size() == kKeyLen)
        return bytes;
    // unprotectData passes false: with no key, nothing can have been protected for this user.
    if (!create)
        return {};
    // A key file of the wrong length cannot have protected anything: replace it.
    return createKeyFile(path, QFileInfo::exists(path));
}

const unsigned char* u(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

}  // namespace

QString protectConfigDir() {
    std::lock_guard lock(g_mutex);
    return configDirLocked();
}

void setProtectConfigDir(const QString& dir) {
    std::lock_guard lock(g_mutex);
    g_dirOverride = dir;
}

QString protectKeyPath() {
    std::lock_guard lock(g_mutex);
    return keyPathLocked();
}

QByteArray protectData(const QByteArray& plain) {
    Key key{loadKey(true)};
    // GCM must never see one nonce twice under one key, so each call draws a fresh random one.
    QByteArray nonce(kNonceLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), kNonceLen) != 1)
        throw Error(QStringLiteral("Не удалось защитить данные: нет случайных чисел"));
    // GCM output is as long as its input, so total ends equal to plain.size(); a 10-byte input
    // gives 4 + 12 + 10 + 16 = 42 framed bytes.
    QByteArray cipher(plain.size() + kTagLen, '\0');
    QByteArray tag(kTagLen, '\0');
    auto* out = reinterpret_cast<unsigned char*>(cipher.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key.bytes),
                                        u(nonce)) == 1;
    // A null output buffer makes this update authenticate the marker without encrypting it.
    ok = ok && EVP_EncryptUpdate(ctx.get(), nullptr, &len,
                                 reinterpret_cast<const unsigned char*>(kMarker), kMarkerLen) == 1;
    ok = ok && EVP_EncryptUpdate(ctx.get(), out, &len, u(plain), int(plain.size())) == 1;
    total = len;
    ok = ok && EVP_EncryptFinal_ex(ctx.get(), out + total, &len) == 1;
    total += len;
    // The tag exists only after the final step, so it is fetched last.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagLen, tag.data()) == 1;
    if (!ok)
        throw Error(QStringLiteral("Не удалось защитить данные"));
    cipher.truncate(total);
    return QByteArray(kMarker) + nonce + cipher + tag;
}

bool isProtectedForm(const QByteArray& data) {
    // The smallest frame, 32 bytes, holds an empty ciphertext.
    return data.size() >= kMarkerLen + kNonceLen + kTagLen && data.startsWith(kMarker);
}

std::optional<QByteArray> unprotectData(const QByteArray& data) {
    if (!isProtectedForm(data))
        return std::nullopt;
    Key key{loadKey(false)};
    if (key.bytes.isEmpty())
        return std::nullopt;
    const QByteArray nonce = data.mid(kMarkerLen, kNonceLen);
    // The ciphertext lies between the nonce and the tag; for the 42-byte example that is mid(16,
    // 10).
    const QByteArray cipher =
        data.mid(kMarkerLen + kNonceLen, data.size() - kMarkerLen - kNonceLen - kTagLen);
    QByteArray tag = data.right(kTagLen);
    QByteArray plain(cipher.size() + kTagLen, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int len = 0;
    int total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u(key.bytes),
                                        u(nonce)) == 1;
    // The marker bytes are taken from the data itself; isProtectedForm has made sure they equal
    // kMarker.
    ok = ok && EVP_DecryptUpdate(ctx.get(), nullptr, &len, u(data), kMarkerLen) == 1;
    ok = ok && EVP_DecryptUpdate(ctx.get(), out, &len, u(cipher), int(cipher.size())) == 1;
    total = len;
    // The expected tag must be set before the final step, which is where GCM compares it.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagLen, tag.data()) == 1;
    // The tag is checked here: another user's key or altered bytes fail.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), out + total, &len) == 1;
    total += len;
    if (!ok) {
        // Bytes decrypted before the tag check failed are wiped, not left in freed memory.
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    plain.truncate(total);
    return plain;
}

}  // namespace vexo::platform
