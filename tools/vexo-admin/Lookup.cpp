/*
 * Answers the admin tool's catalogue lookups, each both as a JSON object and as tab-separated text
 * records. lookUp hands the query to one builder per kind. Each builder fills a LookupAnswer with
 * the number of items found, a JSON object that echoes the query next to the count and the items,
 * and one escaped text line per item. Code and cross searches that find nothing also list similar
 * codes. A customer list is matched line by line, trying the stored id while its code still
 * matches and the code otherwise.
 */
#include "Lookup.h"

#include <QJsonArray>

#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "catalogue/Words.h"
#include "core/CustomerList.h"
#include "core/Error.h"

namespace vexo::admin {

namespace {

// An absent number becomes JSON null rather than 0, so a missing power can be told apart from a
// real zero, and in text it becomes an empty field.
QJsonValue number(const catalogue::Number& n) {
    return n ? QJsonValue(*n) : QJsonValue(QJsonValue::Null);
}

// Finds a node by its name among the children of `parent`, without regard to letter case.
std::optional<catalogue::Node> child(catalogue::Catalogue& c, int parent, const QString& name) {
    // Only the first match is returned; the searched name is trimmed but the children's names are
    // not, so a child whose stored name has stray spaces never matches.
    for (const catalogue::Node& n : c.children(parent))
        if (n.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return n;
    return std::nullopt;
}

QJsonObject configurationJson(const catalogue::Configuration& c) {
    return QJsonObject{
        {QStringLiteral("id"), c.id},
        {QStringLiteral("make"), c.make},
        {QStringLiteral("model"), c.model},
        {QStringLiteral("volume"), c.volume},
        {QStringLiteral("modification"), c.engineModification},
        {QStringLiteral("engine"), c.engineModel},
        {QStringLiteral("powerHp"), number(c.powerHp)},
        {QStringLiteral("powerKw"), number(c.powerKw)},
        {QStringLiteral("years"), c.years.trimmed()},
    };
}

QJsonObject applicabilityJson(const catalogue::Applicability& a) {
    return QJsonObject{
        {QStringLiteral("make"), a.make},
        {QStringLiteral("model"), a.model},
        {QStringLiteral("volume"), a.volume},
        {QStringLiteral("modification"), a.engineModification},
        {QStringLiteral("engine"), a.engineModel},
        {QStringLiteral("powerHp"), number(a.powerHp)},
        {QStringLiteral("powerKw"), number(a.powerKw)},
        {QStringLiteral("years"), a.years.trimmed()},
        {QStringLiteral("note"), a.note},
    };
}

// A character that would split or reorder a record on a terminal or in a reader: the C0 and C1
// controls, DEL, the Unicode line and paragraph separators and the bidirectional controls
// (which can make a field display as another).
bool mustEscape(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x061C ||
           u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

// One record of the text output. A tab or line end inside a field would split it, so every field
// goes with the escapes PostgreSQL's COPY text format writes (mysql --batch nearly the same): \t,
// \r, \n, and \\ for the backslash itself; every other character of mustEscape as \uXXXX.
// Nothing is lost; a reader undoes them in one pass.
QString escaped(const QString& field) {
    // Works per UTF-16 unit, so a character outside the BMP passes as its two surrogates
    // untouched; "a<TAB>b" becomes a, backslash, t, b.
    QString s;
    s.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
            case u'\\':
                s += QStringLiteral("\\\\");
                break;
            case u'\t':
                s += QStringLiteral("\\t");
                break;
            case u'\r':
                s += QStringLiteral("\\r");
                break;
            case u'\n':
                s += QStringLiteral("\\n");
                break;
            default:
                if (mustEscape(c.unicode()))
                    s += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
                else
                    s += c;
        }
    }
    return s;
}

QString line(const QStringList& fields) {
    QStringList out;
    for (const QString& f : fields)
        out << escaped(f);
    // Every record ends in a newline, even one with a single field, so a reader can split the text
    // on line ends alone; fields are escaped first, so a tab inside one can never be taken for a
    // separator.
    return out.join(QLatin1Char('\t')) + QLatin1Char('\n');
}

// Renders a JSON field for text output: null becomes an empty field, and a number keeps up to 15
// significant digits, so an id or a power of 150 prints as "150" without ".0". Any other value
// goes through toString.
QString jsonText(const QJsonValue& v) {
    if (v.isNull())
        return QString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// The similar codes of a search that found nothing: in JSON a list beside the hits (the same
// item shape), in text a section of its own after a line "similar".
template <class Item, class Fields>
void addSimilar(LookupAnswer& a, const QList<catalogue::CodeHit>& similar, Item item,
                Fields fields) {
    // Only a search with no hits carries similar codes; with hits neither the JSON key nor the
    // text section appears.
    if (a.found > 0)
        return;
    QJsonArray list;
    for (const catalogue::CodeHit& h : similar)
        list.append(item(h));
    // The key is present whenever nothing was found, as an empty list when nothing is similar
    // either, while the text gets its "similar" header only when at least one code follows it.
    a.json.insert(QStringLiteral("similar"), list);
    if (similar.isEmpty())
        return;
    a.text += line({QStringLiteral("similar")});
    for (const catalogue::CodeHit& h : similar)
        a.text += line(fields(h));
}

QJsonObject codeItem(const catalogue::CodeHit& h) {
    return {{QStringLiteral("id"), h.productId}, {QStringLiteral("code"), h.code}};
}
QStringList codeFields(const catalogue::CodeHit& h) {
    return {QString::number(h.productId), h.code};
}
QJsonObject crossItem(const catalogue::CodeHit& h) {
    return {{QStringLiteral("crossCode"), h.crossCode},
            {QStringLiteral("brand"), h.brand},
            {QStringLiteral("code"), h.code},
            {QStringLiteral("productId"), h.productId}};
}
QStringList crossFields(const catalogue::CodeHit& h) {
    return {h.crossCode, h.brand, h.code, QString::number(h.productId)};
}

LookupAnswer codes(catalogue::Catalogue& c, const QString& typed) {
    // The trimmed input is both searched and echoed in the query; input that is empty after
    // trimming throws instead of answering with nothing found.
    const QString input = catalogue::trimInput(typed);
    if (input.isEmpty())
        throw Error(QStringLiteral("the code is empty"));
    const catalogue::CodeSearchResult r = c.searchCodes(catalogue::SearchKind::OwnCode, input);
    LookupAnswer a;
    QJsonArray products;
    for (const catalogue::CodeHit& h : r.hits) {
        products.append(codeItem(h));
        a.text += line(codeFields(h));
    }
    a.found = static_cast<int>(products.size());
    a.json = {
        {QStringLiteral("query"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("code")},
                                              {QStringLiteral("text"), input}}},
        {QStringLiteral("found"), a.found},
        {QStringLiteral("products"), products}};
    addSimilar(a, r.similar, codeItem, codeFields);
    return a;
}

LookupAnswer cross(catalogue::Catalogue& c, const QString& typed) {
    // Only the emptiness test uses trimInput: the untrimmed text goes to searchCodes, and the
    // query echoes normaliseCrossInput of it, next to the search's ownCodes.
    if (catalogue::trimInput(typed).isEmpty())
        throw Error(QStringLiteral("the code is empty"));
    const catalogue::CodeSearchResult r = c.searchCodes(catalogue::SearchKind::CrossCode, typed);
    LookupAnswer a;
    QJsonArray hits;
    for (const catalogue::CodeHit& h : r.hits) {
        hits.append(crossItem(h));
        a.text += line(crossFields(h));
    }
    a.found = static_cast<int>(hits.size());
    a.json = {{QStringLiteral("query"),
               QJsonObject{{QStringLiteral("kind"), QStringLiteral("cross")},
                           {QStringLiteral("text"), catalogue::normaliseCrossInput(typed)}}},
              {QStringLiteral("found"), a.found},
              {QStringLiteral("ownCodes"), r.ownCodes},
              {QStringLiteral("hits"), hits}};
    addSimilar(a, r.similar, crossItem, crossFields);
    return a;
}

LookupAnswer words(catalogue::Catalogue& c, const QString& typed) {
    // Text without a word to search for throws. The query echoes the whole text trimmed, not split
    // into words, and this kind has no similar section.
    if (catalogue::typedWords(typed).isEmpty())
        throw Error(QStringLiteral("no word to search for"));
    LookupAnswer a;
    QJsonArray products;
    for (const catalogue::WordHit& h : c.searchWords(typed, -1)) {
        products.append(QJsonObject{{QStringLiteral("id"), h.productId},
                                    {QStringLiteral("code"), h.code},
                                    {QStringLiteral("description"), h.description}});
        a.text += line({QString::number(h.productId), h.code, h.description});
    }
    a.found = static_cast<int>(products.size());
    a.json = {
        {QStringLiteral("query"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("words")},
                                              {QStringLiteral("text"), typed.trimmed()}}},
        {QStringLiteral("found"), a.found},
        {QStringLiteral("products"), products}};
    return a;
}

LookupAnswer vehicle(catalogue::Catalogue& c, const QString& path) {
    // Split on every slash: "A/B/C/D" is rejected, while "Ford//" keeps three parts with an empty
    // model and volume, which then match only children with empty names. Only the make must be
    // non-empty.
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() > 3 || parts.first().trimmed().isEmpty())
        throw Error(QStringLiteral("a vehicle is MAKE[/MODEL[/VOLUME]]"));
    QJsonObject query{{QStringLiteral("kind"), QStringLiteral("vehicle")},
                      {QStringLiteral("make"), parts.value(0).trimmed()},
                      {QStringLiteral("model"),
                       parts.size() > 1 ? QJsonValue(parts[1].trimmed()) : QJsonValue::Null},
                      {QStringLiteral("volume"),
                       parts.size() > 2 ? QJsonValue(parts[2].trimmed()) : QJsonValue::Null}};
    LookupAnswer a;
    // The same narrowing as the page's lists: the deepest level named decides.
    std::optional<std::pair<catalogue::Scope, int>> scope;
    // Each deeper level that is named first drops the shallower scope, so a known make with an
    // unknown model yields no scope and zero configurations rather than every configuration of the
    // make.
    if (auto make = child(c, 0, parts[0])) {
        scope = {catalogue::Scope::Make, make->id};
        if (parts.size() > 1) {
            scope.reset();
            if (auto model = child(c, make->id, parts[1])) {
                scope = {catalogue::Scope::Model, model->id};
                if (parts.size() > 2) {
                    scope.reset();
                    if (auto volume = child(c, model->id, parts[2]))
                        scope = {catalogue::Scope::Volume, volume->id};
                }
            }
        }
    }
    QJsonArray configurations;
    if (scope) {
        for (const catalogue::Configuration& row : c.configurations(scope->first, scope->second)) {
            const QJsonObject o = configurationJson(row);
            configurations.append(o);
            QStringList fields;
            // The text fields are read back from the JSON object, so both outputs share one
            // formatting; the order here fixes the column order of each record.
            for (const char* k : {"id", "make", "model", "volume", "modification", "engine",
                                  "powerHp", "powerKw", "years"})
                fields << jsonText(o.value(QLatin1String(k)));
            a.text += line(fields);
        }
    }
    a.found = static_cast<int>(configurations.size());
    a.json = {{QStringLiteral("query"), query},
              {QStringLiteral("found"), a.found},
              {QStringLiteral("configurations"), configurations}};
    return a;
}

