#pragma once

#include <QByteArrayView>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/XmlFeed.h"

namespace vexo::import {

// Tables and rows parsed but not yet read, their names, attributes and first texts in one buffer.
struct Batch {
    struct Slot {
        qsizetype begin = 0;
        qsizetype size = 0;
    };
    // An element of a row (see Element).
    struct Record {
        Slot name;
        size_t attrBegin = 0, attrEnd = 0;
        int nodes = 0;
        bool firstIsText = false;
        Slot text;
    };
    // A table start (its name) or a row (its element, then its child elements), and where its
    // tag ends in the document.
    struct Entry {
        bool table = false;
        Slot name;
        size_t first = 0, count = 0;
        qint64 end = 0;
    };

    std::string buffer;
    std::vector<Record> records;
    std::vector<std::pair<Slot, Slot>> attributes;
    std::vector<Entry> entries;

    QByteArrayView view(Slot s) const { return {buffer.data() + s.begin, s.size}; }
    bool full() const;
    void clear();
};

// The handlers that fill a batch. The parser is suspended between two rows once the batch is
// full, so that the batch is handed over before it grows further.
class RowParser : public XmlFeed {
public:
    RowParser(DocumentSource& source, int rowDepth, std::function<bool(QByteArrayView)> wantedTable,
              std::unique_ptr<Batch> batch);

    // Parses on until the batch is full or the next slice is through; throws as check() does.
    void parseOn() { check(feed()); }
    // The batch may be handed over: it is full, or the document is through.
    bool batchReady() const { return finished() || (!inRow_ && batch_->full()); }
    Batch& batch() { return *batch_; }
    // Only when the batch is ready: takes it and goes on with `empty`.
    std::unique_ptr<Batch> exchange(std::unique_ptr<Batch> empty);

private:
    Batch::Slot append(const char* s, qsizetype n);
    Batch::Slot append(const char* s);
    int tracked(int depth) const;
    bool fromReference() const;
    void addRecord(const XML_Char* name, const XML_Char** atts);
    void closeText();
    void startElement(const XML_Char* name, const XML_Char** atts);
    void endElement();
    void suspendIfFull();
    void text(const XML_Char* s, int len);
    void startCdata();
    void endCdata();

    static void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** atts);
    static void XMLCALL onEnd(void* ud, const XML_Char*);
    static void XMLCALL onText(void* ud, const XML_Char* s, int len);
    static void XMLCALL onCdataStart(void* ud);
    static void XMLCALL onCdataEnd(void* ud);
    static void XMLCALL onComment(void* ud, const XML_Char*);
    static void XMLCALL onInstruction(void* ud, const XML_Char*, const XML_Char*);

    const int rowDepth_;
    std::function<bool(QByteArrayView)> wanted_;
    std::unique_ptr<Batch> batch_;

    int depth_ = 0;
    bool skipping_ = false;  // the rows of a table nobody wants
    bool inRow_ = false;
    size_t rowFirst_ = 0;  // the row's element among the batch's records

    bool textOpen_ = false;
    bool recording_ = false;  // the open text run is its element's first node so far
    bool allSpace_ = true;
    int textRecord_ = -1;
    qsizetype textStart_ = 0;
    bool inCdata_ = false;
    int cdataRecord_ = -1;  // the CDATA section being kept
};

}  // namespace vexo::import
