#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QRandomGenerator>

#include "update/DecodePackage.h"
#include "update/InstallerSignature.h"

using namespace vexo::update;

namespace {

const QByteArray kKey = QByteArrayLiteral("mrt917qwepxb6081");
const QByteArray kIv = QByteArrayLiteral("71kq608w");

QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

struct GzipHeader {
    const char* name = nullptr;
    const char* comment = nullptr;
    bool hcrc = false;
    bool extra = false;
};

// A real gzip member from zlib, with the optional header fields zlib can write.
QByteArray gzip(const QByteArray& data, const GzipHeader& h = {}) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    gz_header head{};
    QByteArray extra("ab\x02\x00xy", 6);
    head.name = reinterpret_cast<Bytef*>(const_cast<char*>(h.name));
    head.comment = reinterpret_cast<Bytef*>(const_cast<char*>(h.comment));
    head.hcrc = h.hcrc;
    if (h.extra) {
        head.extra = reinterpret_cast<Bytef*>(extra.data());
        head.extra_len = uInt(extra.size());
    }
    EXPECT_EQ(deflateSetHeader(&zs, &head), Z_OK);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 256, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - zs.avail_out);
    deflateEnd(&zs);
    return out;
}

QByteArray decode(QByteArray body, bool encrypted = false) {
    QByteArray out;
    decodePackage(body, encrypted, out, kKey, kIv);
    return out;
}

QByteArray sampleXml(int bytes) {
    QByteArray s = "<?xml version=\"1.0\"?><root>";
    QRandomGenerator rng(42);
    while (s.size() < bytes)
        s += "<row id=\"" + QByteArray::number(rng.bounded(100000)) + "\"/>";
    return s;
}

// Eric Young's Blowfish ECB vectors, through our CBC with a zero IV (one block: P = D(C)).
struct Vector {
    const char *key, *plain, *cipher;
};
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
};

TEST(DecodePackageTest, BlowfishMatchesPublishedVectors) {
    const QByteArray zeroIv(8, '\0');
    for (const Vector& v : kVectors) {
        QByteArray block = hex(v.cipher);
        decipherPackage(block, hex(v.key), zeroIv);
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.plain)) << v.key;
        encipherPackage(block, hex(v.key), zeroIv);
        EXPECT_EQ(block.toHex().toUpper(), QByteArray(v.cipher)) << v.key;
    }
}

TEST(DecodePackageTest, WholeBlocksAreStandardCbc) {
    // Eric Young's CBC vector: 128-bit key, IV FEDCBA9876543210, zero-padded text.
    QByteArray body = hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    decipherPackage(body, hex("0123456789ABCDEFF0E1D2C3B4A59687"), hex("FEDCBA9876543210"));
    EXPECT_EQ(body, QByteArray("7654321 Now is the time for \0\0\0\0", 32));
}

TEST(DecodePackageTest, ShortTailIsXoredWithEncipheredChainValue) {
    // Shorter than a block: C = P xor E(IV); E(0) under the zero key is 4EF997456198DD78.
    QByteArray body = hex("010203");
    encipherPackage(body, QByteArray(8, '\0'), QByteArray(8, '\0'));
    EXPECT_EQ(body, hex("4FFB94"));
    decipherPackage(body, QByteArray(8, '\0'), QByteArray(8, '\0'));
    EXPECT_EQ(body, hex("010203"));
}

TEST(DecodePackageTest, CipherRoundTripsEveryLengthInPlace) {
    for (const int n : {1, 5, 7, 8, 9, 15, 16, 17, 23, 1000, 1003}) {
        QByteArray plain(n, '\0');
        for (int i = 0; i < n; ++i)
            plain[i] = char(i * 7 + 3);
        QByteArray body = plain;
        encipherPackage(body, kKey, kIv);
        EXPECT_EQ(body.size(), n);
        EXPECT_NE(body, plain) << n;
        // The whole blocks agree with plain CBC: the first block does not depend on the tail.
        if (n > 8) {
            QByteArray head = plain.left(8);
            encipherPackage(head, kKey, kIv);
            EXPECT_EQ(body.left(8), head) << n;
        }
        decipherPackage(body, kKey, kIv);
        EXPECT_EQ(body, plain) << n;
    }
}

TEST(DecodePackageTest, EncipheredPackagesOfAnyLengthDecode) {
    const QByteArray xml = sampleXml(100000);
    QByteArray gz = gzip(xml);
    for (int pad = 0; pad < 8; ++pad) {
        // Bytes after the member change the length modulo 8 without changing the document.
        QByteArray body = gz + QByteArray(pad, 'z');
        encipherPackage(body, kKey, kIv);
        EXPECT_EQ(decode(body, true), xml) << pad;
    }
}

