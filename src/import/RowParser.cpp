/*
 * Turns expat's callbacks into batches of rows. Names, attributes and texts are appended to one
 * byte buffer and referred to by offset slots, and each row read gets a record for itself and one
 * for each direct child. Entries mark tables and finished rows. Deeper elements only add to their
 * parent's node count. A text run is recorded only when it is its element's first node, and it is
 * closed by the next tag, CDATA section, comment or instruction, where a whitespace-only run is
 * dropped. The parser suspends once a batch is full, only right after a table or row entry, so
 * that the owner can swap in an empty batch with exchange.
 */
#include "import/RowParser.h"

#include <algorithm>
#include <cstring>

namespace vexo::import {

namespace {

// Big enough that handing over costs nothing, small enough to stay in the cache.
constexpr size_t kBatchBytes = 128 * 1024;
constexpr size_t kBatchEntries = 2048;

bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

}  // namespace

bool Batch::full() const {
    return buffer.size() >= kBatchBytes || entries.size() >= kBatchEntries;
}

void Batch::clear() {
    // A batch that held a large picture does not keep its size.
    if (buffer.capacity() > 8 * kBatchBytes)
        std::string().swap(buffer);
    buffer.clear();
    records.clear();
    attributes.clear();
    entries.clear();
}

RowParser::RowParser(DocumentSource& source, int rowDepth,
                     std::function<bool(QByteArrayView)> wantedTable, std::unique_ptr<Batch> batch)
    : XmlFeed(source),
      rowDepth_(rowDepth),
      wanted_(std::move(wantedTable)),
      batch_(std::move(batch)) {
    XML_SetElementHandler(parser_, onStart, onEnd);
    XML_SetCharacterDataHandler(parser_, onText);
    XML_SetCdataSectionHandler(parser_, onCdataStart, onCdataEnd);
    XML_SetCommentHandler(parser_, onComment);
    XML_SetProcessingInstructionHandler(parser_, onInstruction);
}

std::unique_ptr<Batch> RowParser::exchange(std::unique_ptr<Batch> empty) {
    // The filled batch is returned and parsing continues into `empty`. Slots in the returned batch
    // stay valid because they are offsets into its own buffer.
    std::swap(batch_, empty);
    return empty;
}

Batch::Slot RowParser::append(const char* s, qsizetype n) {
    const Batch::Slot slot{qsizetype(batch_->buffer.size()), n};
    batch_->buffer.append(s, size_t(n));
    return slot;
}

Batch::Slot RowParser::append(const char* s) {
    return append(s, qsizetype(std::strlen(s)));
}

// The record whose own content is at `depth`: the row or its current child element.
int RowParser::tracked(int depth) const {
    // Records are tracked only inside a row being read: the row itself at rowDepth_, and at
    // rowDepth_ + 1 the last record added, which belongs to the child element now open.
    if (!inRow_)
        return -1;
    if (depth == rowDepth_)
        return int(rowFirst_);
    if (depth == rowDepth_ + 1)
        return int(batch_->records.size()) - 1;
    return -1;
}

// A blank written as a character reference is text the publisher meant to keep.
bool RowParser::fromReference() const {
    int offset = 0;
    int size = 0;
    const char* raw = XML_GetInputContext(parser_, &offset, &size);
    // Expat's input context gives the raw bytes of the current event, and a '&' there means this
    // character data came from a reference such as &#32;.
    return raw && offset < size && raw[offset] == '&';
}

void RowParser::addRecord(const XML_Char* name, const XML_Char** atts) {
    Batch::Record r;
    r.name = append(name);
    r.attrBegin = batch_->attributes.size();
    for (; *atts; atts += 2)
        batch_->attributes.emplace_back(append(atts[0]), append(atts[1]));
    r.attrEnd = batch_->attributes.size();
    batch_->records.push_back(r);
}

void RowParser::closeText() {
    if (!textOpen_)
        return;
    textOpen_ = false;
    if (allSpace_) {
        // Whitespace-only text is dropped; if it was being copied, the buffer is cut back to where
        // the run started.
        if (recording_)
            batch_->buffer.resize(size_t(textStart_));
        return;
    }
    Batch::Record& r = batch_->records[size_t(textRecord_)];
    // Only the first node becomes the element's text; later runs only raise the count. For
    // example, with <a>x<b/>y</a> as the row, a gets three nodes and the text x.
    if (++r.nodes == 1) {
        r.firstIsText = true;
        r.text = {textStart_, qsizetype(batch_->buffer.size()) - textStart_};
    }
}

void RowParser::startElement(const XML_Char* name, const XML_Char** atts) {
    closeText();
    const int depth = ++depth_;
    // With a row depth of 3, each depth-2 element is a table. An unwanted table sets skipping_,
    // which suppresses its rows until the next table starts.
    if (rowDepth_ == 3 && depth == 2) {
        skipping_ = wanted_ && !wanted_(QByteArrayView(name));
        if (!skipping_) {
            Batch::Entry e;
            e.table = true;
            e.name = append(name);
            e.end = eventEnd();
            batch_->entries.push_back(e);
            suspendIfFull();
        }
        return;
    }
    if (depth == rowDepth_) {
        if (skipping_)
            return;
        inRow_ = true;
        rowFirst_ = batch_->records.size();
        addRecord(name, atts);
        return;
    }
    // An element whose parent is the row or one of its children counts as a node of that parent,
    // even when it is too deep to get a record of its own.
    const int parent = tracked(depth - 1);
    if (parent >= 0)
        ++batch_->records[size_t(parent)].nodes;
    if (inRow_ && depth == rowDepth_ + 1)
        addRecord(name, atts);
}

void RowParser::endElement() {
    closeText();
    const int depth = depth_--;
    if (!inRow_ || depth != rowDepth_)
        return;
    inRow_ = false;
    Batch::Entry e;
    e.first = rowFirst_;
    e.count = batch_->records.size() - rowFirst_;
    e.end = eventEnd();
    batch_->entries.push_back(e);
    suspendIfFull();
}

// Only between rows, where nothing of the batch is still open.
void RowParser::suspendIfFull() {
    if (batch_->full())
        suspend();
}

void RowParser::text(const XML_Char* s, int len) {
    if (inCdata_) {
        if (cdataRecord_ >= 0)
            batch_->buffer.append(s, size_t(len));
        return;
    }
    const int r = tracked(depth_);
    if (r < 0)
        return;
    if (!textOpen_) {
        textOpen_ = true;
        textRecord_ = r;
        textStart_ = qsizetype(batch_->buffer.size());
        // Text is copied only when it may become the element's first node; later runs are only
        // checked for being blank.
        recording_ = batch_->records[size_t(r)].nodes == 0;
        allSpace_ = true;
    }
    // Once any piece of the run is not blank, the run stays non-blank, because expat may split one
    // run over several calls.
    if (allSpace_)
        allSpace_ = std::all_of(s, s + len, isSpace) && !fromReference();
    if (recording_)
        batch_->buffer.append(s, size_t(len));
}

void RowParser::startCdata() {
    closeText();
    inCdata_ = true;
    cdataRecord_ = -1;
    const int r = tracked(depth_);
    if (r < 0)
        return;
    Batch::Record& rec = batch_->records[size_t(r)];
    // A CDATA section always counts as a node, even an empty one, unlike whitespace-only text.
    if (++rec.nodes == 1) {
        rec.firstIsText = true;
        rec.text.begin = qsizetype(batch_->buffer.size());
        cdataRecord_ = r;
    }
}

void RowParser::endCdata() {
    inCdata_ = false;
    if (cdataRecord_ < 0)
        return;
    Batch::Record& rec = batch_->records[size_t(cdataRecord_)];
    rec.text.size = qsizetype(batch_->buffer.size()) - rec.text.begin;
    cdataRecord_ = -1;
}

void XMLCALL RowParser::onStart(void* ud, const XML_Char* name, const XML_Char** atts) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.startElement(name, atts); });
}
void XMLCALL RowParser::onEnd(void* ud, const XML_Char*) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.endElement(); });
}
void XMLCALL RowParser::onText(void* ud, const XML_Char* s, int len) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.text(s, len); });
}
void XMLCALL RowParser::onCdataStart(void* ud) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.startCdata(); });
}
void XMLCALL RowParser::onCdataEnd(void* ud) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.endCdata(); });
}
// Comments and processing instructions are no nodes, but they end a text run.
void XMLCALL RowParser::onComment(void* ud, const XML_Char*) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.closeText(); });
}
void XMLCALL RowParser::onInstruction(void* ud, const XML_Char*, const XML_Char*) {
    RowParser& p = self<RowParser>(ud);
    p.guard([&] { p.closeText(); });
}

}  // namespace vexo::import