LookupAnswer product(catalogue::Catalogue& c, int id) {
    LookupAnswer a;
    QJsonObject query{{QStringLiteral("kind"), QStringLiteral("product")},
                      {QStringLiteral("id"), id}};
    const std::optional<catalogue::Product> p = c.product(id);
    // An unknown id is not an error: the answer has found 0, a null product and no text at all.
    if (!p) {
        a.json = {{QStringLiteral("query"), query},
                  {QStringLiteral("found"), 0},
                  {QStringLiteral("product"), QJsonValue::Null}};
        return a;
    }
    int pictures = 0;
    // Counts only non-empty image blobs, so an empty entry in images is not counted as a picture.
    for (const QByteArray& image : p->images)
        pictures += image.isEmpty() ? 0 : 1;
    QJsonArray applicability;
    // Three fixed records come first (the id line, then size and contents, each labelled), then
    // one record per applicability row; title and picture count appear only in the JSON.
    a.text = line({QString::number(id), p->code, p->description}) +
             line({QStringLiteral("size"), p->size}) +
             line({QStringLiteral("contents"), p->contents});
    for (const catalogue::Applicability& row : c.applicability(id)) {
        const QJsonObject o = applicabilityJson(row);
        applicability.append(o);
        QStringList fields;
        for (const char* k : {"make", "model", "volume", "modification", "engine", "powerHp",
                              "powerKw", "years", "note"})
            fields << jsonText(o.value(QLatin1String(k)));
        a.text += line(fields);
    }
    a.found = 1;
    a.json = {
        {QStringLiteral("query"), query},
        {QStringLiteral("found"), 1},
        {QStringLiteral("product"), QJsonObject{{QStringLiteral("id"), id},
                                                {QStringLiteral("code"), p->code},
                                                {QStringLiteral("title"), p->title},
                                                {QStringLiteral("description"), p->description},
                                                {QStringLiteral("size"), p->size},
                                                {QStringLiteral("contents"), p->contents},
                                                {QStringLiteral("pictures"), pictures},
                                                {QStringLiteral("applicability"), applicability}}}};
    return a;
}

