/*
 * Defines the columns of the configuration and applicability grids. Each column pairs a look
 * (header, width, minimum width, alignment) with a text function and an optional sort-key
 * function. inOrder turns a list of enum-and-column pairs into a vector in which the column at
 * index i is the one for enum value i. Both power columns share the same text and key functions.
 * The applicability columns change headers and widths depending on whether the grid is the product
 * page's.
 */
#include "pages/Columns.h"

#include <QRegularExpression>
#include <array>

namespace vexo::pages {

namespace {

// By default a column has no minimum width and is aligned left.
ColumnLook look(const char* header, int width, int minWidth = 0,
                Qt::Alignment align = Qt::AlignLeft) {
    return {QString::fromUtf8(header), width, minWidth, align};
}

// A power column: centred, a power of 0 shown as "-", sorted as a number (none first).
QString powerText(const catalogue::Number& n) {
    // Only a shown text of exactly "0" turns into "-"; every other value is shown as it is.
    const QString t = catalogue::shownNumber(n);
    return t == QLatin1String("0") ? QStringLiteral("-") : t;
}

// A Number with a value gives it as the key. A missing one gives an empty-string key instead.
QVariant numberKey(const catalogue::Number& n) {
    return n ? QVariant(*n) : QVariant(QString());
}

// " c MM/YYYY по MM/YYYY": the start as YYYYMM, 0 without one.
QVariant periodStart(const QString& years) {
    // The pattern is compiled once, and only its first match is used, which is the start date. For
    // example " c 03/2010 по 05/2015" gives 2010 * 100 + 3 = 201003.
    static const QRegularExpression start(QStringLiteral("(\\d{2})/(\\d{4})"));
    const QRegularExpressionMatch m = start.match(years);
    return m.hasMatch() ? m.captured(2).toInt() * 100 + m.captured(1).toInt() : 0;
}

template <class Row, class Enum, size_t N>
std::vector<typename RowModel<Row>::Column> inOrder(
    std::array<std::pair<Enum, typename RowModel<Row>::Column>, N> columns) {
    // The static_assert needs one entry per enum value. The Q_ASSERT, checked in debug builds
    // only, needs each entry to sit at its enum value's position.
    static_assert(N == size_t(Enum::Count), "a column for each of the enum's");
    std::vector<typename RowModel<Row>::Column> out;
    for (size_t i = 0; i < N; ++i) {
        Q_ASSERT(size_t(columns[i].first) == i);
        out.push_back(std::move(columns[i].second));
    }
    return out;
}

}  // namespace

ConfigurationModel* newConfigurationModel(QObject* parent) {
    using C = catalogue::Configuration;
    using Col = ConfigurationColumn;
    using Column = ConfigurationModel::Column;
    const Qt::Alignment centre = Qt::AlignHCenter;
    // The count 8 must equal ConfigurationColumn::Count, or the static_assert in inOrder fails.
    auto columns = inOrder<C, Col, 8>({{
        {Col::Make, Column{look("Марка", 110, 100), [](const C& c) { return c.make; }, {}}},
        {Col::Model, Column{look("Модель", 90, 90), [](const C& c) { return c.model; }, {}}},
        {Col::Volume,
         Column{look("Объем дв., л.", 171, 60), [](const C& c) { return c.volume; }, {}}},
        {Col::Modification,
         Column{
             look("Модификация", 110, 100), [](const C& c) { return c.engineModification; }, {}}},
        {Col::Engine,
         Column{look("Двигатель", 117, 70), [](const C& c) { return c.engineModel; }, {}}},
        {Col::PowerHp, Column{look("Мощность, л.с.", 101, 0, centre),
                              [](const C& c) { return powerText(c.powerHp); },
                              [](const C& c) { return numberKey(c.powerHp); }}},
        {Col::PowerKw, Column{look("Мощность, кВт", 101, 0, centre),
                              [](const C& c) { return powerText(c.powerKw); },
                              [](const C& c) { return numberKey(c.powerKw); }}},
        {Col::Years, Column{look("Год", 137, 115), [](const C& c) { return c.years; },
                            [](const C& c) {
                                // The years column sorts by productionFrom as a number; rows
                                // without it get an empty-string key.
                                return c.productionFrom ? QVariant(double(*c.productionFrom))
                                                        : QVariant(QString());
                            }}},
    }});
    // Rows of this model are identified by the configuration's id.
    return new ConfigurationModel(
        std::move(columns), [](const C& c) { return c.id; }, parent);
}

ApplicabilityModel* newApplicabilityModel(ApplicabilityGrid grid, QObject* parent) {
    using A = catalogue::Applicability;
    using Col = ApplicabilityColumn;
    using Column = ApplicabilityModel::Column;
    // The product page grid gets its own widths and some different headers; every other grid gets
    // the second set.
    const bool page = grid == ApplicabilityGrid::ProductPage;
    const Qt::Alignment centre = Qt::AlignHCenter;
    auto columns = inOrder<A, Col, 9>({{
        {Col::Make, Column{look("Марка", page ? 108 : 113), [](const A& a) { return a.make; }, {}}},
        {Col::Model, Column{look("Модель", 104), [](const A& a) { return a.model; }, {}}},
        {Col::Volume, Column{look(page ? "Объем дв., л" : "Объем дв., л.", page ? 111 : 108),
                             [](const A& a) { return a.volume; },
                             {}}},
        {Col::Modification, Column{look("Модификация", page ? 100 : 110),
                                   [](const A& a) { return a.engineModification; },
                                   {}}},
        {Col::Engine,
         Column{look("Двигатель", page ? 114 : 105), [](const A& a) { return a.engineModel; }, {}}},
        {Col::PowerHp, Column{look("Мощность, л.с.", page ? 79 : 89, 0, centre),
                              [](const A& a) { return powerText(a.powerHp); },
                              [](const A& a) { return numberKey(a.powerHp); }}},
        {Col::PowerKw, Column{look(page ? "Мощность, кВт" : "Мощность, кВ.", 86, 0, centre),
                              [](const A& a) { return powerText(a.powerKw); },
                              [](const A& a) { return numberKey(a.powerKw); }}},
        {Col::Years,
         Column{look(page ? "Год" : "Дата", page ? 109 : 100), [](const A& a) { return a.years; },
                [](const A& a) { return periodStart(a.years); }}},
        {Col::Note,
         Column{look("Название", page ? 190 : 151), [](const A& a) { return a.note; }, {}}},
    }});
    // No id function is given, unlike the configuration model.
    return new ApplicabilityModel(std::move(columns), {}, parent);
}

}  // namespace vexo::pages
