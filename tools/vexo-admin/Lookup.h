#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace vexo::catalogue {
class Catalogue;
}

namespace vexo::admin {

// One question a shop's own software asks the catalogue: the three searches of the program and
// a product's details, answered by the same catalogue layer as the pages.
struct LookupQuery {
    enum class Kind { Code, Cross, Vehicle, Product, Words, List };
    Kind kind = Kind::Code;
    // The code or words typed, "MAKE[/MODEL[/VOLUME]]", or the customer's list file.
    QString text;
    int productId = 0;
};

struct LookupAnswer {
    int found = 0;     // hits, configurations, lines of a list, or 1 for a product
    QJsonObject json;  // the documented shape (README, "vexo-admin lookup")
    QString text;      // the same as lines of tab-separated fields, escaped (\t \r \n \\)
};

// Throws vexo::Error for a question that cannot be asked (an empty code, no word, a vehicle path
// with more than three parts, a list file that cannot be read) and db::SqlError for the database.
LookupAnswer lookUp(catalogue::Catalogue& catalogue, const LookupQuery& query);

}  // namespace vexo::admin