// The product a line of the list names now: by its id while that still has the line's code (an
// update may give ids anew), else by the code.
std::optional<catalogue::Card> listedProduct(catalogue::Catalogue& c, const CustomerLine& l) {
    // An id of 0 or less counts as unset and goes straight to the code search; a card whose code
    // differs from the line's means the id now names another product.
    if (l.productId > 0) {
        if (std::optional<catalogue::Card> card = c.card(l.productId); card && card->code == l.code)
            return card;
    }
    // Only an exact code match among the hits counts, and the first one wins. When its card cannot
    // be read, a card with just the id and code is returned, so the line still counts as in the
    // catalogue.
    for (const catalogue::CodeHit& h : c.searchCodes(catalogue::SearchKind::OwnCode, l.code).hits) {
        if (h.code == l.code) {
            if (std::optional<catalogue::Card> card = c.card(h.productId))
                return card;
            catalogue::Card bare;
            bare.productId = h.productId;
            bare.code = h.code;
            return bare;
        }
    }
    return std::nullopt;
}

LookupAnswer list(catalogue::Catalogue& c, const QString& file) {
    LookupAnswer a;
    QJsonArray lines;
    // Each line of the file yields one item whether matched or not, so found equals the number of
    // lines read and is nonzero for any non-empty list.
    for (const CustomerLine& l : CustomerList::readFile(file)) {
        const std::optional<catalogue::Card> now = listedProduct(c, l);
        // The catalogue's words where it still has the product, the list's own where not.
        const QString description =
            now && !now->description.isEmpty() ? now->description : l.description;
        // Same fallback as the description: an empty catalogue group gives way to the list's own.
        const QString group = now && !now->group.isEmpty() ? now->group : l.group;
        lines.append(QJsonObject{
            {QStringLiteral("productId"), now ? QJsonValue(now->productId) : QJsonValue::Null},
            {QStringLiteral("code"), l.code},
            {QStringLiteral("description"), description},
            {QStringLiteral("group"), group},
            {QStringLiteral("quantity"), l.quantity},
            {QStringLiteral("note"), l.note},
            {QStringLiteral("inCatalogue"), now.has_value()}});
        // An unmatched line gets an empty id field in text and a null productId, with inCatalogue
        // false, in JSON.
        a.text += line({now ? QString::number(now->productId) : QString(), l.code, description,
                        group, QString::number(l.quantity), l.note});
    }
    a.found = static_cast<int>(lines.size());
    a.json = {
        {QStringLiteral("query"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("list")},
                                              {QStringLiteral("file"), file}}},
        {QStringLiteral("found"), a.found},
        {QStringLiteral("lines"), lines}};
    return a;
}

}  // namespace

LookupAnswer lookUp(catalogue::Catalogue& catalogue, const LookupQuery& q) {
    // Each enumerator returns from its own case; the empty answer after the switch is reached only
    // by a kind value outside them, and it reports found as whatever LookupAnswer's default holds.
    switch (q.kind) {
        case LookupQuery::Kind::Code:
            return codes(catalogue, q.text);
        case LookupQuery::Kind::Cross:
            return cross(catalogue, q.text);
        case LookupQuery::Kind::Vehicle:
            return vehicle(catalogue, q.text);
        case LookupQuery::Kind::Product:
            return product(catalogue, q.productId);
        case LookupQuery::Kind::Words:
            return words(catalogue, q.text);
        case LookupQuery::Kind::List:
            return list(catalogue, q.text);
    }
    return {};
}

}  // namespace vexo::admin
