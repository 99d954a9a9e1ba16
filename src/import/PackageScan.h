#pragma once

#include <pugixml.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <vector>

namespace vexo::import {

// A run of consecutive sibling elements, [begin, end) in the document, parsed as one fragment.
struct Chunk {
    qsizetype begin = 0;
    qsizetype end = 0;
};

// A child element of the document element, with its own element children cut into chunks.
struct Part {
    QByteArrayView name;
    int children = 0;
    std::vector<Chunk> chunks;
};

// The outline of a package document: the document element's children and theirs, found by
// following the tag structure only. The values are read later by pugixml, one chunk at a time,
// so that no tree of the whole document is ever held (it would be 2-3 times the document).
struct Outline {
    int rootChildren = 0;
    std::vector<Chunk> rootChunks;  // the root's element children, in chunks
    std::vector<Part> parts;        // the same children, each with its children in chunks
};

// Follows the tags of the whole document; throws XmlError for a structure that does not parse.
Outline outlinePackage(QByteArrayView doc);

// Parses one chunk (copied into `scratch`, which the returned nodes point into) as a fragment.
// Throws XmlError. Iterate the element children of the returned document.
void parseChunk(QByteArrayView doc, const Chunk& chunk, QByteArray& scratch,
                pugi::xml_document& out);

// Parses every chunk once without keeping anything, so that a document that does not parse is
// refused before anything is written.
// Returns false when `cancelled` says so between two chunks.
bool checkChunks(QByteArrayView doc, const std::vector<Chunk>& chunks, QByteArray& scratch,
                 const std::function<bool()>& cancelled = {});

}  // namespace vexo::import
