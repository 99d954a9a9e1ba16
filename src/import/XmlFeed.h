#pragma once

#include <expat.h>

#include <QByteArrayView>
#include <QString>
#include <exception>

#include "import/DocumentSource.h"

namespace vexo::import {

// An expat parser over a document read from its source a slice at a time into expat's own
// buffer, which thus stays small, with the refusals every reader shares:
// - entity declarations: packages never need them, and they are how a small document expands
//   into gigabytes;
// - a document type that points outside the document (an external subset, parameter entities):
//   it is never read, and expat would drop the references it might declare without a word;
// - a UTF-16 byte order mark: packages are UTF-8 whatever they say.
// Handlers of a derived class that may throw run inside guard(), so that no exception crosses
// expat.
class XmlFeed {
public:
    explicit XmlFeed(DocumentSource& source);
    ~XmlFeed();
    XmlFeed(const XmlFeed&) = delete;
    XmlFeed& operator=(const XmlFeed&) = delete;

    // The parser has been through the whole document.
    bool finished() const { return fedAll_ && !suspended_; }
    // Parses on: from where a handler suspended the parser, else the next slice read from the
    // source (an empty one ends the document). Throws what the source throws.
    XML_Status feed();
    // Throws what stopped the parser, if anything did: XmlError with expat's reason, line and
    // column, or an exception of a handler.
    void check(XML_Status s) const;

protected:
    template <class F>
    void guard(F&& f) noexcept {
        try {
            f();
        } catch (...) {
            if (!error_)
                error_ = std::current_exception();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    // From a handler: feed() returns once the handler has, and the next feed() goes on there.
    void suspend() { XML_StopParser(parser_, XML_TRUE); }
    // Where the event being handled ends in the document.
    qint64 eventEnd() const {
        return qint64(XML_GetCurrentByteIndex(parser_)) + XML_GetCurrentByteCount(parser_);
    }

    template <class T>
    static T& self(void* userData) {
        return *static_cast<T*>(static_cast<XmlFeed*>(userData));
    }

    XML_Parser parser_;

private:
    void refuse(const QString& reason);
    static void XMLCALL onEntityDecl(void* ud, const XML_Char* name, int, const XML_Char*, int,
                                     const XML_Char*, const XML_Char*, const XML_Char*,
                                     const XML_Char*);
    static int XMLCALL onNotStandalone(void* ud);

    DocumentSource& source_;
    qint64 pos_ = 0;
    qsizetype slice_;
    XML_Index parsedTo_ = -1;  // where the last slice left expat
    bool fedAll_ = false;
    bool suspended_ = false;
    std::exception_ptr error_;
    QString refusal_;
};

}  // namespace vexo::import
