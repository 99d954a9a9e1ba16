#pragma once

#include <QByteArray>
#include <functional>
#include <memory>

class QIODevice;

#include "core/Error.h"

namespace vexo::update {

// The one failure of package decoding: the body is not a (correctly enciphered) gzip file.
class DataError : public vexo::Error {
public:
    using Error::Error;
};

// Documents larger than this are refused whatever their gzip trailer declares.
inline constexpr qint64 kMaxDocumentBytes = qint64(1) << 30;

// Turns a downloaded package into its XML document: deciphers `body` in place when `encrypted`
// (Blowfish-CBC with the package variant for a 1..7 byte tail), then gunzips the first gzip
// member and appends the document to `out`. Raises DataError for every malformed input,
// including a member that inflates past the size its trailer declares or past maxDocument; what
// was appended before the failure stays in `out`.
// `cancelled`, when given, is asked between blocks; a cancelled decoding ends with DataError.
using CancelCheck = std::function<bool()>;
void decodePackage(QByteArray& body, bool encrypted, QByteArray& out, const QByteArray& key,
                   const QByteArray& iv, const CancelCheck& cancelled = {},
                   qint64 maxDocument = kMaxDocumentBytes);

// A package decoded as it is read: the package's bytes come from `input` (`size` of them) a block
// at a time, deciphered when `encrypted`, and the first gzip member's document comes out, so that
// neither the package nor its document is ever held whole. The document ends (read() gives 0)
// only once the member's trailer matched what came out; every fault raises DataError, as
// decodePackage does.
class PackageDecoder {
public:
    PackageDecoder(QIODevice& input, qint64 size, bool encrypted, const QByteArray& key,
                   const QByteArray& iv, CancelCheck cancelled = {},
                   qint64 maxDocument = kMaxDocumentBytes);
    ~PackageDecoder();
    PackageDecoder(const PackageDecoder&) = delete;
    PackageDecoder& operator=(const PackageDecoder&) = delete;

    // Up to `max` bytes of the document; 0 at its end.
    qint64 read(char* to, qint64 max);
    // Bytes of the package read so far, and in all; any thread may ask.
    qint64 consumed() const;
    qint64 size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The maker's side of the cipher: enciphers `body` in place with the same key, IV and variant.
void encipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv);

// Deciphers in place only (the first step of decodePackage).
void decipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv,
                     const CancelCheck& cancelled = {});

// Gunzips the first member of `gz` and appends it to `out` (the second step of decodePackage).
void gunzipMember(const QByteArray& gz, QByteArray& out, const CancelCheck& cancelled = {},
                  qint64 maxDocument = kMaxDocumentBytes);

}  // namespace vexo::update
