#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>

namespace vexo::db {
class Conn;
class Query;
class Statements;
}  // namespace vexo::db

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

// A number of the catalogue (an engine's power), none where the catalogue holds none.
using Number = std::optional<double>;
// As the grids show it: the program's decimal form, "" for none.
QString shownNumber(const Number& n);

// A vehicle configuration, as the configuration grids list it.
struct Configuration {
    int id = 0;  // conf_details.id
    QString make;
    QString model;
    QString volume;
    QString engineModel;
    QString engineModification;
    Number powerHp;
    Number powerKw;
    std::optional<qint64> productionFrom;  // Unix seconds; the period sorts by it
    QString years;                         // " c MM/YYYY по MM/YYYY"
    bool operator==(const Configuration&) const = default;
};

// A configuration a product fits, as the applicability grids list it.
struct Applicability {
    QString make;
    QString model;
    QString volume;
    QString engineModification;
    QString engineModel;
    Number powerHp;
    Number powerKw;
    QString years;  // " c MM/YYYY по MM/YYYY"
    QString note;   // the note of this application
};

// A product that fits a configuration, with its group and the note of that application.
struct GroupedProduct {
    qint64 groupId = 0;
    QString groupName;
    int productId = 0;
    QString code;
    QString note;
};

// The two code searches: by the brand's own part code, and by another maker's code (falling
// back to the brand's own codes).
enum class SearchKind { OwnCode, CrossCode };

// A hit of a code search: the brand's product, and for the cross search the other maker's code
// and brand it replaces (empty, and brand "VEXO", when the search fell back to the own codes).
struct CodeHit {
    int productId = 0;
    QString code;
    QString crossCode;
    QString brand;
    bool operator==(const CodeHit&) const = default;
};

// A product found by the words of its description, contents, size or groups.
struct WordHit {
    int productId = 0;
    QString code;
    QString description;
    bool operator==(const WordHit&) const = default;
};

struct CodeSearchResult {
    QList<CodeHit> hits;
    bool ownCodes = false;  // a cross search that matched no competitor code: the own codes
    // Nothing found: codes that are the input as people type it (see looseCode()), offered
    // beside the answer, never as a hit.
    QList<CodeHit> similar;
    // The own-code search that found neither: the products the input's words name (searchWords),
    // offered after a heading as the similar codes are.
    QList<WordHit> byWords;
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

    // The configurations of a make, a model or an engine volume, in the order SQLite gives them.
    QList<Configuration> configurations(Scope scope, int id);
    // The first `limit` of them (all when limit < 0); `more` tells whether there are others.
    QList<Configuration> configurations(Scope scope, int id, int limit, bool* more);
    // The products that fit a configuration, ordered by group name.
    QList<GroupedProduct> configurationProducts(int confDetailId);

    // A code search of what the user typed, in the search's own form of it (see Codes.h). The
    // own-code search: codes that contain it ("%" and "_" act as wildcards, a backslash
    // escapes). The cross search: competitor codes equal to it; when there is none, the brand's
    // own codes that contain it. When it finds nothing, the similar codes: the own codes whose
    // loose form contains the input's, or, for the cross search, the competitor codes whose
    // loose form is the input's.
    CodeSearchResult searchCodes(SearchKind kind, const QString& typed);
    // Its first `limit` hits (all when limit < 0); `more` tells whether there are others, which
    // searchCodes() gives in the same order after them.
    CodeSearchResult searchCodes(SearchKind kind, const QString& typed, int limit, bool* more);

    // The products whose indexed words each start with one of the typed words (see Words.h),
    // in any order: those whose description holds them all first, then by description and code;
    // at most `limit`. None without the index (WordIndex.h) or without a word.
    QList<WordHit> searchWords(const QString& typed, int limit = kWordHitLimit);
    static constexpr int kWordHitLimit = 200;
    // The indexed text (indexedText()) of each product of a configuration, by product id.
    QHash<int, QString> configurationWords(int confDetailId);

    // The card of a product; nothing when it has no application (the card joins its group).
    std::optional<Card> card(int productId);
    // Every configuration a product fits.
    QList<Applicability> applicability(int productId);
    std::optional<Product> product(int productId);

    QList<ProductLine> productLines();
    std::optional<ProductLine> productLine(int id);

    // "dd.mm.yyyy" of the newest catalogue or media update.
    std::optional<QString> latestDataDate();
    // "dd.mm.yyyy" of the newest catalogue update.
    std::optional<QString> latestCatalogueDate();
    std::optional<UpdateRecord> latestCatalogueUpdate();
    // Both commit; on failure they roll back and pass the database's error on (db::SqlError,
    // a vexo::Error).
    void markLatestCatalogueUpdateSeen();
    void markUpdateSeen(int id);
    // The catalogue file cannot be written (it was opened read-only).
    bool readOnly() const;
    QList<NewProduct> newProducts();

private:
    // The statement of a text, prepared once, bound with these values and ready to run.
    db::Query& statement(const char* sql, std::initializer_list<QVariant> params = {});
    QList<CodeHit> ownCodes(const QString& pattern, int limit, bool* more);
    QList<CodeHit> similarCodes(SearchKind kind, const QString& typed);

    db::Conn& conn_;
    std::unique_ptr<db::Statements> statement_;
};

}  // namespace vexo::catalogue
