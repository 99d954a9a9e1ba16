#pragma once

#include <QByteArrayView>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "import/XmlFeed.h"

namespace vexo::import {

// Tables and rows parsed ahead, their names, attributes and first texts in one buffer.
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
    // A table start (its name) or a row (its element, then its child elements).
    struct Entry {
        bool table = false;
        Slot name;
        size_t first = 0, count = 0;
    };

    std::string buffer;
    std::vector<Record> records;
    std::vector<std::pair<Slot, Slot>> attributes;
    std::vector<Entry> entries;

    QByteArrayView view(Slot s) const { return {buffer.data() + s.begin, s.size}; }
    bool full() const;
    void clear();
};

// The second pass's handlers: fill a batch and hand it over once it is full.
class RowParser : public XmlFeed {
public:
    // Gets a full batch and replaces it with an empty one; false to stop parsing.
    using HandOver = std::function<bool(std::unique_ptr<Batch>&)>;

    RowParser(QByteArrayView doc, int rowDepth, std::function<bool(QByteArrayView)> wantedTable,
              HandOver handOver, std::unique_ptr<Batch> batch);
    // Parses to the end of the document, or until `stopRequested` says so between two slices or
    // a hand-over refuses; throws as check() does.
    void run(const std::function<bool()>& stopRequested);
    // What was parsed after the last hand-over.
    std::unique_ptr<Batch> take() { return std::move(batch_); }

private:
    Batch::Slot append(const char* s, qsizetype n);
    Batch::Slot append(const char* s);
    int tracked(int depth) const;
    bool fromReference() const;
    void addRecord(const XML_Char* name, const XML_Char** atts);
    void closeText();
    void startElement(const XML_Char* name, const XML_Char** atts);
    void endElement();
    void handOverIfFull();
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
    HandOver handOver_;
    std::unique_ptr<Batch> batch_;
    bool stopped_ = false;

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
