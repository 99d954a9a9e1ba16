/*
 * Checks the tag structure of a whole package document held in memory and cuts it into chunks that
 * pugixml can parse one at a time. Walker scans the bytes once with a stack of open element names,
 * rejecting structure it cannot follow. It records the document element's children, and their
 * children, as begin/end offsets, merging consecutive siblings into chunks of up to kChunkBytes.
 * parseChunk copies one chunk into a scratch buffer and parses it in place as a fragment.
 * checkChunks does that for every chunk and discards the trees, so the content is checked before
 * anything is written.
 */
#include "import/PackageScan.h"

#include <cstring>

#include "import/ImportHost.h"

namespace vexo::import {

namespace {

// Big enough that the per-parse cost vanishes, small enough that its tree stays in the cache.
constexpr qsizetype kChunkBytes = 256 * 1024;

// Text nodes are kept whole (no trimming); whitespace-only text between elements is no node;
// a leading text node is stored in its element, which saves a node per field.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_embed_pcdata | pugi::parse_fragment;

// The position reported is a byte offset into the document, not a line and column.
[[noreturn]] void fail(const char* what, qsizetype at) {
    throw XmlError(QStringLiteral("Ошибка разбора XML: %1 (позиция %2)")
                       .arg(QString::fromLatin1(what))
                       .arg(qlonglong(at)));
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Walker {
public:
    explicit Walker(QByteArrayView doc) : b_(doc.data()), n_(doc.size()) {}

    Outline run() {
        qsizetype p = 0;
        // A document starting with these three bytes has them skipped before the root element is
        // looked for.
        if (n_ >= 3 && std::memcmp(b_, "\xEF\xBB\xBF", 3) == 0)
            p = 3;
        bool rootSeen = false;
        for (;;) {
            if (stack_.empty()) {
                // Outside the root only blanks, comments, processing instructions and (before
                // it) a document type declaration may stand.
                while (p < n_ && isSpace(b_[p]))
                    ++p;
                if (p >= n_)
                    break;
                if (b_[p] != '<')
                    fail("text outside the root element", p);
            } else {
                // Inside an element, character content is not examined here: the scan jumps to the
                // next '<', leaving text and references to pugixml.
                const void* lt = std::memchr(b_ + p, '<', size_t(n_ - p));
                if (!lt)
                    fail("element not closed", n_);
                p = static_cast<const char*>(lt) - b_;
            }
            if (at(p, "<!--")) {
                // Comments and processing instructions are skipped by searching for their
                // terminator, and their content is not checked.
                p = after(p + 4, "-->");
            } else if (at(p, "<?")) {
                p = after(p + 2, "?>");
            } else if (at(p, "<![CDATA[")) {
                if (stack_.empty())
                    fail("CDATA outside the root element", p);
                p = after(p + 9, "]]>");
            } else if (at(p, "<!DOCTYPE")) {
                if (rootSeen || !stack_.empty())
                    fail("misplaced document type", p);
                p = skipDoctype(p + 9);
            } else if (at(p, "</")) {
                qsizetype q = p + 2;
                const QByteArrayView name = readName(q);
                while (q < n_ && isSpace(b_[q]))
                    ++q;
                if (q >= n_ || b_[q] != '>')
                    fail("bad end tag", q);
                // Names are byte views into the document, so an end tag must spell its name
                // exactly as the start tag did.
                if (stack_.empty() || stack_.back() != name)
                    fail("end tag does not match", p);
                // The depth is taken before popping, so ended receives the same depth that started
                // was given for this element.
                const int depth = int(stack_.size());
                stack_.pop_back();
                p = q + 1;
                ended(depth, p);
            } else if (at(p, "<!")) {
                fail("unknown markup", p);
            } else {
                if (stack_.empty() && rootSeen)
                    fail("a second root element", p);
                qsizetype q = p + 1;
                const QByteArrayView name = readName(q);
                const bool empty = readAttributes(q);
                const int depth = int(stack_.size()) + 1;
                rootSeen = true;
                started(depth, name, p);
                if (empty)
                    ended(depth, q);
                else
                    stack_.push_back(name);
                p = q;
            }
        }
        if (!rootSeen)
            fail("no root element", n_);
        return std::move(o_);
    }

private:
    bool at(qsizetype p, const char* s) const {
        const size_t len = std::strlen(s);
        return qsizetype(len) <= n_ - p && std::memcmp(b_ + p, s, len) == 0;
    }

    qsizetype after(qsizetype p, const char* end) const {
        const QByteArrayView rest(b_ + p, n_ - p);
        const qsizetype i = rest.indexOf(QByteArrayView(end));
        if (i < 0)
            fail("markup not closed", p);
        return p + i + qsizetype(std::strlen(end));
    }

    // Quoted strings are jumped over whole, so a '>' or bracket inside them is not counted, and
    // the declaration ends at the first '>' outside the internal subset. For example, in <!DOCTYPE
    // p [<!ENTITY e 'x>'>]> the quoted part is skipped and brackets stays 1 until the ']', so the
    // declaration ends at the last '>'.
    qsizetype skipDoctype(qsizetype p) const {
        int brackets = 0;
        for (; p < n_; ++p) {
            const char c = b_[p];
            if (c == '"' || c == '\'') {
                const void* q = std::memchr(b_ + p + 1, c, size_t(n_ - p - 1));
                if (!q)
                    break;
                p = static_cast<const char*>(q) - b_;
            } else if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (c == '>' && brackets <= 0) {
                return p + 1;
            }
        }
        fail("document type not closed", p);
    }

    QByteArrayView readName(qsizetype& p) const {
        const qsizetype start = p;
        // A name ends at a blank or at any of > / = <; its characters are not otherwise checked.
        while (p < n_ && !isSpace(b_[p]) && b_[p] != '>' && b_[p] != '/' && b_[p] != '=' &&
               b_[p] != '<')
            ++p;
        if (p == start)
            fail("missing name", p);
        return {b_ + start, p - start};
    }

    // After the name of a start tag; leaves p after the tag. True for an empty-element tag.
    bool readAttributes(qsizetype& p) const {
        for (;;) {
            const qsizetype ws = p;
            while (p < n_ && isSpace(b_[p]))
                ++p;
            if (p >= n_)
                fail("start tag not closed", p);
            if (b_[p] == '>') {
                ++p;
                return false;
            }
            if (b_[p] == '/') {
                if (p + 1 >= n_ || b_[p + 1] != '>')
                    fail("bad start tag", p);
                p += 2;
                return true;
            }
            // p == ws means no blank stood before this attribute, as in a="1"b="2".
            if (p == ws)
                fail("attributes must be separated by blanks", p);
            readName(p);
            while (p < n_ && isSpace(b_[p]))
                ++p;
            if (p >= n_ || b_[p] != '=')
                fail("attribute without value", p);
            ++p;
            while (p < n_ && isSpace(b_[p]))
                ++p;
            if (p >= n_ || (b_[p] != '"' && b_[p] != '\''))
                fail("attribute value not quoted", p);
            const void* q = std::memchr(b_ + p + 1, b_[p], size_t(n_ - p - 1));
            if (!q)
                fail("attribute value not closed", p);
            const qsizetype close = static_cast<const char*>(q) - b_;
            if (std::memchr(b_ + p + 1, '<', size_t(close - p - 1)))
                fail("'<' in attribute value", p);
            p = close + 1;
        }
    }

    // depth 1 is the root, 2 its children, 3 theirs.
    void started(int depth, QByteArrayView name, qsizetype begin) {
        // Depth 2 opens a new Part, while depth 3 counts a row of the latest Part and remembers
        // where that row began.
        if (depth == 2) {
            ++o_.rootChildren;
            o_.parts.push_back(Part{name, 0, {}});
            childBegin_ = begin;
        } else if (depth == 3) {
            ++o_.parts.back().children;
            rowBegin_ = begin;
        }
    }

    void ended(int depth, qsizetype end) {
        if (depth == 2)
            add(o_.rootChunks, childBegin_, end);
        else if (depth == 3)
            add(o_.parts.back().chunks, rowBegin_, end);
    }

    static void add(std::vector<Chunk>& chunks, qsizetype begin, qsizetype end) {
        // An element joins the last chunk while the span from that chunk's begin to this element's
        // end stays within kChunkBytes; otherwise it starts a new chunk. For example, with a chunk
        // begun at 0, an element ending at 300 KiB starts a new chunk, and an element larger than
        // kChunkBytes always gets a chunk of its own. Whatever lies between merged siblings is
        // part of the chunk.
        if (!chunks.empty() && end - chunks.back().begin <= kChunkBytes)
            chunks.back().end = end;
        else
            chunks.push_back({begin, end});
    }

    const char* b_;
    qsizetype n_;
    std::vector<QByteArrayView> stack_;
    qsizetype childBegin_ = 0, rowBegin_ = 0;
    Outline o_;
};

}  // namespace

Outline outlinePackage(QByteArrayView doc) {
    // A conforming reader refuses bad sequences; the values would otherwise reach the database.
    if (!doc.isValidUtf8())
        fail("invalid UTF-8 sequence", 0);
    return Walker(doc).run();
}

void parseChunk(QByteArrayView doc, const Chunk& chunk, QByteArray& scratch,
                pugi::xml_document& out) {
    const qsizetype len = chunk.end - chunk.begin;
    // The copy is needed because load_buffer_inplace parses within the buffer it is given. The
    // returned nodes point into scratch, so scratch must not change while they are used.
    scratch.resize(len);
    std::memcpy(scratch.data(), doc.data() + chunk.begin, size_t(len));
    const pugi::xml_parse_result r =
        out.load_buffer_inplace(scratch.data(), size_t(len), kParseOptions, pugi::encoding_utf8);
    // r.offset counts from the chunk's start, so the chunk's begin is added to give an offset in
    // the whole document.
    if (!r) {
        throw XmlError(QStringLiteral("Ошибка разбора XML: %1 (позиция %2)")
                           .arg(QString::fromUtf8(r.description()))
                           .arg(qlonglong(chunk.begin + r.offset)));
    }
}

bool checkChunks(QByteArrayView doc, const std::vector<Chunk>& chunks, QByteArray& scratch,
                 const std::function<bool()>& cancelled) {
    pugi::xml_document d;
    for (const Chunk& c : chunks) {
        if (cancelled && cancelled())
            return false;
        parseChunk(doc, c, scratch, d);
    }
    return true;
}

}  // namespace vexo::import
