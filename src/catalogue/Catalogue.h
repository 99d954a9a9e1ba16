#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

#include "db/Query.h"

namespace vexo::db {
class Conn;
}

namespace vexo::catalogue {

// A node of the vehicle tree: a make, a model or an engine volume.
struct Node {
    int id = 0;
    QString name;
};

// What a configuration listing is narrowed to.
enum class Scope {
    Make,    // every configuration of every model of the make
    Model,   // every configuration of the model
    Volume,  // the configurations of one engine-volume node
};

// A product that fits a configuration, with its group and the note of that application.
struct GroupedProduct {
    qint64 groupId = 0;
    QString groupName;
    int productId = 0;
    QString code;
    QString note;
};

// A hit of the own-code search.
struct CodeHit {
    int productId = 0;
    QString code;
};

// A hit of the cross-reference search: another maker's code and the brand's product for it.
struct CrossHit {
    QString crossCode;
    QString brand;
    QString code;
    int productId = 0;
};

struct CrossSearchResult {
    QList<CrossHit> hits;
    bool ownCodes = false;  // nothing matched a competitor code; hits are the brand's own codes
};

// The card of the code searches: a product with the group of its first application.
struct Card {
    int productId = 0;
    QString code;
    QString group;
    QString description;
    QByteArray image1;
};

// The product page's product.
struct Product {
    QString title;  // code, a blank and description
    QString code;
    QString size;
    QString contents;
    QString description;
    std::array<QByteArray, 4> images;
};

// A product line (a product group with a long name).
struct ProductLine {
    int id = 0;
    QString name;
    QString description;
    QString descriptionLong;
    QString purpose;
    QByteArray image;
};

// A product that the latest catalogue import added, in one of its groups.
struct NewProduct {
    int productId = 0;
    QString code;
    QString note;
    qint64 groupId = 0;
    QString groupName;
};

// The newest record of a kind of update.
struct UpdateRecord {
    int id = 0;
    bool checked = false;
    QString entryDate;
    QString hash;
    // Names this record among every other, also across copies of the catalogue.
    QString key() const {
        return QString::number(id) + QLatin1Char('|') + entryDate + QLatin1Char('|') + hash;
    }
};

// The catalogue's queries over one connection, on the thread that uses the connection. Each
// statement is prepared once and kept; results come back as values. Database errors are
// db::SqlError.
class Catalogue {
public:
    explicit Catalogue(db::Conn& conn);
    ~Catalogue();

    db::Conn& connection() const { return conn_; }

    // Children of a vehicle tree node, by name; the makes are the children of 0.
    QList<Node> children(int parentId);

    // The configuration grid's rows (columns id, name2, name1, name, engine_model, engine_modif,
    // engine_power_hp, engine_power_kw, prod_date_from, prod_date_to, prod_date_text), in the
    // order SQLite gives them.
    db::Table configurations(Scope scope, int id);
    // The products that fit a configuration, ordered by group name.
    QList<GroupedProduct> configurationProducts(int confDetailId);

    // Codes that contain the text; "%" and "_" act as wildcards, a backslash escapes.
    QList<CodeHit> searchCodes(const QString& text);
    // Competitor codes equal to the normalised input; when there is none, the brand's own codes
    // that contain it.
    CrossSearchResult searchCrossCodes(const QString& normalisedInput);

    // The card of a product; nothing when it has no application (the card joins its group).
    std::optional<Card> card(int productId);
    // Every configuration a product fits (columns name_1 make, name model, name_2 volume,
    // engine_modif, engine_model, engine_power_hp, engine_power_kw, prod_date_text, description).
    db::Table applicability(int productId);
    std::optional<Product> product(int productId);

    QList<ProductLine> productLines();
    std::optional<ProductLine> productLine(int id);

    // "dd.mm.yyyy" of the newest catalogue or media update.
    std::optional<QString> latestDataDate();
    // "dd.mm.yyyy" of the newest catalogue update.
    std::optional<QString> latestCatalogueDate();
    std::optional<UpdateRecord> latestCatalogueUpdate();
    // Both leave the transaction open for the caller to commit.
    void markLatestCatalogueUpdateSeen();
    void markUpdateSeen(int id);
    QList<NewProduct> newProducts();

private:
    db::Query& query(const char* sql);

    db::Conn& conn_;
    struct Statements;
    std::unique_ptr<Statements> statements_;
};

}  // namespace vexo::catalogue
