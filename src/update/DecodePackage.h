#pragma once

#include <QByteArray>
#include <functional>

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

// The maker's side of the cipher: enciphers `body` in place with the same key, IV and variant.
void encipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv);

// Deciphers in place only (the first step of decodePackage).
void decipherPackage(QByteArray& body, const QByteArray& key, const QByteArray& iv,
                     const CancelCheck& cancelled = {});

// Gunzips the first member of `gz` and appends it to `out` (the second step of decodePackage).
void gunzipMember(const QByteArray& gz, QByteArray& out, const CancelCheck& cancelled = {},
                  qint64 maxDocument = kMaxDocumentBytes);

}  // namespace vexo::update
