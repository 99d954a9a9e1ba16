#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::update {

// A check answer that cannot go stale unseen. With a package key, the publisher ends each check
// answer with one more token, which programs reading only the leading tokens pass over:
//
//     valid:PUBLISHED:EXPIRES:SIGNATURE
//
// the Unix times it was published and until which it holds, and an Ed25519 signature (hex) over
// a context of its own, the resource's name, every byte of the answer before the token, and both
// times. A cache, a copied folder or a person on the path can keep serving an old answer, but
// not past its expiry, and cannot move the expiry.

inline constexpr const char* kValidityPrefix = "valid:";

enum class AnswerVerdict {
    Current,       // signed, and not expired
    Unsigned,      // no validity token, or one that does not parse
    BadSignature,  // the token does not verify (an altered answer or expiry, another key)
    Expired,       // signed, but past its expiry
    NoValidKey,    // the configured value holds no well-formed public key
};

struct AnswerValidity {
    AnswerVerdict verdict = AnswerVerdict::Unsigned;
    qint64 published = 0;  // as the token says, when it parses
    qint64 expires = 0;
};

QByteArray checkAnswerMessage(const QString& resource, const QByteArray& answer, qint64 published,
                              qint64 expires);

// The answer with its validity token appended. Throws vexo::Error when signing fails.
QByteArray signCheckAnswer(const QString& resource, const QByteArray& answer, qint64 published,
                           qint64 expires, const QByteArray& privatePem);

// Judges an answer as served at `now` under any of the keys of `publicKeys` (a PackagePublicKey
// value).
AnswerValidity checkAnswerValidity(const QString& resource, const QByteArray& answer, qint64 now,
                                   const QString& publicKeys);

// The answer without its validity token (what the leading tokens are read from).
QByteArray withoutValidity(const QByteArray& answer);

// Why, in English, for the diagnostic log and the admin tool.
QString answerVerdictText(AnswerVerdict verdict);

}  // namespace vexo::update