TEST(DecodePackageTest, EncryptedFlagMustMatchThePackage) {
    const QByteArray xml = sampleXml(2000);
    QByteArray enciphered = gzip(xml);
    encipherPackage(enciphered, kKey, kIv);
    // "Encrypted" in another letter case reaches us as false.
    EXPECT_THROW(decode(enciphered, false), DataError);
    EXPECT_THROW(decode(gzip(xml), true), DataError);
    QByteArray body = enciphered, out;
    EXPECT_THROW(decodePackage(body, true, out, QByteArrayLiteral("mrt917qwepxb6082"), kIv),
                 DataError);
}

TEST(DecodePackageTest, HeaderFieldsAreSkipped) {
    const QByteArray xml = sampleXml(70000);  // more than two 32 KiB blocks
    const GzipHeader headers[] = {
        {},
        {"vexodb.xml", "made by the publisher", false, false},
        {"vexodb.xml", nullptr, true, true},
        {nullptr, "comment only", true, false},
    };
    for (const GzipHeader& h : headers)
        EXPECT_EQ(decode(gzip(xml, h)), xml);
}

TEST(DecodePackageTest, HeaderCrcIsNotChecked) {
    QByteArray gz = gzip("<a/>", {"n", nullptr, true, false});
    // FHCRC sits right before the deflate data: 10 + "n\0".
    gz[12] = char(gz[12] ^ 0x55);
    gz[13] = char(gz[13] ^ 0xAA);
    EXPECT_EQ(decode(gz), QByteArray("<a/>"));
}

TEST(DecodePackageTest, OnlyTheFirstMemberIsDecodedAndOutputIsAppended) {
    QByteArray body = gzip("<first/>") + gzip("<second/>") + "trailing junk";
    QByteArray out = "kept:";
    decodePackage(body, false, out, kKey, kIv);
    EXPECT_EQ(out, QByteArray("kept:<first/>"));
}

TEST(DecodePackageTest, MalformedBodiesFailWithDataError) {
    const QByteArray good = gzip(sampleXml(5000), {"name", "comment", false, false});
    auto with = [&good](int index, char value) {
        QByteArray b = good;
        b[index] = value;
        return b;
    };
    auto flipped = [&good](int fromEnd) {
        QByteArray b = good;
        b[b.size() - fromEnd] = char(b[b.size() - fromEnd] ^ 0x01);
        return b;
    };
    const struct {
        const char* what;
        QByteArray body;
    } cases[] = {
        {"empty", {}},
        {"nine bytes", good.left(9)},
        {"header only", gzip("x").left(10)},
        {"wrong ID1", with(0, 0x1E)},
        {"wrong ID2", with(1, 0x00)},
        {"method not deflate", with(2, 7)},
        {"reserved flag bit 5", with(3, char(good[3] | 0x20))},
        {"reserved flag bit 6", with(3, char(good[3] | 0x40))},
        {"reserved flag bit 7", with(3, char(good[3] | 0x80))},
        {"FEXTRA without length", QByteArray("\x1f\x8b\x08\x04\0\0\0\0\0\x03\x05", 11)},
        {"name runs to the end", QByteArray("\x1f\x8b\x08\x08\0\0\0\0\0\x03name", 14)},
        {"last byte cut", good.chopped(1)},
        {"trailer cut", good.chopped(8)},
        {"half cut", good.left(good.size() / 2)},
        {"CRC differs", flipped(8)},
        {"ISIZE differs", flipped(4)},
        {"corrupt deflate", with(40, char(0xFF))},
    };
    for (const auto& c : cases)
        EXPECT_THROW(decode(c.body), DataError) << c.what;
}

// RFC 8032, test 1 (empty message).
TEST(InstallerSignatureTest, VerifiesThePublishedVectorAndRejectsChanges) {
    const QString pub =
        QStringLiteral("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QString sig = QStringLiteral(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
        "1cf9b46bd25bf5f0595bbe24655141438e7a100b");
    EXPECT_TRUE(verifyInstallerSignature({}, sig, pub));
    EXPECT_TRUE(verifyInstallerSignature({}, sig.toUpper(), pub));
    EXPECT_FALSE(verifyInstallerSignature("x", sig, pub));
    QString badSig = sig;
    badSig[0] = u'f';
    EXPECT_FALSE(verifyInstallerSignature({}, badSig, pub));
    EXPECT_FALSE(verifyInstallerSignature({}, sig.left(126), pub));
    EXPECT_FALSE(verifyInstallerSignature({}, sig.left(127) + u'g', pub));
    EXPECT_FALSE(verifyInstallerSignature({}, sig, pub.left(62)));
    EXPECT_FALSE(verifyInstallerSignature({}, {}, {}));
}

