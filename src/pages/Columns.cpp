#include "pages/Columns.h"

namespace vexo::pages {

std::vector<ColumnDef> configurationColumns() {
    return {
        {QStringLiteral("name2"), QStringLiteral("Марка"), 110, 100, Qt::AlignLeft},
        {QStringLiteral("name1"), QStringLiteral("Модель"), 90, 90, Qt::AlignLeft},
        {QStringLiteral("name"), QStringLiteral("Объем дв., л."), 171, 60, Qt::AlignLeft},
        {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 110, 100, Qt::AlignLeft},
        {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 117, 70, Qt::AlignLeft},
        {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 101, 0,
         Qt::AlignHCenter, true},
        {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВт"), 101, 0,
         Qt::AlignHCenter, true},
        {QStringLiteral("prod_date_text"), QStringLiteral("Год"), 137, 115, Qt::AlignLeft},
    };
}

std::vector<ColumnDef> applicabilityColumns(ApplicabilityGrid grid) {
    if (grid == ApplicabilityGrid::ProductPage) {
        return {
            {QStringLiteral("name_1"), QStringLiteral("Марка"), 108, 0, Qt::AlignLeft},
            {QStringLiteral("name"), QStringLiteral("Модель"), 104, 0, Qt::AlignLeft},
            {QStringLiteral("name_2"), QStringLiteral("Объем дв., л"), 111, 0, Qt::AlignLeft},
            {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 100, 0, Qt::AlignLeft},
            {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 114, 0, Qt::AlignLeft},
            {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 79, 0,
             Qt::AlignHCenter, true},
            {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВт"), 86, 0,
             Qt::AlignHCenter, true},
            {QStringLiteral("prod_date_text"), QStringLiteral("Год"), 109, 0, Qt::AlignLeft},
            {QStringLiteral("description"), QStringLiteral("Название"), 190, 0, Qt::AlignLeft},
        };
    }
    return {
        {QStringLiteral("name_1"), QStringLiteral("Марка"), 113, 0, Qt::AlignLeft},
        {QStringLiteral("name"), QStringLiteral("Модель"), 104, 0, Qt::AlignLeft},
        {QStringLiteral("name_2"), QStringLiteral("Объем дв., л."), 108, 0, Qt::AlignLeft},
        {QStringLiteral("engine_modif"), QStringLiteral("Модификация"), 110, 0, Qt::AlignLeft},
        {QStringLiteral("engine_model"), QStringLiteral("Двигатель"), 105, 0, Qt::AlignLeft},
        {QStringLiteral("engine_power_hp"), QStringLiteral("Мощность, л.с."), 89, 0,
         Qt::AlignHCenter, true},
        {QStringLiteral("engine_power_kw"), QStringLiteral("Мощность, кВ."), 86, 0,
         Qt::AlignHCenter, true},
        {QStringLiteral("prod_date_text"), QStringLiteral("Дата"), 100, 0, Qt::AlignLeft},
        {QStringLiteral("description"), QStringLiteral("Название"), 151, 0, Qt::AlignLeft},
    };
}

}  // namespace vexo::pages
