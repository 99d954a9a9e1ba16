#include "pages/Columns.h"

namespace vexo::pages {

namespace {

ColumnDef text(const char* field, const char* header, int width, int minWidth = 0) {
    ColumnDef c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    c.width = width;
    c.minWidth = minWidth;
    return c;
}

// The power columns: centred, a power of 0 shown as "-".
ColumnDef power(const char* field, const char* header, int width) {
    ColumnDef c = text(field, header, width);
    c.align = Qt::AlignHCenter;
    c.zeroAsDash = true;
    return c;
}

// The production period: sorted by its start.
ColumnDef period(const char* header, int width, int minWidth = 0, const char* startField = "") {
    ColumnDef c = text("prod_date_text", header, width, minWidth);
    c.period = true;
    c.sortField = QString::fromLatin1(startField);
    return c;
}

}  // namespace

std::vector<ColumnDef> configurationColumns() {
    return {
        text("name2", "Марка", 110, 100),
        text("name1", "Модель", 90, 90),
        text("name", "Объем дв., л.", 171, 60),
        text("engine_modif", "Модификация", 110, 100),
        text("engine_model", "Двигатель", 117, 70),
        power("engine_power_hp", "Мощность, л.с.", 101),
        power("engine_power_kw", "Мощность, кВт", 101),
        period("Год", 137, 115, "prod_date_from"),
    };
}

std::vector<ColumnDef> applicabilityColumns(ApplicabilityGrid grid) {
    if (grid == ApplicabilityGrid::ProductPage) {
        return {
            text("name_1", "Марка", 108),
            text("name", "Модель", 104),
            text("name_2", "Объем дв., л", 111),
            text("engine_modif", "Модификация", 100),
            text("engine_model", "Двигатель", 114),
            power("engine_power_hp", "Мощность, л.с.", 79),
            power("engine_power_kw", "Мощность, кВт", 86),
            period("Год", 109),
            text("description", "Название", 190),
        };
    }
    return {
        text("name_1", "Марка", 113),
        text("name", "Модель", 104),
        text("name_2", "Объем дв., л.", 108),
        text("engine_modif", "Модификация", 110),
        text("engine_model", "Двигатель", 105),
        power("engine_power_hp", "Мощность, л.с.", 89),
        power("engine_power_kw", "Мощность, кВ.", 86),
        period("Дата", 100),
        text("description", "Название", 151),
    };
}

}  // namespace vexo::pages
