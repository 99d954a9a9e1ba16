/*
 * Runs expat over a DocumentSource one slice at a time. feed() either resumes a parser that a
 * handler suspended, or reads up to slice_ bytes into expat's own buffer and parses them, marking
 * a short slice as the last. check() then turns the returned status into an exception: first a
 * handler's stored exception, then a recorded refusal, then expat's own error with its position.
 * The entity-declaration and not-standalone handlers record a refusal and stop the parser, so the
 * next check() reports it.
 */
#include "import/XmlFeed.h"

#include <algorithm>
#include <new>

#include "import/ImportHost.h"

namespace vexo::import {

namespace {

// kSlice is the usual read size and kMaxSlice caps the doubling in feed(): 256 KiB doubled twelve
// times reaches 1 GiB.
constexpr qsizetype kSlice = 256 * 1024;
constexpr qsizetype kMaxSlice = qsizetype(1) << 30;

QString parseMessage(const QString& reason, XML_Size line, XML_Size column) {
    return QStringLiteral("Ошибка разбора XML: %1 (строка %2, столбец %3)")
        .arg(reason)
        .arg(qulonglong(line))
        .arg(qulonglong(column) + 1);
}

QString expatText(XML_Error code) {
    return QString::fromUtf8(XML_ErrorString(code));
}

}  // namespace

// The encoding given here overrides the document's declaration.
XmlFeed::XmlFeed(DocumentSource& source)
    : parser_(XML_ParserCreate("UTF-8")), source_(source), slice_(kSlice) {
    if (!parser_)
        throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetEntityDeclHandler(parser_, onEntityDecl);
    XML_SetNotStandaloneHandler(parser_, onNotStandalone);
}

XmlFeed::~XmlFeed() {
    XML_ParserFree(parser_);
}

XML_Status XmlFeed::feed() {
    XML_Status s;
    if (suspended_) {
        s = XML_ResumeParser(parser_);
    } else {
        char* buffer = static_cast<char*>(XML_GetBuffer(parser_, int(slice_)));
        if (!buffer)
            throw std::bad_alloc();
        qsizetype n = 0;
        while (n < slice_) {
            const qint64 got = source_.read(buffer + n, slice_ - n);
            if (got <= 0)
                break;
            n += qsizetype(got);
        }
        if (pos_ == 0 && n >= 2 &&
            (QByteArrayView(buffer, 2) == "\xFF\xFE" || QByteArrayView(buffer, 2) == "\xFE\xFF")) {
            fedAll_ = true;
            refusal_ = parseMessage(expatText(XML_ERROR_INVALID_TOKEN), 1, 0);
            return XML_STATUS_ERROR;
        }
        // A slice short of its size is the last: the source has nothing more.
        const bool last = n < slice_;
        s = XML_ParseBuffer(parser_, int(n), last);
        pos_ += n;
        fedAll_ = last;
    }
    // A suspended parse keeps the slice size and the index, because the slice is not yet through.
    suspended_ = s == XML_STATUS_SUSPENDED;
    if (suspended_)
        return s;
    // Once a slice is through, the index is just past its last token. When a slice did not move
    // it, the slice lay inside one token, which expat scans again from its start with every
    // slice: doubling keeps a long token linear.
    const XML_Index at = XML_GetCurrentByteIndex(parser_);
    // For example, a 256 KiB slice that leaves the index where it was makes the next one 512 KiB,
    // and any progress resets it to 256 KiB.
    slice_ = at == parsedTo_ ? std::min(slice_ * 2, kMaxSlice) : kSlice;
    parsedTo_ = at;
    return s;
}

void XmlFeed::check(XML_Status s) const {
    // A handler's exception comes first, because guard() stopped the parser for it, which leaves
    // expat with only an abort code.
    if (error_)
        std::rethrow_exception(error_);
    if (s != XML_STATUS_ERROR)
        return;
    // A refusal also stopped the parser, so expat's own code would only say it was aborted.
    if (!refusal_.isEmpty())
        throw XmlError(refusal_);
    throw XmlError(parseMessage(expatText(XML_GetErrorCode(parser_)),
                                XML_GetCurrentLineNumber(parser_),
                                XML_GetCurrentColumnNumber(parser_)));
}

void XmlFeed::refuse(const QString& reason) {
    // Only the first refusal is kept. The stop is not resumable, so feed() returns an error.
    if (refusal_.isEmpty())
        refusal_ = parseMessage(reason, XML_GetCurrentLineNumber(parser_),
                                XML_GetCurrentColumnNumber(parser_));
    XML_StopParser(parser_, XML_FALSE);
}

void XMLCALL XmlFeed::onEntityDecl(void* ud, const XML_Char* name, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    XmlFeed& f = self<XmlFeed>(ud);
    f.guard([&] {
        f.refuse(QStringLiteral("entity declarations are not accepted: %1")
                     .arg(QString::fromUtf8(name)));
    });
}

int XMLCALL XmlFeed::onNotStandalone(void* ud) {
    XmlFeed& f = self<XmlFeed>(ud);
    f.guard([&] {
        f.refuse(QStringLiteral("the document type refers to definitions outside the document"));
    });
    // The refusal recorded above is what check() reports, not expat's own not-standalone error.
    return XML_STATUS_ERROR;
}

}  // namespace vexo::import
