#include "catalogue/Catalogue.h"

#include <QHash>

#include "catalogue/Sql.h"
#include "db/Conn.h"

namespace vexo::catalogue {

struct Catalogue::Statements {
    QHash<QString, std::shared_ptr<db::Query>> byText;
};

Catalogue::Catalogue(db::Conn& conn) : conn_(conn), statements_(std::make_unique<Statements>()) {}

Catalogue::~Catalogue() = default;

db::Query& Catalogue::query(const char* sql) {
    const QString text = QString::fromUtf8(sql);
    std::shared_ptr<db::Query>& q = statements_->byText[text];
    if (!q) {
        q = std::make_shared<db::Query>(conn_);
        q->setSql(text);
    }
    q->close();
    return *q;
}

namespace {

QString text(const db::Query& q, const char* column) {
    return q.asString(QString::fromLatin1(column));
}

int integer(const db::Query& q, const char* column) {
    return q.asInt(QString::fromLatin1(column));
}

}  // namespace

QList<Node> Catalogue::children(int parentId) {
    db::Query& q = query(sql::kConfsByParent);
    q.bindInt(0, parentId);
    q.open();
    QList<Node> nodes;
    nodes.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next())
        nodes.append({integer(q, "id"), text(q, "name")});
    q.close();
    return nodes;
}

db::Table Catalogue::configurations(Scope scope, int id) {
    static const QByteArray base(sql::kConfigurationsBase);
    static const QByteArray byMake =
        base + "c.parent_id in (select id from confs where parent_id = :parent_id)";
    static const QByteArray byModel = base + "c.parent_id = :parent_id";
    static const QByteArray byVolume = base + "c.id = :id";
    const QByteArray& sql =
        scope == Scope::Make ? byMake : (scope == Scope::Model ? byModel : byVolume);
    db::Query& q = query(sql.constData());
    q.bindInt(0, id);
    q.open();
    return q.takeResult();
}

QList<GroupedProduct> Catalogue::configurationProducts(int confDetailId) {
    db::Query& q = query(sql::kConfigurationProducts);
    q.bindInt(0, confDetailId);
    q.open();
    QList<GroupedProduct> out;
    out.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        out.append({q.asInt64(QStringLiteral("grp_id")), text(q, "grp_name"), integer(q, "id"),
                    text(q, "prod_num"), text(q, "description")});
    }
    q.close();
    return out;
}

QList<CodeHit> Catalogue::searchCodes(const QString& input) {
    db::Query& q = query(sql::kCodeSearch);
    q.bindText(0, QLatin1Char('%') + input + QLatin1Char('%'));
    q.open();
    QList<CodeHit> out;
    out.reserve(q.recordCount());
    const db::Table& t = q.result();
    const int name = t.column(QStringLiteral("name"));
    const int id = t.column(QStringLiteral("id"));
    for (const auto& row : t.rows)
        out.append({row[id].toInt(), db::Query::toDisplayString(row[name])});
    q.close();
    return out;
}

CrossSearchResult Catalogue::searchCrossCodes(const QString& normalisedInput) {
    CrossSearchResult result;
    db::Query& cross = query(sql::kCrossSearch);
    cross.bindText(0, normalisedInput);
    cross.open();
    for (cross.first(); !cross.eof(); cross.next()) {
        result.hits.append(
            {text(cross, "code"), text(cross, "brand"), text(cross, "name"), integer(cross, "id")});
    }
    cross.close();
    if (!result.hits.isEmpty())
        return result;
    result.ownCodes = true;
    db::Query& own = query(sql::kOwnCodeFallback);
    own.bindText(0, QLatin1Char('%') + normalisedInput + QLatin1Char('%'));
    own.open();
    for (own.first(); !own.eof(); own.next())
        result.hits.append(
            {QString(), QStringLiteral("VEXO"), text(own, "name"), integer(own, "id")});
    own.close();
    return result;
}

