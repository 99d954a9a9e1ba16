/*
 * Answers the catalogue's queries and its two writes over one connection, turning each row into a
 * value type. Each method fetches a kept statement through statement(), resolves its column
 * indexes by name once per call, and reads the rows with allRows, firstRows or firstRow. The code
 * searches chain statements: an exact or containing search first, then similar loose codes, then
 * word matches, each tried only when everything before it found nothing. The loose-code and word
 * statements treat an error that names their table as no hits.
 */
#include "catalogue/Catalogue.h"

#include <QHash>
#include <algorithm>

#include "catalogue/Codes.h"
#include "catalogue/Sql.h"
#include "catalogue/WordIndex.h"
#include "catalogue/Words.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/SqlError.h"
#include "db/Statements.h"
#include "db/Text.h"

namespace vexo::catalogue {

QString shownNumber(const Number& n) {
    return n ? db::formatFloat(*n) : QString();
}

// conn_ is a reference, and the statement cache is built over the same connection, so the
// connection must outlive this Catalogue.
Catalogue::Catalogue(db::Conn& conn)
    : conn_(conn), statement_(std::make_unique<db::Statements>(conn)) {}

Catalogue::~Catalogue() = default;

db::Query& Catalogue::statement(const char* sql, std::initializer_list<QVariant> params) {
    return (*statement_)(sql, params);
}

namespace {

// Every row of a statement, each made by `read` on the query positioned on it. The list starts
// as large as the last answer of this call site on this thread: growing a list of thousands of
// hits again and again costs more than the statement.
template <class Read>
auto allRows(db::Query& q, Read read) {
    // There is one counter per thread and per instantiation, and each call site passes its own
    // lambda type, so each site has its own counter and needs no lock. After a site read 3000
    // rows, its next call reserves 3000 at once; after 5 rows, only 5.
    thread_local qsizetype lastCount = 0;
    QList<decltype(read())> out;
    out.reserve(lastCount);
    while (q.next())
        out.append(read());
    lastCount = out.size();
    return out;
}

// The first `limit` rows (all when limit < 0); `more` tells whether there were others.
template <class Read>
auto firstRows(db::Query& q, Read read, int limit, bool* more) {
    // A negative limit means no cap: allRows reads everything, so there can be no more.
    if (limit < 0) {
        *more = false;
        return allRows(q, read);
    }
    QList<decltype(read())> out;
    *more = false;
    while (q.next()) {
        // The size is checked before appending, so one extra row is stepped to only to learn that
        // more exist. With limit 2 and three rows, the third next() sets more and that row is not
        // read. Limit 0 sets more as soon as any row exists.
        if (out.size() == limit) {
            *more = true;
            // The statement is reset rather than stepped to its end, so it is finished for its
            // next binding without reading the rows that remain.
            q.reset();
            break;
        }
        out.append(read());
    }
    return out;
}

// The first row, if there is one; the statement is done with after it.
template <class Read>
auto firstRow(db::Query& q, Read read) {
    std::optional<decltype(read())> out;
    if (q.next())
        out = read();
    // Reset even after a row was read, since the statement may hold further rows.
    q.reset();
    return out;
}

// Kinds of update record. latestDataDate asks for both kinds; the other latest-update queries and
// markLatestCatalogueUpdateSeen ask for the catalogue kind only.
constexpr int kCatalogueUpdate = 1;
constexpr int kMediaUpdate = 3;

// Makes a pattern for a containing LIKE match: "AB" becomes "%AB%". Wildcards already in the text
// keep their meaning.
QString likeContaining(const QString& text) {
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// A number column: none for NULL, and for a text that is no number.
Number number(const db::Query& q, int column) {
    const QVariant v = q.valueOf(column);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    // The conversion's flag turns a text such as "n/a" into none rather than 0, while "75"
    // converts to 75.
    const double d = v.toDouble(&ok);
    return ok ? Number(d) : std::nullopt;
}

// The configurations' row reader: the columns resolved once for the statement.
struct ConfigurationColumns {
    // The indexes are looked up once after binding, so read() only fetches by position. The names
    // differ from the fields: name2 feeds the make, name1 the model and name the volume.
    explicit ConfigurationColumns(db::Query& q)
        : id(q.column(QStringLiteral("id"))),
          make(q.column(QStringLiteral("name2"))),
          model(q.column(QStringLiteral("name1"))),
          volume(q.column(QStringLiteral("name"))),
          engineModel(q.column(QStringLiteral("engine_model"))),
          engineModification(q.column(QStringLiteral("engine_modif"))),
          powerHp(q.column(QStringLiteral("engine_power_hp"))),
          powerKw(q.column(QStringLiteral("engine_power_kw"))),
          productionFrom(q.column(QStringLiteral("prod_date_from"))),
          years(q.column(QStringLiteral("prod_date_text"))) {}
    // The power columns go through number(), and a NULL production start stays empty rather than
    // reading as 0.
    Configuration read(const db::Query& q) const {
        return {q.integer(id),
                q.text(make),
                q.text(model),
                q.text(volume),
                q.text(engineModel),
                q.text(engineModification),
                number(q, powerHp),
                number(q, powerKw),
                q.null(productionFrom) ? std::nullopt : std::optional(q.int64(productionFrom)),
                q.text(years)};
    }
    int id, make, model, volume, engineModel, engineModification, powerHp, powerKw, productionFrom,
        years;
};

// The applicability's row reader.
struct ApplicabilityColumns {
    // Here name_1 feeds the make, name the model and name_2 the volume, a different mapping from
    // ConfigurationColumns.
    explicit ApplicabilityColumns(db::Query& q)
        : make(q.column(QStringLiteral("name_1"))),
          model(q.column(QStringLiteral("name"))),
          volume(q.column(QStringLiteral("name_2"))),
          engineModification(q.column(QStringLiteral("engine_modif"))),
          engineModel(q.column(QStringLiteral("engine_model"))),
          powerHp(q.column(QStringLiteral("engine_power_hp"))),
          powerKw(q.column(QStringLiteral("engine_power_kw"))),
          years(q.column(QStringLiteral("prod_date_text"))),
          note(q.column(QStringLiteral("description"))) {}
    // Initialised by position, so the order follows Applicability's fields: the engine
    // modification comes before the engine model, unlike in Configuration.
    Applicability read(const db::Query& q) const {
        return {
            q.text(make),        q.text(model),      q.text(volume),     q.text(engineModification),
            q.text(engineModel), number(q, powerHp), number(q, powerKw), q.text(years),
            q.text(note)};
    }
    int make, model, volume, engineModification, engineModel, powerHp, powerKw, years, note;
};

}  // namespace

QList<Node> Catalogue::children(int parentId) {
    db::Query& q = statement(sql::kConfsByParent, {parentId});
    const int id = q.column(QStringLiteral("id")), name = q.column(QStringLiteral("name"));
    return allRows(q, [&] { return Node{q.integer(id), q.text(name)}; });
}

QList<Configuration> Catalogue::configurations(Scope scope, int id) {
    // No limit is passed, so the flag only gives firstRows somewhere to write.
    bool more = false;
    return configurations(scope, id, -1, &more);
}

QList<Configuration> Catalogue::configurations(Scope scope, int id, int limit, bool* more) {
    // These are function-local statics, so each text is built once and keeps one address for the
    // program's life. Each scope therefore hands the cache the same constData() pointer on every
    // call.
    static const QByteArray base(sql::kConfigurationsBase);
    // Configurations hang under models, so for a make the statement takes those whose parent is
    // one of the make's children.
    static const QByteArray byMake =
        base + "c.parent_id in (select id from confs where parent_id = :parent_id)";
    static const QByteArray byModel = base + "c.parent_id = :parent_id";
    // For a volume, the value is compared with the configuration row's own id, not with its
    // parent.
    static const QByteArray byVolume = base + "c.id = :id";
    const QByteArray& sql =
        scope == Scope::Make ? byMake : (scope == Scope::Model ? byModel : byVolume);
    // The single value fills :parent_id or :id, whichever the chosen text names.
    db::Query& q = statement(sql.constData(), {id});
    const ConfigurationColumns columns(q);
    return firstRows(
        q, [&] { return columns.read(q); }, limit, more);
}

QList<GroupedProduct> Catalogue::configurationProducts(int confDetailId) {
    db::Query& q = statement(sql::kConfigurationProducts, {confDetailId});
    // Group ids are read as 64-bit and product ids as int.
    const int groupId = q.column(QStringLiteral("grp_id")),
              group = q.column(QStringLiteral("grp_name")), id = q.column(QStringLiteral("id")),
              code = q.column(QStringLiteral("prod_num")),
              note = q.column(QStringLiteral("description"));
    return allRows(q, [&] {
        return GroupedProduct{q.int64(groupId), q.text(group), q.integer(id), q.text(code),
                              q.text(note)};
    });
}

QList<CodeHit> Catalogue::ownCodes(const QString& pattern, int limit, bool* more) {
    // The pattern is not escaped here, so a % or _ the user typed stays a wildcard; only
    // similarCodes escapes them.
    db::Query& q = statement(sql::kCodeSearch, {likeContaining(pattern)});
    const int id = q.column(QStringLiteral("id")), name = q.column(QStringLiteral("name"));
    return firstRows(
        q,
        [&] {
            return CodeHit{q.integer(id), q.text(name), {}, {}};
        },
        limit, more);
}

QList<CodeHit> Catalogue::similarCodes(SearchKind kind, const QString& typed) {
    const QString loose = looseCode(typed);
    // With an empty loose form the own-code pattern would be "%%" and match every code, so nothing
    // is offered instead.
    if (loose.isEmpty())
        return {};
    try {
        if (kind == SearchKind::OwnCode) {
            // Backslash-escaped so that a % or _ left in the loose form matches only itself, which
            // is the escape the own-code search uses.
            QString pattern = loose;
            pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"))
                .replace(QLatin1Char('_'), QStringLiteral("\\_"));
            db::Query& q = statement(sql::kSimilarOwnCodes, {likeContaining(pattern)});
            const int id = q.column(QStringLiteral("id")), name = q.column(QStringLiteral("name"));
            return allRows(q, [&] { return CodeHit{q.integer(id), q.text(name), {}, {}}; });
        }
        // The loose forms that start with the input's: below it with its last character raised.
        // A shorter input is too vague for that: the range holds the equal ones only.
        QString upper = loose;
        // Worked examples: "AB12" gives the range from "AB12" up to "AB13", which holds every
        // loose form that starts with it. "AB1" gives the range from "AB1" up to "AB1" followed by
        // U+0001, which holds only "AB1" itself.
        if (loose.size() >= 4)
            upper.back() = QChar(char16_t(upper.back().unicode() + 1));
        else
            upper += QChar(u'\x01');
        db::Query& q = statement(sql::kSimilarCrossCodes, {loose, upper});
        const int id = q.column(QStringLiteral("id")), name = q.column(QStringLiteral("name")),
                  code = q.column(QStringLiteral("code")),
                  brand = q.column(QStringLiteral("brand"));
        return allRows(q, [&] {
            return CodeHit{q.integer(id), q.text(name), q.text(code), q.text(brand)};
        });
    } catch (const db::SqlError& e) {
        // A catalogue without loose forms (read-only, never opened for writing) has none to
        // offer; anything else is an error like any other.
        if (e.interrupted() || !e.message().contains(QStringLiteral("similar_codes")))
            throw;
        return {};
    }
}

CodeSearchResult Catalogue::searchCodes(SearchKind kind, const QString& typed) {
    bool more = false;
    return searchCodes(kind, typed, -1, &more);
}

CodeSearchResult Catalogue::searchCodes(SearchKind kind, const QString& typed, int limit,
                                        bool* more) {
    CodeSearchResult result;
    *more = false;
    if (kind == SearchKind::OwnCode) {
        // The exact search gets the trimmed input, while similarCodes and searchWords get the raw
        // text and derive their own forms of it.
        result.hits = ownCodes(trimInput(typed), limit, more);
        if (result.hits.isEmpty())
            result.similar = similarCodes(kind, typed);
        // Each fallback runs only when everything before it found nothing. The word search also
        // needs a searchable word, and it uses its default cap rather than this call's limit, so
        // more never describes it.
        if (result.hits.isEmpty() && result.similar.isEmpty() && hasSearchableWord(typed))
            result.byWords = searchWords(typed);
        return result;
    }
    // The cross search matches competitor codes equal to this normalised form.
    const QString input = normaliseCrossInput(typed);
    db::Query& cross = statement(sql::kCrossSearch, {input});
    const int id = cross.column(QStringLiteral("id")), name = cross.column(QStringLiteral("name")),
              code = cross.column(QStringLiteral("code")),
              brand = cross.column(QStringLiteral("brand"));
    result.hits = firstRows(
        cross,
        [&] {
            return CodeHit{cross.integer(id), cross.text(name), cross.text(code),
                           cross.text(brand)};
        },
        limit, more);
    if (!result.hits.isEmpty())
        return result;
    // Set before the fallback runs, so the flag stays true when the own codes find nothing either
    // and only similar codes remain.
    result.ownCodes = true;
    // This second limited read rewrites more, so afterwards it tells about the own-code hits.
    db::Query& own =
        statement(sql::kOwnCodeFallback, {ownCodeInOrder(input), likeContaining(input)});
    const int ownId = own.column(QStringLiteral("id")),
              ownName = own.column(QStringLiteral("name"));
    result.hits = firstRows(
        own,
        [&] {
            return CodeHit{own.integer(ownId), own.text(ownName), QString(),
                           QStringLiteral("VEXO")};
        },
        limit, more);
    // Similar codes are sought only when the own-code fallback is empty as well.
    if (result.hits.isEmpty())
        result.similar = similarCodes(kind, typed);
    return result;
}

QList<WordHit> Catalogue::searchWords(const QString& typed, int limit) {
    const QStringList words = typedWords(typed);
    // Limit 0 returns before any statement runs; without a word there is nothing to match.
    if (words.isEmpty() || limit == 0)
        return {};
    struct Found {
        bool inDescription;
        QString sortKey;  // folded, so that "ё" sorts as "е"
        WordHit hit;
    };
    QList<Found> found;
    try {
        // Every matching row is read and sorted here, and the limit only cuts the sorted list. The
        // first hits are therefore the best ones, whatever order the statement gives.
        db::Query& q = statement(sql::kWordSearch, {wordMatchExpression(words)});
        const int id = q.column(QStringLiteral("id")), code = q.column(QStringLiteral("name")),
                  description = q.column(QStringLiteral("description"));
        while (q.next()) {
            WordHit hit{q.integer(id), q.text(code), q.text(description)};
            // The description is folded once per row; the folded text serves both as the all-words
            // test and as the sort key.
            QString key = foldWords(hit.description);
            const bool inDescription = matchesWords(words, key);
            found.append({inDescription, std::move(key), std::move(hit)});
        }
    } catch (const db::SqlError& e) {
        // A catalogue without the index (read-only, never opened for writing) offers nothing.
        if (e.interrupted() || !e.message().contains(QStringLiteral("product_words")))
            throw;
        return {};
    }
    // Rows whose description holds the words come first, then rows are ordered by folded
    // description, then by code in plain QString order. With equal descriptions, "A10" comes
    // before "A9" because '1' sorts below '9'.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.inDescription != b.inDescription)
            return a.inDescription;
        const int byDescription = a.sortKey.compare(b.sortKey);
        return byDescription != 0 ? byDescription < 0 : a.hit.code < b.hit.code;
    });
    QList<WordHit> hits;
    for (Found& f : found) {
        // A negative limit never equals a size, so every hit is kept.
        if (limit >= 0 && hits.size() == limit)
            break;
        hits.append(std::move(f.hit));
    }
    return hits;
}

