#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "Pictures.h"

namespace vexo::demogen {

struct Engine {
    QString name;    // "ВАЗ-21126", "G4FC"
    QString volume;  // litres as text: "1.6"
    int hp = 0;
    QString token;  // modification word: "16V", "TDI", "CRDi"
};

struct ModelDef {
    QString name;
    int fromYear = 0;
    int toYear = 0;  // 0: still produced
    QStringList engines;
};

struct MakeDef {
    QString name;
    std::vector<ModelDef> models;
};

// One kind of product of a product line: its title and the note of its application rows.
// A note with '|' gives one application row per part on the same configuration.
struct Variant {
    QString description;
    QString note;
};

struct GroupDef {
    QString name;
    QString nameLong;  // empty: not listed as a product line
    bool nameLongNull = false;
    Shape shape = Shape::Disc;
    QString slug;  // picture file name of the long description, empty for none
    bool hasImage = true;
    int weight = 1;         // share of the products
    bool byEngine = false;  // fits all cars with one engine rather than one model family
    QString codePattern;    // '#' digit, '@' capital letter
    QString sizePattern;    // "{a-b}" integer, "{a-b,1}" one decimal (comma)
    QStringList contents;
    std::vector<Variant> variants;
    QStringList brands;  // competitor brands that list the same parts
    QString about;       // one sentence on the line
    int alsoGroup = -1;  // index of a second group some rows of these products are in
};

struct CrossBrandDef {
    QString name;
    QStringList patterns;  // '#' digit, '@' capital letter, others literal
};

const std::vector<Engine>& engines();
const std::vector<MakeDef>& makes();
const std::vector<GroupDef>& groups();
const std::vector<CrossBrandDef>& crossBrands();

// Index of a brand in crossBrands(), -1 when unknown.
int crossBrandIndex(const QString& name);

}  // namespace vexo::demogen
