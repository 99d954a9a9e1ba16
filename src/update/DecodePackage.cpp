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

void decipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv,
                     const CancelCheck& cancelled) {
    CbcState(key, iv).run(body, BF_DECRYPT, cancelled);
}

void encipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv) {
    CbcState(key, iv).run(body, BF_ENCRYPT);
}

namespace {

struct Inflated {
    bool ended = false;  // the deflate stream ended within the limit
    qsizetype pos = 0;   // input right after the deflate stream
    quint32 crc = 0;
    quint64 produced = 0;
};

// Inflates the raw deflate data from p[pos..n), appending to `out` or, without it, only counting
// through a scratch block. Stops as soon as more than `limit` bytes came out (ended false), so
// that neither memory nor a bomb's output grows past the limit.
Inflated inflateMember(const unsigned char* p, qsizetype n, qsizetype pos, QByteArray* out,
                       quint64 limit, const CancelCheck& cancelled) {
    Inflater inf;
    z_stream& zs = inf.zs;
    Inflated r;
    r.crc = crc32(0L, Z_NULL, 0);
    QByteArray scratch;
    if (!out)
        scratch.resize(kBlock);
    // One byte beyond the limit is room enough to see that it was passed.
    const qsizetype end = out ? out->size() + qsizetype(limit) + 1 : 0;
    while (!r.ended) {
        if (pos >= n)
            dataError("truncated deflate data");
        if (cancelled && cancelled())
            dataError("cancelled");
        const qsizetype chunk = std::min(kBlock, n - pos);
        zs.next_in = const_cast<Bytef*>(p + pos);
        zs.avail_in = uInt(chunk);
        for (;;) {
            qsizetype room;
            qsizetype old = 0;
            Bytef* dest;
            if (out) {
                // Straight into the output's spare room (at least 32 KiB): zlib then copies only
                // the last 32 KiB of each call into its window, not every byte.
                old = out->size();
                if (out->capacity() - old < kBlock)
                    out->reserve(std::min(std::max(old + kBlock, old * 2), end));
                room = std::min<qsizetype>({out->capacity() - old, end - old, UINT_MAX});
                out->resize(old + room);
                dest = reinterpret_cast<Bytef*>(out->data() + old);
            } else {
                room = qsizetype(std::min<quint64>(quint64(kBlock), limit + 1 - r.produced));
                dest = reinterpret_cast<Bytef*>(scratch.data());
            }
            zs.next_out = dest;
            zs.avail_out = uInt(room);
            const int rc = inflate(&zs, Z_NO_FLUSH);
            const qsizetype got = room - zs.avail_out;
            r.crc = crc32_z(r.crc, dest, size_t(got));
            r.produced += quint64(got);
            if (out)
                out->resize(old + got);
            if (r.produced > limit)
                return r;
            if (rc == Z_STREAM_END) {
                r.ended = true;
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
    r.pos = pos;
    return r;
}

void checkTrailer(const unsigned char* p, qsizetype n, const Inflated& r) {
    if (n - r.pos < 8)
        dataError("truncated trailer");
    if (le32(p + r.pos) != r.crc)
        dataError("CRC mismatch");
    if (le32(p + r.pos + 4) != quint32(r.produced))
        dataError("length mismatch");
}

}  // namespace

void gunzipMember(const QByteArray& gz, QByteArray& out, const CancelCheck& cancelled,
                  qint64 maxDocument) {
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

    // The trailer at the end of the body declares the document's size and bounds the output.
    const quint64 cap = quint64(std::max<qint64>(0, maxDocument));
    const quint64 declared = le32(p + n - 4);
    const quint64 limit = std::min(declared, cap);
    const qsizetype base = out.size();
    if (declared <= quint64(n) * 1032)  // deflate expands at most 1032 times
        out.reserve(base + qsizetype(limit));
    Inflated r = inflateMember(p, n, pos, &out, limit, cancelled);
    if (!r.ended) {
        out.resize(base);
        if (limit >= cap)
            dataError("document larger than the limit");
        // More came out than the end of the body declares: either more data follows this
        // member, or the member lies about its size. Find its real end without keeping
        // anything; only a member that matches its own trailer is inflated again.
        const Inflated counted = inflateMember(p, n, pos, nullptr, cap, cancelled);
        if (!counted.ended)
            dataError("document larger than the limit");
        checkTrailer(p, n, counted);
        out.reserve(base + qsizetype(counted.produced));
        r = inflateMember(p, n, pos, &out, counted.produced, cancelled);
    }
    checkTrailer(p, n, r);
}

void decodePackage(QByteArray& body, bool encrypted, QByteArray& out, const QByteArray& key,
                   const QByteArray& iv, const CancelCheck& cancelled, qint64 maxDocument) {
    if (encrypted)
        decipherPackage(body, key, iv, cancelled);
    gunzipMember(body, out, cancelled, maxDocument);
}

}  // namespace vexo::update