QHash<int, QString> Catalogue::configurationWords(int confDetailId) {
    db::Query& q = statement(sql::kConfigurationWords, {confDetailId});
    QHash<int, QString> words;
    // Column 0 is the product id, and indexedText builds the text from the row. If the statement
    // gives a product twice, the later row's text replaces the earlier one.
    while (q.next())
        words.insert(q.integer(0), indexedText(q));
    return words;
}

std::optional<Card> Catalogue::card(int productId) {
    db::Query& q = statement(sql::kCard, {productId});
    const int id = q.column(QStringLiteral("id")), name = q.column(QStringLiteral("name")),
              group = q.column(QStringLiteral("grp_name")),
              description = q.column(QStringLiteral("description")),
              image = q.column(QStringLiteral("image1"));
    // Only the first row is taken, so for a product with several applications the group is that of
    // the row the statement gives first.
    return firstRow(q, [&] {
        return Card{q.integer(id), q.text(name), q.text(group), q.text(description),
                    q.bytes(image)};
    });
}

QList<Applicability> Catalogue::applicability(int productId) {
    db::Query& q = statement(sql::kApplicability, {productId});
    const ApplicabilityColumns columns(q);
    return allRows(q, [&] { return columns.read(q); });
}

std::optional<Product> Catalogue::product(int productId) {
    db::Query& q = statement(sql::kProduct, {productId});
    const int title = q.column(QStringLiteral("name_1")), code = q.column(QStringLiteral("name")),
              size = q.column(QStringLiteral("size")),
              contents = q.column(QStringLiteral("contents")),
              description = q.column(QStringLiteral("description"));
    // Resolves image1 to image4 by their generated names.
    std::array<int, 4> images;
    for (int i = 0; i < 4; ++i)
        images[i] = q.column(QStringLiteral("image%1").arg(i + 1));
    return firstRow(q, [&] {
        return Product{
            q.text(title),
            q.text(code),
            q.text(size),
            q.text(contents),
            q.text(description),
            {q.bytes(images[0]), q.bytes(images[1]), q.bytes(images[2]), q.bytes(images[3])}};
    });
}

