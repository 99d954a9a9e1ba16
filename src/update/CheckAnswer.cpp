/*
 * Signs server answers and checks them through a validity token appended after a blank: the
 * prefix, then published:expires:signature. The signed message puts a fixed header line, the
 * resource, the bare answer and both times on separate lines. So a token verifies only for the
 * same resource, answer text and times. checkAnswerValidity() first requires a well-formed key. It
 * then finds and parses the token and rebuilds the message from the answer without it. It tries
 * each key, and only after a signature verifies does it compare the expiry with now.
 */
#include "update/CheckAnswer.h"

#include "update/InstallerSignature.h"
#include "update/PackageSignature.h"

namespace vexo::update {

namespace {

// Where the validity token starts: after the last blank, when that token has the prefix. A line
// end after it (a file saved by an editor) is no part of it.
qsizetype validityStart(const QByteArray& answer) {
    // Only trailing whitespace is removed, so the index found in trimmed is also valid in the
    // original answer.
    QByteArray trimmed = answer;
    while (!trimmed.isEmpty() && (trimmed.back() == ' ' || trimmed.back() == '\n' ||
                                  trimmed.back() == '\r' || trimmed.back() == '\t'))
        trimmed.chop(1);
    // Only a space counts as the blank. With no space, lastIndexOf gives -1 and start 0, so the
    // whole answer is taken as the token when it has the prefix.
    const qsizetype blank = trimmed.lastIndexOf(' ');
    const qsizetype start = blank + 1;
    return trimmed.mid(start).startsWith(kValidityPrefix) ? start : -1;
}

// Only 1 to 12 digits are accepted, so toLongLong cannot overflow. Signs, spaces and exponents are
// rejected: "12345" gives 12345, while "-5" or "1e3" fail.
bool toTime(const QByteArray& text, qint64* value) {
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    *value = text.toLongLong();
    return true;
}

}  // namespace

QByteArray checkAnswerMessage(const QString& resource, const QByteArray& answer, qint64 published,
                              qint64 expires) {
    return "VexoCheckAnswer\n" + resource.toUtf8() + '\n' + answer + '\n' +
           QByteArray::number(published) + '\n' + QByteArray::number(expires);
}

QByteArray signCheckAnswer(const QString& resource, const QByteArray& answer, qint64 published,
                           qint64 expires, const QByteArray& privatePem) {
    const QString signature =
        signInstaller(checkAnswerMessage(resource, answer, published, expires), privatePem);
    // The signature text is appended as Latin-1 after the second colon.
    return answer + ' ' + kValidityPrefix + QByteArray::number(published) + ':' +
           QByteArray::number(expires) + ':' + signature.toLatin1();
}

QByteArray withoutValidity(const QByteArray& answer) {
    const qsizetype start = validityStart(answer);
    if (start < 0)
        return answer;
    // left(start) still ends with the blank, which chop removes. For "data TOKEN", start is 5,
    // giving "data ". With start 0 the slice is empty and stays empty.
    QByteArray before = answer.left(start);
    before.chop(1);  // the blank before the token
    return before;
}

AnswerValidity checkAnswerValidity(const QString& resource, const QByteArray& answer, qint64 now,
                                   const QString& publicKeys) {
    AnswerValidity v;
    const QStringList keys = packagePublicKeys(publicKeys);
    // The key check comes first, so an answer with no token still reports NoValidKey when no key
    // is well-formed.
    if (keys.isEmpty()) {
        v.verdict = AnswerVerdict::NoValidKey;
        return v;
    }
    const qsizetype start = validityStart(answer);
    if (start < 0)
        return v;
    // trimmed() drops the line end after the token, and the prefix is then skipped by its length.
    QByteArray token = answer.mid(start).trimmed().mid(qsizetype(qstrlen(kValidityPrefix)));
    const QList<QByteArray> parts = token.split(':');
    // Exactly three colon-separated parts are required, and the signature's form is checked before
    // any verification.
    if (parts.size() != 3 || !toTime(parts[0], &v.published) || !toTime(parts[1], &v.expires) ||
        !isSignatureText(QString::fromLatin1(parts[2])))
        return v;
    const QByteArray message =
        checkAnswerMessage(resource, withoutValidity(answer), v.published, v.expires);
    bool verified = false;
    // Any one key is enough. Once one verifies, the || skips the remaining keys.
    for (const QString& key : keys)
        verified =
            verified || verifyInstallerSignature(message, QString::fromLatin1(parts[2]), key);
    // The signature is checked before the time, so an expired token that does not verify is
    // reported as BadSignature. A now equal to expires is still Current, and published is never
    // compared with now.
    if (!verified)
        v.verdict = AnswerVerdict::BadSignature;
    else if (now > v.expires)
        v.verdict = AnswerVerdict::Expired;
    else
        v.verdict = AnswerVerdict::Current;
    return v;
}

QString answerVerdictText(AnswerVerdict verdict) {
    switch (verdict) {
        case AnswerVerdict::Current:
            return QStringLiteral("the answer is signed and current");
        case AnswerVerdict::Unsigned:
            return QStringLiteral("the answer carries no validity token");
        case AnswerVerdict::BadSignature:
            return QStringLiteral("the answer's validity token does not verify");
        case AnswerVerdict::Expired:
            return QStringLiteral("the answer has expired");
        case AnswerVerdict::NoValidKey:
            return QStringLiteral("no well-formed public key is configured");
    }
    // Reached only for a value outside the enumerators, which yields empty text.
    return {};
}

}  // namespace vexo::update