TEST(InstallerSignatureTest, GeneratedKeysSignAndVerify) {
    const InstallerKeyPair pair = generateInstallerKeyPair();
    EXPECT_TRUE(pair.privatePem.startsWith("-----BEGIN PRIVATE KEY-----"));
    EXPECT_EQ(pair.publicHex.size(), 64);
    EXPECT_EQ(installerPublicKeyOf(pair.privatePem), pair.publicHex);
    const QByteArray installer(100000, 'M');
    const QString sig = signInstaller(installer, pair.privatePem);
    EXPECT_TRUE(verifyInstallerSignature(installer, sig, pair.publicHex));
    QByteArray changed = installer;
    changed[5000] = 'N';
    EXPECT_FALSE(verifyInstallerSignature(changed, sig, pair.publicHex));
    EXPECT_FALSE(verifyInstallerSignature(installer, sig, generateInstallerKeyPair().publicHex));
    EXPECT_THROW(signInstaller(installer, "not a key"), vexo::Error);
}

}  // namespace

namespace {

TEST(DecodePackageTest, ACancelledDecodingStopsBetweenBlocks) {
    const QByteArray xml = sampleXml(3 << 20);
    QByteArray body = gzip(xml);
    vexo::update::encipherPackage(body, kKey, kIv);
    int asked = 0;
    QByteArray out;
    // The first question is answered "go on", the second "stop": the rest is never done.
    EXPECT_THROW(
        vexo::update::decodePackage(body, true, out, kKey, kIv, [&] { return ++asked > 1; }),
        DataError);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(out.isEmpty());
    QByteArray plain = gzip(xml);
    asked = 0;
    EXPECT_THROW(
        vexo::update::decodePackage(plain, false, out, kKey, kIv, [&] { return ++asked > 3; }),
        DataError);
    EXPECT_LT(out.size(), xml.size());
}

}  // namespace

namespace {

// The decoder a package is imported through: read a few bytes at a time from a file-like device,
// it yields exactly what the whole-body decoding does, for every tail length of the cipher, and
// it ends only once the trailer matched.
TEST(PackageDecoderTest, StreamsWhatTheWholeBodyDecodesTo) {
    const QByteArray xml = sampleXml(300000);
    for (const bool encrypted : {false, true}) {
        for (int pad = 0; pad < 8; ++pad) {
            SCOPED_TRACE(testing::Message() << (encrypted ? "enciphered" : "plain") << " +" << pad);
            QByteArray body = gzip(xml) + QByteArray(pad, 'z');
            if (encrypted)
                encipherPackage(body, kKey, kIv);
            for (const qint64 step : {qint64(1), qint64(7), qint64(4096), qint64(1) << 20}) {
                QBuffer input;
                input.setData(body);
                input.open(QIODevice::ReadOnly);
                vexo::update::PackageDecoder decoder(input, body.size(), encrypted, kKey, kIv);
                QByteArray out;
                QByteArray chunk(int(step), '\0');
                for (;;) {
                    const qint64 n = decoder.read(chunk.data(), step);
                    if (n == 0)
                        break;
                    out.append(chunk.constData(), n);
                    if (step == 1 && out.size() > 5000)
                        break;  // one byte at a time: the start is proof enough
                }
                if (step == 1) {
                    EXPECT_EQ(out, xml.left(out.size()));
                } else {
                    EXPECT_EQ(out, xml);
                    EXPECT_LE(decoder.consumed(), body.size());
                    EXPECT_EQ(decoder.size(), body.size());
                }
            }
        }
    }
}

TEST(PackageDecoderTest, AFaultAnywhereEndsWithDataErrorNotWithTheDocument) {
    const QByteArray xml = sampleXml(100000);
    const QByteArray good = gzip(xml);
    auto flipped = [&good](qsizetype at) {
        QByteArray b = good;
        b[at] = char(b[at] ^ 0x01);
        return b;
    };
    const struct {
        const char* what;
        QByteArray body;
        qint64 size;  // what the device claims; -1: the body's
    } cases[] = {
        {"trailer CRC", flipped(good.size() - 8), -1},
        {"trailer length", flipped(good.size() - 2), -1},
        {"cut in the trailer", good.chopped(3), -1},
        {"cut in the data", good.left(good.size() / 2), -1},
        {"a file shorter than its size", good.left(good.size() / 2), good.size()},
        {"not gzip", QByteArray(1000, 'x'), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QBuffer input;
        input.setData(c.body);
        input.open(QIODevice::ReadOnly);
        vexo::update::PackageDecoder decoder(input, c.size < 0 ? c.body.size() : c.size, false,
                                             kKey, kIv);
        QByteArray chunk(65536, '\0');
        EXPECT_THROW(
            {
                while (decoder.read(chunk.data(), chunk.size()) > 0) {
                }
            },
            DataError);
    }
}

}  // namespace