namespace {

// The columns of a product line, resolved once for its statement.
struct LineColumns {
    explicit LineColumns(db::Query& q)
        : id(q.column(QStringLiteral("id"))),
          name(q.column(QStringLiteral("name"))),
          description(q.column(QStringLiteral("description"))),
          descriptionLong(q.column(QStringLiteral("description_long"))),
          purpose(q.column(QStringLiteral("purpose"))),
          image(q.column(QStringLiteral("image"))) {}
    ProductLine read(const db::Query& q) const {
        return {q.integer(id),           q.text(name),    q.text(description),
                q.text(descriptionLong), q.text(purpose), q.bytes(image)};
    }
    int id, name, description, descriptionLong, purpose, image;
};

}  // namespace

QList<ProductLine> Catalogue::productLines() {
    db::Query& q = statement(sql::kProductLines);
    const LineColumns columns(q);
    return allRows(q, [&] { return columns.read(q); });
}

std::optional<ProductLine> Catalogue::productLine(int id) {
    db::Query& q = statement(sql::kProductLine, {id});
    const LineColumns columns(q);
    return firstRow(q, [&] { return columns.read(q); });
}

std::optional<QString> Catalogue::latestDataDate() {
    db::Query& q = statement(sql::kStatusDate, {kCatalogueUpdate, kMediaUpdate});
    const int date = q.column(QStringLiteral("upd_date"));
    return firstRow(q, [&] { return q.text(date); });
}

