#pragma once

#include <QByteArrayView>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "import/DocumentSource.h"

namespace vexo::import {

struct Batch;

struct Attribute {
    QByteArrayView name;
    QByteArrayView value;
};

// An element as the value forms see it. Its nodes are its child elements, its CDATA sections and
// its text runs that are not whitespace only; comments and processing instructions are no nodes
// but end a text run.
struct Element {
    QByteArrayView name;
    std::span<const Attribute> attributes;
    int nodes = 0;
    bool firstIsText = false;  // the first node is text or CDATA
    QByteArrayView text;       // then its value

    std::optional<QByteArrayView> attribute(QByteArrayView attributeName) const;
};

// A row element with its child elements (their own children only count as nodes).
class Row {
public:
    explicit Row(std::span<const Element> elements) : elements_(elements) {}
    const Element& self() const { return elements_.front(); }
    // The first child element of that name, or null.
    const Element* child(QByteArrayView name) const;

private:
    std::span<const Element> elements_;
};

// The rows of a package document in document order, read in one pass through expat (see
// XmlFeed) from its source: no tree is built and the document is never held whole. A thread of
// its own reads the source and parses a few batches of rows ahead, so that decoding and parsing
// overlap whatever the caller does with the rows; what the source throws comes out of next(). Rows
// come as the parser reaches them, so the rows before a fault have been read when it is met: a
// document that is not well-formed throws XmlError with expat's reason, line and column wherever
// the fault lies.
//
// Rows are the elements at `rowDepth` (the document element is at depth 1); with a row depth of
// 3 the elements at depth 2 are tables, reported before their rows when `wantedTable` takes them
// (all without it) and skipped with their rows otherwise. `cancelled` is asked on the calling
// thread while it waits for the parsing thread.
class RowReader {
public:
    enum class Item { Table, Row, End, Cancelled };

    // `source` must outlive the reader.
    RowReader(DocumentSource& source, int rowDepth,
              std::function<bool(QByteArrayView)> wantedTable = {},
              std::function<bool()> cancelled = {});
    // A document in memory, which must outlive the reader.
    RowReader(QByteArrayView doc, int rowDepth,
              std::function<bool(QByteArrayView)> wantedTable = {},
              std::function<bool()> cancelled = {});
    // Stops the parsing thread.
    ~RowReader();
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // The next table or row. Throws XmlError, or whatever stopped the parsing thread.
    Item next();
    // After Item::Table: its element name, until the next call of next().
    QByteArrayView tableName() const { return tableName_; }
    // After Item::Row: valid, with its texts in place, until the next call of next().
    Row row() const { return Row(elements_); }
    // How far the document has been read: to the end of the last table's start tag or row.
    qint64 position() const { return position_; }
    // After a value fault: reads the rest of the document without handing out its rows, so that
    // a document that does not parse is reported as such (it throws XmlError), whatever fault of
    // a value came before. True when cancelled meanwhile.
    bool readToTheEnd();

private:
    class Ahead;
    void buildRow(size_t first, size_t count);

    std::unique_ptr<MemoryDocument> memory_;  // the source of a document in memory
    std::unique_ptr<Ahead> ahead_;
    std::function<bool()> cancelled_;
    const Batch* batch_ = nullptr;  // the batch being read
    size_t entry_ = 0;              // the next of its entries
    qint64 position_ = 0;
    QByteArrayView tableName_;
    std::vector<Attribute> attributes_;
    std::vector<Element> elements_;
};

}  // namespace vexo::import