std::optional<Card> Catalogue::card(int productId) {
    db::Query& q = query(sql::kCard);
    q.bindInt(0, productId);
    q.open();
    std::optional<Card> card;
    if (!q.eof()) {
        card = Card{integer(q, "id"), text(q, "name"), text(q, "grp_name"), text(q, "description"),
                    q.asBytes(QStringLiteral("image1"))};
    }
    q.close();
    return card;
}

db::Table Catalogue::applicability(int productId) {
    db::Query& q = query(sql::kApplicability);
    q.bindInt(0, productId);
    q.open();
    return q.takeResult();
}

std::optional<Product> Catalogue::product(int productId) {
    db::Query& q = query(sql::kProduct);
    q.bindInt(0, productId);
    q.open();
    std::optional<Product> p;
    if (!q.eof()) {
        p = Product{text(q, "name_1"),
                    text(q, "name"),
                    text(q, "size"),
                    text(q, "contents"),
                    text(q, "description"),
                    {q.asBytes(QStringLiteral("image1")), q.asBytes(QStringLiteral("image2")),
                     q.asBytes(QStringLiteral("image3")), q.asBytes(QStringLiteral("image4"))}};
    }
    q.close();
    return p;
}

namespace {

ProductLine lineOf(const db::Query& q) {
    return {integer(q, "id"),       text(q, "name"),
            text(q, "description"), text(q, "description_long"),
            text(q, "purpose"),     q.asBytes(QStringLiteral("image"))};
}

}  // namespace

QList<ProductLine> Catalogue::productLines() {
    db::Query& q = query(sql::kProductLines);
    q.open();
    QList<ProductLine> out;
    out.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next())
        out.append(lineOf(q));
    q.close();
    return out;
}

std::optional<ProductLine> Catalogue::productLine(int id) {
    db::Query& q = query(sql::kProductLine);
    q.bindInt(0, id);
    q.open();
    std::optional<ProductLine> line;
    if (!q.eof())
        line = lineOf(q);
    q.close();
    return line;
}

namespace {
constexpr int kCatalogueUpdate = 1;
constexpr int kMediaUpdate = 3;
}  // namespace

std::optional<QString> Catalogue::latestDataDate() {
    db::Query& q = query(sql::kStatusDate);
    q.bindInt(0, kCatalogueUpdate);
    q.bindInt(1, kMediaUpdate);
    q.open();
    std::optional<QString> date;
    if (!q.eof())
        date = text(q, "upd_date");
    q.close();
    return date;
}

std::optional<QString> Catalogue::latestCatalogueDate() {
    db::Query& q = query(sql::kLatestUpdateDate);
    q.bindInt(0, kCatalogueUpdate);
    q.open();
    std::optional<QString> date;
    if (!q.eof())
        date = text(q, "upd_date");
    q.close();
    return date;
}

std::optional<UpdateRecord> Catalogue::latestCatalogueUpdate() {
    db::Query& q = query(sql::kLatestUpdate);
    q.bindInt(0, kCatalogueUpdate);
    q.open();
    std::optional<UpdateRecord> record;
    if (!q.eof())
        record = UpdateRecord{integer(q, "id"), integer(q, "checked") == 1, text(q, "entry_date"),
                              text(q, "hash")};
    q.close();
    return record;
}

void Catalogue::markLatestCatalogueUpdateSeen() {
    db::Query& q = query(sql::kMarkLatestChecked);
    q.bindInt(0, kCatalogueUpdate);
    q.exec();
}

void Catalogue::markUpdateSeen(int id) {
    db::Query& q = query(sql::kMarkChecked);
    q.bindInt(0, id);
    q.exec();
}

QList<NewProduct> Catalogue::newProducts() {
    db::Query& q = query(sql::kNewProducts);
    q.open();
    QList<NewProduct> out;
    out.reserve(q.recordCount());
    for (q.first(); !q.eof(); q.next()) {
        out.append({integer(q, "id"), text(q, "name"), text(q, "description"),
                    q.asInt64(QStringLiteral("grp_id")), text(q, "grp_name")});
    }
    q.close();
    return out;
}

}  // namespace vexo::catalogue