std::optional<QString> Catalogue::latestCatalogueDate() {
    db::Query& q = statement(sql::kLatestUpdateDate, {kCatalogueUpdate});
    const int date = q.column(QStringLiteral("upd_date"));
    return firstRow(q, [&] { return q.text(date); });
}

std::optional<UpdateRecord> Catalogue::latestCatalogueUpdate() {
    db::Query& q = statement(sql::kLatestUpdate, {kCatalogueUpdate});
    const int id = q.column(QStringLiteral("id")), checked = q.column(QStringLiteral("checked")),
              entryDate = q.column(QStringLiteral("entry_date")),
              hash = q.column(QStringLiteral("hash"));
    return firstRow(q, [&] {
        // Only a stored 1 reads as checked; any other value reads as unchecked.
        return UpdateRecord{q.integer(id), q.integer(checked) == 1, q.text(entryDate),
                            q.text(hash)};
    });
}

namespace {
// Runs a writing statement and commits it, or rolls it back and passes the error on.
template <class Write>
void committed(db::Conn& conn, Write write) {
    // The write and the commit share one try, so a commit that fails is rolled back like a failed
    // write. A failing rollback is swallowed, so the first error, the one that tells what went
    // wrong, is the one rethrown.
    try {
        write();
        conn.commit();
    } catch (const db::SqlError&) {
        try {
            conn.rollback();
        } catch (const db::SqlError&) {
        }
        throw;
    }
}
}  // namespace

void Catalogue::markLatestCatalogueUpdateSeen() {
    committed(conn_, [&] { statement(sql::kMarkLatestChecked, {kCatalogueUpdate}).exec(); });
}

void Catalogue::markUpdateSeen(int id) {
    committed(conn_, [&] { statement(sql::kMarkChecked, {id}).exec(); });
}

bool Catalogue::readOnly() const {
    return conn_.readOnly();
}

QList<NewProduct> Catalogue::newProducts() {
    db::Query& q = statement(sql::kNewProducts);
    const int id = q.column(QStringLiteral("id")), code = q.column(QStringLiteral("name")),
              note = q.column(QStringLiteral("description")),
              groupId = q.column(QStringLiteral("grp_id")),
              group = q.column(QStringLiteral("grp_name"));
    return allRows(q, [&] {
        return NewProduct{q.integer(id), q.text(code), q.text(note), q.int64(groupId),
                          q.text(group)};
    });
}

}  // namespace vexo::catalogue
