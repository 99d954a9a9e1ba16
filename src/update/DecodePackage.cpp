#include "update/DecodePackage.h"

// The low-level Blowfish calls are deprecated in OpenSSL 3 but need no legacy provider and are
// what the package cipher is: keep them, silence the warning here only.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>
#include <zlib.h>

#include <QBuffer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace vexo::update {

namespace {

constexpr qsizetype kBlock = 64 * 1024;
// A gzip header with a name or comment longer than this is not a package's.
constexpr qsizetype kMaxHeaderBytes = 1 << 20;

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
        if (body.size() > full)
            tail(p + full, body.size() - full);
    }

    // Whole blocks only, in place.
    void cbc(unsigned char* p, qsizetype n, int mode) {
        BF_cbc_encrypt(p, p, static_cast<long>(n), &ks_, cv_, mode);
    }
    // The last 1..7 bytes of a body, whichever way we go.
    void tail(unsigned char* p, qsizetype n) {
        BF_ecb_encrypt(cv_, cv_, &ks_, BF_ENCRYPT);
        for (qsizetype i = 0; i < n; ++i)
            p[i] ^= cv_[i];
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

// ---------------------------------------------------------------------------------------------

struct PackageDecoder::Impl {
    QIODevice& input;
    const qint64 inputSize;
    const bool encrypted;
    const CancelCheck cancelled;
    const quint64 maxDocument;
    std::optional<CbcState> cbc;

    std::atomic<qint64> consumed{0};  // package bytes read from the input
    qint64 deciphered = 0;            // package bytes handed to the gzip layer

    // Package bytes read but not yet handed on: an incomplete cipher block.
    unsigned char held[8];
    int heldCount = 0;

    // The gzip layer's input: deciphered bytes from `begin` to `end`.
    std::vector<unsigned char> gz = std::vector<unsigned char>(kBlock);
    qsizetype begin = 0, end = 0;
    bool inputEnded = false;

    bool headerRead = false;
    bool finished = false;
    std::optional<Inflater> inflater;
    quint32 crc = crc32(0L, Z_NULL, 0);
    quint64 produced = 0;

    Impl(QIODevice& in, qint64 size, bool enc, const QByteArray& key, const QByteArray& iv,
         CancelCheck c, qint64 max)
        : input(in),
          inputSize(size),
          encrypted(enc),
          cancelled(std::move(c)),
          maxDocument(quint64(std::max<qint64>(0, max))) {
        if (encrypted)
            cbc.emplace(key, iv);
    }

    // Up to `room` more package bytes, deciphered, at `to`; 0 at the end of the package.
    qsizetype readPlain(unsigned char* to, qsizetype room) {
        qsizetype got = heldCount;
        std::memcpy(to, held, size_t(heldCount));
        heldCount = 0;
        const qint64 want = std::min<qint64>(room - got, inputSize - consumed.load());
        if (want > 0) {
            const qint64 n = input.read(reinterpret_cast<char*>(to) + got, want);
            if (n <= 0)
                dataError("the package cannot be read to its end");
            got += qsizetype(n);
            consumed += n;
        }
        if (!encrypted || got == 0) {
            deciphered += got;
            return got;
        }
        // Whole blocks are CBC; the last 1..7 bytes of the package are the tail variant, known
        // as such only once everything before them has been read.
        const qint64 fullEnd = inputSize & ~qint64(7);
        const qint64 at = deciphered;
        qsizetype blocks = qsizetype(std::min<qint64>(at + got, fullEnd) - at) & ~qsizetype(7);
        if (blocks > 0)
            cbc->cbc(to, blocks, BF_DECRYPT);
        qsizetype done = blocks;
        if (at + got == inputSize && at + blocks == fullEnd && got > blocks) {
            cbc->tail(to + blocks, got - blocks);
            done = got;
        }
        heldCount = int(got - done);
        std::memcpy(held, to + done, size_t(heldCount));
        deciphered += done;
        return done;
    }

    // More gzip input after what is left; false at the end of the package.
    bool fill() {
        if (begin > 0) {
            std::memmove(gz.data(), gz.data() + begin, size_t(end - begin));
            end -= begin;
            begin = 0;
        }
        if (end == qsizetype(gz.size()))
            gz.resize(gz.size() * 2);
        for (;;) {
            const qsizetype n = readPlain(gz.data() + end, qsizetype(gz.size()) - end);
            end += n;
            if (n > 0)
                return true;
            if (consumed.load() >= inputSize && heldCount == 0) {
                inputEnded = true;
                return false;
            }
        }
    }

    // At least `n` bytes of gzip input from `begin`; false when the package ends first.
    bool need(qsizetype n) {
        while (end - begin < n) {
            if (n > kMaxHeaderBytes)
                dataError("header too long");
            if (!fill())
                return false;
        }
        return true;
    }

    const unsigned char* at(qsizetype i) const { return gz.data() + begin + i; }

    // A zero-terminated field of the header from `begin`, skipped with its zero.
    void skipZeroTerminated() {
        for (qsizetype i = 0;; ++i) {
            if (!need(i + 1))
                dataError("no compressed data");
            if (*at(i) == 0) {
                begin += i + 1;
                return;
            }
        }
    }

    void readHeader() {
        if (!need(10))
            dataError("truncated header");
        if (at(0)[0] != 0x1F || at(0)[1] != 0x8B)
            dataError("not a gzip file");
        if (at(0)[2] != 8)
            dataError("unknown compression method");
        const unsigned char flg = at(0)[3];
        if (flg & 0xE0)
            dataError("reserved flags set");
        begin += 10;
        if (flg & 0x04) {  // FEXTRA
            if (!need(2))
                dataError("truncated extra field");
            const qsizetype xlen = at(0)[0] | at(0)[1] << 8;
            begin += 2;
            if (!need(xlen))
                dataError("no compressed data");
            begin += xlen;
        }
        if (flg & 0x08)  // FNAME
            skipZeroTerminated();
        if (flg & 0x10)  // FCOMMENT
            skipZeroTerminated();
        if (flg & 0x02) {  // FHCRC: present, not checked
            if (!need(2))
                dataError("no compressed data");
            begin += 2;
        }
        if (!need(1))
            dataError("no compressed data");
        inflater.emplace();
        headerRead = true;
    }

    void checkTrailer() {
        if (!need(8))
            dataError("truncated trailer");
        if (le32(at(0)) != crc)
            dataError("CRC mismatch");
        if (le32(at(4)) != quint32(produced))
            dataError("length mismatch");
        begin += 8;
        finished = true;
    }

    qint64 read(char* to, qint64 max) {
        if (finished || max <= 0)
            return 0;
        if (cancelled && cancelled())
            dataError("cancelled");
        if (!headerRead)
            readHeader();
        z_stream& zs = inflater->zs;
        // One byte beyond the limit is room enough to see that it was passed.
        const quint64 room =
            std::min<quint64>({quint64(max), maxDocument - produced + 1, UINT_MAX});
        zs.next_out = reinterpret_cast<Bytef*>(to);
        zs.avail_out = uInt(room);
        bool ended = false;
        while (zs.avail_out == room) {
            if (begin == end && !fill())
                dataError("truncated deflate data");
            zs.next_in = gz.data() + begin;
            zs.avail_in = uInt(end - begin);
            const int rc = inflate(&zs, Z_NO_FLUSH);
            begin = end - zs.avail_in;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                dataError("corrupt deflate data");
            if (cancelled && cancelled())
                dataError("cancelled");
        }
        const qint64 got = qint64(room - zs.avail_out);
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(to), size_t(got));
        produced += quint64(got);
        if (produced > maxDocument)
            dataError("document larger than the limit");
        // Only a member that matches its trailer ends: its last bytes are handed out once it does.
        if (ended)
            checkTrailer();
        return got;
    }
};

