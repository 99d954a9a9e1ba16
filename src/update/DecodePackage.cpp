#include "update/DecodePackage.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3 but need no legacy provider and are
// what the package cipher is: keep them, silence the warning here only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vexo::update {

namespace {

constexpr qsizetype kBlock = 32768;

[[noreturn]] void dataError(const char* what) {
    throw DataError(QStringLiteral("Data error: ") + QString::fromLatin1(what));
}

// Overwrites key material so that the compiler cannot drop the stores.
void wipe(void* p, size_t n) {
    volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0xFF;
}

// Owns the key schedule and chaining value for one pass over a body.
class CbcState {
public:
    CbcState(const QByteArray& key, const QByteArray& iv) {
        if (key.isEmpty() || key.size() > 56 || iv.size() != 8)
            dataError("bad key or IV");
        BF_set_key(&ks_, static_cast<int>(key.size()),
                   reinterpret_cast<const unsigned char*>(key.constData()));
        std::memcpy(cv_, iv.constData(), 8);
    }
    ~CbcState() {
        wipe(&ks_, sizeof ks_);
        wipe(cv_, sizeof cv_);
    }
    CbcState(const CbcState&) = delete;
    CbcState& operator=(const CbcState&) = delete;

    void run(QByteArray& body, int mode, const CancelCheck& cancelled = {}) {
        auto* p = reinterpret_cast<unsigned char*>(body.data());
        const qsizetype full = body.size() & ~qsizetype(7);
        // In slices, so that a cancel is seen within a few milliseconds; the chaining value
        // carries over from one slice to the next.
        constexpr qsizetype kSlice = 1 << 20;
        for (qsizetype done = 0; done < full; done += kSlice) {
            if (cancelled && cancelled())
                dataError("cancelled");
            BF_cbc_encrypt(p + done, p + done, static_cast<long>(std::min(kSlice, full - done)),
                           &ks_, cv_, mode);
        }
        // A tail of 1..7 bytes is XORed with E(CV), whichever way we go.
        const qsizetype tail = body.size() - full;
        if (tail > 0) {
            BF_ecb_encrypt(cv_, cv_, &ks_, BF_ENCRYPT);
            for (qsizetype i = 0; i < tail; ++i)
                p[full + i] ^= cv_[i];
        }
    }

private:
    BF_KEY ks_;
    unsigned char cv_[8];
};

quint32 le32(const unsigned char* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

struct Inflater {
    z_stream zs{};
    Inflater() {
        if (inflateInit2(&zs, -15) != Z_OK)
            dataError("inflate init");
    }
    ~Inflater() { inflateEnd(&zs); }
};

}  // namespace

void DecipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv,
                     const CancelCheck& cancelled) {
    CbcState(key, iv).run(body, BF_DECRYPT, cancelled);
}

void EncipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv) {
    CbcState(key, iv).run(body, BF_ENCRYPT);
}

void GunzipMember(const QByteArray& gz, QByteArray& out, const CancelCheck& cancelled) {
    const auto* p = reinterpret_cast<const unsigned char*>(gz.constData());
    const qsizetype n = gz.size();
    if (n < 10)
        dataError("truncated header");
    if (p[0] != 0x1F || p[1] != 0x8B)
        dataError("not a gzip file");
    if (p[2] != 8)
        dataError("unknown compression method");
    const unsigned char flg = p[3];
    if (flg & 0xE0)
        dataError("reserved flags set");
    qsizetype pos = 10;
    if (flg & 0x04) {  // FEXTRA
        if (n - pos < 2)
            dataError("truncated extra field");
        const qsizetype xlen = p[pos] | p[pos + 1] << 8;
        pos = std::min(n, pos + 2 + xlen);
    }
    for (const unsigned char bit : {0x08, 0x10}) {  // FNAME, FCOMMENT
        if (!(flg & bit))
            continue;
        const void* zero = std::memchr(p + pos, 0, size_t(n - pos));
        pos = zero ? static_cast<const unsigned char*>(zero) - p + 1 : n;
    }
    if (flg & 0x02)
        pos = std::min(n, pos + 2);  // FHCRC: present, not checked
    if (pos >= n)
        dataError("no compressed data");

    // The trailer of a lone member gives the size; a wrong guess only costs a reservation.
    const quint32 hint = le32(p + n - 4);
    if (hint <= quint64(n) * 1032 && hint <= (1u << 30))
        out.reserve(out.size() + hint);

    Inflater inf;
    z_stream& zs = inf.zs;
    quint32 crc = crc32(0L, Z_NULL, 0);
    quint64 produced = 0;
    bool end = false;
    while (!end) {
        if (pos >= n)
            dataError("truncated deflate data");
        if (cancelled && cancelled())
            dataError("cancelled");
        const qsizetype chunk = std::min(kBlock, n - pos);
        zs.next_in = const_cast<Bytef*>(p + pos);
        zs.avail_in = uInt(chunk);
        // Inflate this chunk straight into the output's spare room (at least 32 KiB): zlib
        // then copies only the last 32 KiB of each call into its window, not every byte.
        for (;;) {
            const qsizetype old = out.size();
            if (out.capacity() - old < kBlock)
                out.reserve(std::max(old + kBlock, old * 2));
            const qsizetype room = std::min<qsizetype>(out.capacity() - old, UINT_MAX);
            out.resize(old + room);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + old);
            zs.avail_out = uInt(room);
            const int rc = inflate(&zs, Z_NO_FLUSH);
            const qsizetype got = room - zs.avail_out;
            out.resize(old + got);
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.constData() + old), size_t(got));
            produced += quint64(got);
            if (rc == Z_STREAM_END) {
                end = true;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                dataError("corrupt deflate data");
            if (zs.avail_out != 0)
                break;  // the chunk is used up
        }
        // Whatever inflate did not take belongs after the deflate stream.
        pos += chunk - zs.avail_in;
    }
    if (n - pos < 8)
        dataError("truncated trailer");
    if (le32(p + pos) != crc)
        dataError("CRC mismatch");
    if (le32(p + pos + 4) != quint32(produced))
        dataError("length mismatch");
}

void DecodePackage(QByteArray& body, bool encrypted, QByteArray& out, const QByteArray& key,
                   const QByteArray& iv, const CancelCheck& cancelled) {
    if (encrypted)
        DecipherPackage(body, key, iv, cancelled);
    GunzipMember(body, out, cancelled);
}

}  // namespace vexo::update