PackageDecoder::PackageDecoder(QIODevice& input, qint64 size, bool encrypted, const QByteArray& key,
                               const QByteArray& iv, CancelCheck cancelled, qint64 maxDocument)
    : d_(std::make_unique<Impl>(input, size, encrypted, key, iv, std::move(cancelled),
                                maxDocument)) {}

PackageDecoder::~PackageDecoder() = default;

qint64 PackageDecoder::read(char* to, qint64 max) {
    return d_->read(to, max);
}

qint64 PackageDecoder::consumed() const {
    return d_->consumed.load();
}

qint64 PackageDecoder::size() const {
    return d_->inputSize;
}

namespace {

// Decodes the member of `gz` into `out` for as long as it stays within `keep` bytes; past that,
// only counts through a scratch block (nothing of a bomb is kept). Returns the document's size,
// which is all in `out` when it is no more than `keep`.
quint64 inflateInto(const QByteArray& gz, QByteArray& out, quint64 keep,
                    const CancelCheck& cancelled, qint64 maxDocument) {
    QBuffer input;
    input.setData(gz);
    input.open(QIODevice::ReadOnly);
    PackageDecoder decoder(input, gz.size(), false, {}, {}, cancelled, maxDocument);
    const qsizetype base = out.size();
    out.reserve(base + qsizetype(keep) + 1);
    quint64 produced = 0;
    QByteArray scratch;
    for (;;) {
        qint64 n = 0;
        if (produced <= keep) {
            // One byte beyond `keep` is room enough to see that it was passed.
            const qsizetype room = qsizetype(std::min<quint64>(keep - produced + 1, kBlock));
            const qsizetype at = base + qsizetype(produced);
            out.resize(at + room);
            try {
                n = decoder.read(out.data() + at, room);
            } catch (...) {
                out.resize(at);
                throw;
            }
            out.resize(at + qsizetype(n));
            produced += quint64(n);
            if (produced > keep) {
                out.resize(base);
                out.squeeze();
                scratch.resize(kBlock);
            }
        } else {
            n = decoder.read(scratch.data(), scratch.size());
            produced += quint64(n);
        }
        if (n == 0)
            return produced;
    }
}

}  // namespace

void gunzipMember(const QByteArray& gz, QByteArray& out, const CancelCheck& cancelled,
                  qint64 maxDocument) {
    // The trailer at the end of the body usually declares the document's size: that much is kept
    // at once. A member that makes more (it lies, or more data follows it) is counted to its real
    // end first, and decoded again only when it matches its own trailer.
    const quint64 cap = quint64(std::max<qint64>(0, maxDocument));
    quint64 declared = 0;
    if (gz.size() >= 4)
        declared = le32(reinterpret_cast<const unsigned char*>(gz.constData()) + gz.size() - 4);
    const quint64 keep = std::min({declared, cap, quint64(gz.size()) * 1032});
    const qsizetype base = out.size();
    const quint64 size = inflateInto(gz, out, keep, cancelled, maxDocument);
    if (size > keep) {
        out.resize(base);
        inflateInto(gz, out, size, cancelled, maxDocument);
    }
}

void decodePackage(QByteArray& body, bool encrypted, QByteArray& out, const QByteArray& key,
                   const QByteArray& iv, const CancelCheck& cancelled, qint64 maxDocument) {
    if (encrypted)
        decipherPackage(body, key, iv, cancelled);
    gunzipMember(body, out, cancelled, maxDocument);
}

}  // namespace vexo::update
