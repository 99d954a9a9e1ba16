/*
 * Holds the fixed source data of the demo catalogue generator and turns it into typed vectors on
 * first use. Engines and makes are kept as compact text tables that parseEngines and parseMakes
 * split into Engine and MakeDef records, while product lines and competitor brands are built
 * directly as GroupDef and CrossBrandDef lists. Each of the four public accessors builds its
 * vector once in a function-local static and returns a reference to it, so callers may keep
 * pointers into these vectors. The tables are linked only by names: engine names in kMakes must
 * match kEngines, and brand names in the groups must match makeCrossBrands.
 */
#include "DemoData.h"

namespace vexo::demogen {

namespace {

// Decodes the literal as UTF-8, so the non-ASCII names in the tables keep their letters in the
// resulting QString.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Builds a QStringList from literals through u(), keeping their order; an empty initializer gives
// an empty list.
QStringList list(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items)
        out << u(s);
    return out;
}

// "name volume hp token" per line.
const char* const kEngines = R"(ВАЗ-2103 1.5 71 8V
ВАЗ-2106 1.6 75 8V
ВАЗ-21067 1.6 73 8V
ВАЗ-2108 1.3 64 8V
ВАЗ-21083 1.5 70 8V
ВАЗ-2111 1.5 77 8V
ВАЗ-2112 1.5 91 16V
ВАЗ-21114 1.6 81 8V
ВАЗ-21124 1.6 89 16V
ВАЗ-21126 1.6 98 16V
ВАЗ-21127 1.6 106 16V
ВАЗ-11183 1.6 82 8V
ВАЗ-11186 1.6 87 8V
ВАЗ-21129 1.6 106 16V
ВАЗ-21179 1.8 122 16V
ВАЗ-21214 1.7 83 8V
ВАЗ-2123 1.7 80 8V
K7J 1.4 75 8V
K7M 1.6 82 8V
K4M 1.6 102 16V
H4M 1.6 114 16V
F4R 2.0 135 16V
K9K 1.5 90 dCi
QG16DE 1.6 107 16V
HR16DE 1.6 114 16V
MR20DE 2.0 141 16V
QR25DE 2.5 169 16V
VQ25DE 2.5 182 V6
VQ35DE 3.5 249 V6
CR14DE 1.4 88 16V
ЗМЗ-4063 2.4 110 16V
УМЗ-4216 2.9 107 8V
ISF2.8 2.8 120 TD
ЗМЗ-406 2.3 145 16V
ЗМЗ-4062 2.3 150 16V
ЗМЗ-409 2.7 128 16V
УМЗ-4213 2.9 104 8V
ЗМЗ-514 2.2 114 TD
G4FA 1.4 107 16V
G4LC 1.4 100 16V
G4FC 1.6 123 16V
G4FG 1.6 123 16V
G4FD 1.6 130 GDI
G4GC 2.0 143 16V
G4NA 2.0 150 16V
G4KD 2.0 150 16V
G4KE 2.4 175 16V
G4EC 1.5 102 16V
D4HB 2.2 197 CRDi
1ZR-FE 1.6 124 VVT-i
3ZZ-FE 1.6 110 VVT-i
2ZR-FE 1.8 140 VVT-i
2AZ-FE 2.4 167 VVT-i
2AR-FE 2.5 181 VVT-i
2GR-FE 3.5 249 V6
3ZR-FAE 2.0 158 VVT-i
1AZ-FSE 2.0 150 D-4
2TR-FE 2.7 163 VVT-i
1KD-FTV 3.0 173 D-4D
1GR-FE 4.0 282 V6
CFNA 1.6 105 MPI
CWVA 1.6 110 MPI
CAXA 1.4 122 TSI
BSE 1.6 102 8V
BUD 1.4 80 16V
BME 1.2 64 12V
CBZB 1.2 105 TSI
CDAB 1.8 152 TSI
CCTA 2.0 200 TSI
CAVA 1.4 150 TSI
CBAB 2.0 140 TDI
BFB 1.8 163 T
CDHA 1.8 120 TFSI
CGWB 3.0 310 TFSI
BHK 3.6 280 FSI
HWDA 1.6 100 16V
PNDA 1.6 125 Ti-VCT
QQDB 1.8 125 16V
AODA 2.0 145 16V
SEBA 2.3 161 16V
HUBA 2.5 220 T
FXJA 1.4 80 16V
JQMA 1.6 150 EcoBoost
QVFA 2.2 125 TDCi
PHFA 2.2 115 TDCi
A15SMS 1.5 86 8V
A15MF 1.5 80 8V
G15MF 1.5 85 8V
F16D3 1.6 109 16V
F18D4 1.8 141 16V
F14D3 1.4 94 16V
B12D1 1.2 84 16V
F8CV 0.8 51 6V
B10S1 1.0 63 8V
B15D2 1.5 107 16V
LE5 2.4 167 16V
Z12XEP 1.2 80 16V
Z14XEP 1.4 90 16V
Z16XER 1.6 115 16V
A16XER 1.6 115 16V
Z18XER 1.8 140 16V
A18XER 1.8 140 16V
Z22YH 2.2 155 16V
A20DTH 2.0 160 CDTI
4A91 1.5 109 MIVEC
4G18 1.6 98 16V
4B10 1.8 143 MIVEC
4B11 2.0 150 MIVEC
4B12 2.4 170 MIVEC
4A92 1.6 117 MIVEC
6B31 3.0 230 V6
4M41 3.2 200 DI-D
6G75 3.8 250 V6
Z6 1.6 105 16V
LF 2.0 150 16V
L8 1.8 120 16V
L5 2.5 170 16V
PE 2.0 150 SKYACTIV
PY 2.5 192 SKYACTIV
L3-VDT 2.3 238 T
KFW 1.4 75 8V
TU5JP4 1.6 110 16V
EP6 1.6 120 VTi
EP6CDT 1.6 150 THP
EW7A 1.8 125 16V
EW10A 2.0 140 16V
DV6 1.6 90 HDi
L13Z1 1.4 100 i-VTEC
R18A 1.8 140 i-VTEC
R20A 2.0 150 i-VTEC
K20A 2.0 155 i-VTEC
K24Z 2.4 180 i-VTEC
N46B20 2.0 150 16V
N20B20 2.0 184 16V
N52B25 2.5 218 24V
N52B30 3.0 258 24V
N57D30 3.0 245 d
N62B44 4.4 320 V8
M271 1.8 184 Kompressor
M274 2.0 211 16V
OM651 2.1 170 CDI
OM646 2.1 150 CDI
M272 3.5 272 V6
OM642 3.0 224 CDI
SQR481FC 1.6 119 16V
JLB-4G15 1.5 94 16V
LF479Q3 1.6 106 16V
GW4G15 1.5 105 16V
M16A 1.6 107 VVT
J20A 2.0 140 16V
EJ20 2.0 150 16V
FB20 2.0 150 16V
FB25 2.5 171 16V
B4204T 2.0 245 T
D5244T 2.4 185 D5
G23D 2.3 150 16V
D20DT 2.0 141 Xdi)";

// "Make|model,from,to,engine,...;model,..." per line.
const char* const kMakes =
    R"(ВАЗ|2107,1982,2012,ВАЗ-2103,ВАЗ-2106,ВАЗ-21067;2108,1984,2003,ВАЗ-2108,ВАЗ-21083;2109,1987,2004,ВАЗ-2108,ВАЗ-21083,ВАЗ-2111;2110,1995,2007,ВАЗ-2111,ВАЗ-2112,ВАЗ-21124;2112,1999,2008,ВАЗ-2112,ВАЗ-21124;2114,2001,2013,ВАЗ-2111,ВАЗ-21114,ВАЗ-11183;2115,1997,2012,ВАЗ-2111,ВАЗ-21114;Priora,2007,2018,ВАЗ-21126,ВАЗ-21127;Kalina,2004,2018,ВАЗ-11183,ВАЗ-11186,ВАЗ-21126,ВАЗ-21127;Granta,2011,0,ВАЗ-11186,ВАЗ-21126,ВАЗ-21127;Vesta,2015,0,ВАЗ-21129,ВАЗ-21179,H4M;Largus,2012,0,K7M,K4M,ВАЗ-21129;XRAY,2015,2022,ВАЗ-21129,ВАЗ-21179,H4M;4x4 (Нива),1977,0,ВАЗ-21214
ГАЗ|Газель,1994,2010,ЗМЗ-4063,УМЗ-4216;Газель Бизнес,2010,0,УМЗ-4216,ISF2.8;Газель Next,2013,0,ISF2.8;Волга 3110,1997,2005,ЗМЗ-406,ЗМЗ-4062;Соболь,1998,0,ЗМЗ-4063,УМЗ-4216
УАЗ|Patriot,2005,0,ЗМЗ-409;Hunter,2003,0,ЗМЗ-409,ЗМЗ-514;Буханка (452),1965,0,УМЗ-4213,ЗМЗ-409
Kia|Rio,2011,0,G4FA,G4LC,G4FC,G4FG;Ceed,2007,0,G4FA,G4FC,G4GC,G4FD;Cerato,2009,0,G4FC,G4NA,G4FG;Sportage,2010,0,G4KD,G4NA,D4HB;Soul,2009,2019,G4FC,G4FD;Sorento,2009,2020,G4KE,D4HB;Optima,2010,2020,G4KD,G4KE
Hyundai|Solaris,2010,2022,G4FA,G4FC,G4LC,G4FG;Elantra,2006,0,G4FC,G4GC,G4NA;Accent,1999,2012,G4EC;Tucson,2004,0,G4GC,G4KD,G4NA;Creta,2016,0,G4FG,G4NA;Santa Fe,2006,0,G4KE,D4HB;i30,2007,0,G4FC,G4FD
Renault|Logan,2004,0,K7J,K7M,K4M,H4M;Sandero,2009,0,K7M,K4M,H4M;Duster,2010,0,K4M,F4R,K9K,H4M;Megane,2002,2016,K4M,F4R,K9K;Kaptur,2016,0,H4M,F4R;Fluence,2010,2017,K4M,F4R;Symbol,1999,2012,K7J,K4M
Toyota|Corolla,2006,0,1ZR-FE,3ZZ-FE,2ZR-FE;Camry,2006,0,2AZ-FE,2AR-FE,2GR-FE;RAV4,2005,0,3ZR-FAE,2AR-FE,1AZ-FSE;Land Cruiser Prado,2009,0,2TR-FE,1KD-FTV,1GR-FE;Avensis,2003,2018,3ZZ-FE,2ZR-FE,1AZ-FSE
Volkswagen|Polo,2010,0,CFNA,CWVA,CAXA;Golf,2003,0,BSE,CAXA,CCTA,BUD;Passat,2005,0,CDAB,CCTA,CBAB;Jetta,2005,0,CAXA,BSE,CFNA;Tiguan,2007,0,CAVA,CCTA,CBAB;Touareg,2002,2018,BHK,CGWB
Ford|Focus,2004,2019,HWDA,PNDA,QQDB,AODA;Mondeo,2007,2022,AODA,SEBA,HUBA;Fiesta,2008,2019,FXJA,HWDA;Kuga,2008,0,JQMA,HUBA;Transit,2006,0,QVFA,PHFA
Chevrolet|Lanos,1997,2009,A15SMS;Aveo,2003,2015,B12D1,F14D3,F16D3;Cruze,2009,2015,F16D3,F18D4;Lacetti,2004,2013,F14D3,F16D3,F18D4;Niva,2002,0,ВАЗ-2123;Captiva,2006,2016,LE5,A20DTH
Nissan|Almera,2000,2018,QG16DE,K4M;Qashqai,2006,0,HR16DE,MR20DE;X-Trail,2001,0,MR20DE,QR25DE;Juke,2010,2019,HR16DE;Teana,2003,2016,QR25DE,VQ25DE,VQ35DE;Note,2005,2013,CR14DE,HR16DE
Skoda|Octavia,2004,0,BSE,CAXA,CDAB,CCTA,CFNA,CBAB;Fabia,2000,0,BME,BUD,CFNA;Rapid,2012,0,CFNA,CWVA,CAXA;Superb,2008,0,CDAB,CCTA;Yeti,2009,2018,CBZB,CAXA,CDAB
Daewoo|Nexia,1994,2016,A15MF,G15MF,F16D3;Matiz,1998,2015,F8CV,B10S1;Gentra,2013,2016,B15D2
Mitsubishi|Lancer,2003,2017,4A91,4G18,4B10,4B11;Outlander,2003,0,4B11,4B12,6B31;ASX,2010,0,4A92,4B10,4B11;Pajero,1999,2021,4M41,6G75
Mazda|3,2003,0,Z6,LF,PE;6,2002,0,L8,LF,L5,PE,PY;CX-5,2011,0,PE,PY;CX-7,2006,2012,L3-VDT
Opel|Astra,2004,2015,Z14XEP,Z16XER,A16XER,Z18XER,A18XER;Corsa,2006,2014,Z12XEP,Z14XEP;Vectra,2002,2008,Z18XER,Z22YH;Zafira,2005,2014,Z16XER,Z18XER;Insignia,2008,2017,A18XER,A20DTH
Peugeot|206,1998,2012,KFW,TU5JP4;207,2006,2014,KFW,EP6;307,2001,2008,TU5JP4,EW10A;308,2007,0,EP6,EP6CDT,DV6;408,2012,0,EP6,EP6CDT;Partner,1996,0,TU5JP4,DV6
Citroen|C4,2004,0,TU5JP4,EP6,EP6CDT;C3,2002,0,KFW,EP6;Berlingo,1996,0,TU5JP4,DV6;C5,2001,2017,EW7A,EW10A
Honda|Civic,2005,2021,L13Z1,R18A;Accord,2002,2017,K20A,K24Z;CR-V,2006,0,R20A,K24Z
BMW|3 серия,2005,0,N46B20,N20B20,N52B25,N52B30;5 серия,2003,0,N52B25,N52B30,N20B20;X5,2006,2018,N52B30,N57D30,N62B44
Mercedes-Benz|C-класс,2007,0,M271,M274,OM651;E-класс,2009,0,M271,M274,M272,OM651,OM642;Sprinter,2006,0,OM646,OM651
Audi|A4,2004,0,BFB,CDHA,CCTA,CBAB;A6,2004,0,CDHA,CCTA,CGWB;Q5,2008,0,CCTA,CBAB;A3,2003,0,BSE,CAXA,CDAB
Chery|Tiggo,2005,0,SQR481FC;Amulet,2003,2012,SQR481FC
Geely|MK,2006,2015,JLB-4G15;Emgrand EC7,2009,0,JLB-4G15
Lifan|Solano,2008,2016,LF479Q3;X60,2011,0,LF479Q3
Great Wall|Hover,2005,2016,GW4G15
Suzuki|SX4,2006,0,M16A,J20A;Grand Vitara,2005,2015,M16A,J20A
Subaru|Forester,2002,0,EJ20,FB20,FB25;Impreza,2007,0,FB20,EJ20
Volvo|XC60,2008,2017,B4204T,D5244T
SsangYong|Kyron,2005,2015,G23D,D20DT;Actyon,2006,0,G23D,D20DT)";

// Splits kEngines into one Engine per line and one field per space, in text order, so an engine's
// index in the result is its line position. For example "K9K 1.5 90 dCi" becomes name K9K, volume
// "1.5", hp 90 and token dCi. Each line needs four space-separated fields and no field may contain
// a space; the raw literal starts and ends without a newline, so no empty line reaches the field
// indexing below.
std::vector<Engine> parseEngines() {
    std::vector<Engine> out;
    const QStringList lines = u(kEngines).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char(' '));
        // toInt gives 0 for a field that is not a number; the volume stays text, so "1.6" is shown
        // and later grouped exactly as written rather than as a rounded double.
        out.push_back({f[0], f[1], f[2].toInt(), f[3]});
    }
    return out;
}

// Parses kMakes: each line is one make, "|" separates its name from its models, ";" separates the
// models and "," the fields of one model. For example "A|m1,2000,2010,E1,E2;m2,2005,0,E3" gives
// make A with m1 built 2000 to 2010 on engines E1 and E2, and m2 from 2005, still produced because
// toYear is 0, on E3. Make and model names therefore cannot contain "|", ";" or ",".
std::vector<MakeDef> parseMakes() {
    std::vector<MakeDef> out;
    const QStringList lines = u(kMakes).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char('|'));
        MakeDef make{parts[0], {}};
        // The models of one make keep their text order, which becomes each ModelDef's position and
        // so the base index the tree builder stores.
        const QStringList models = parts[1].split(QLatin1Char(';'));
        for (const QString& m : models) {
            const QStringList f = m.split(QLatin1Char(','));
            // f.mid(3) keeps every field after the two years as the engine list; each must be a
            // name from kEngines, since the tree builder throws on an unknown engine.
            make.models.push_back({f[0], f[1].toInt(), f[2].toInt(), f.mid(3)});
        }
        out.push_back(std::move(make));
    }
    return out;
}

// Lists the product lines, each GroupDef filled positionally in field order: name, long name, null
// flag for the long name, shape, picture slug, group picture flag, weight, byEngine, code pattern,
// size pattern, contents, variants, competitor brands, about sentence and alsoGroup. The order of
// the add calls is the group index used by the weighted group draw and by alsoGroup, so inserting
// or moving a line shifts those indices. The weights add up to 99, so a line's weight is its share
// of the drawn products out of 99.
std::vector<GroupDef> makeGroups() {
    std::vector<GroupDef> g;
    // add moves each definition into g, keeping the order of the calls as the index.
    auto add = [&](GroupDef d) { g.push_back(std::move(d)); };
    // Contents shared by three lines that sell single parts, with or without a fitting
    // instruction.
    const QStringList boxSets = list({"1 шт.", "1 шт., инструкция по установке"});

    // Disc pads, index 0: two GroupDefs share this name and differ only by the long name, which is
    // how the product builder tells them apart. Weight 9 of 99 is the largest share. The size
    // pattern gives three one-decimal numbers, e.g. "123,4 x 52,0 x 17,5". Each variant carries a
    // description and the axle note its application rows get.
    add({u("Тормозные колодки"),
         u("Колодки тормозные дисковые"),
         false,
         Shape::Pads,
         u("pads"),
         true,
         9,
         false,
         u("VX-####"),
         u("{95-155,1} x {45-65,1} x {15-20,1} мм"),
         list({"Комплект 4 шт., датчики износа", "Комплект 4 шт.",
               "Комплект 4 шт., противоскрипные пластины", "Комплект 4 шт., крепёж"}),
         {{u("Колодки тормозные передние"), u("передние")},
          {u("Колодки тормозные задние"), u("задние")},
          {u("Колодки тормозные передние с датчиком износа"), u("передние")}},
         list({"TRW", "ATE", "BOSCH", "FERODO", "TEXTAR", "BREMBO", "LUCAS"}),
         u("Дисковые тормозные колодки с малошумной фрикционной смесью без асбеста."),
         -1});
    // Drum shoes, index 1, under the same name as the disc pads; weight 3 and a single variant, so
    // every shoe product gets the same description and the same rear-axle note.
    add({u("Тормозные колодки"),
         u("Колодки тормозные барабанные"),
         false,
         Shape::Shoes,
         u("shoes"),
         true,
         3,
         false,
         u("VX-5###"),
         u("Ø {180-250} x {30-45} мм"),
         list({"Комплект 4 шт.", "Комплект 4 шт., пружины и рычаг стояночного тормоза"}),
         {{u("Колодки тормозные задние барабанные"), u("задние")}},
         list({"TRW", "ATE", "BOSCH", "FERODO"}),
         u("Барабанные колодки задних тормозных механизмов с приклёпанными накладками."),
         -1});
    // Discs: three variants, so the product builder's pick chooses among front ventilated, front
    // solid and rear descriptions, each with its axle note; three contents options are picked the
    // same way.
    add({u("Тормозные диски"),
         u("Диски тормозные вентилируемые и сплошные"),
         false,
         Shape::Disc,
         u("discs"),
         true,
         7,
         false,
         u("VXB####"),
         u("Ø {240-320} x {10-28} мм"),
         list({"Комплект 2 шт.", "1 шт.", "Комплект 2 шт., винты крепления"}),
         {{u("Диск тормозной передний вентилируемый"), u("передние")},
          {u("Диск тормозной передний"), u("передние")},
          {u("Диск тормозной задний"), u("задние")}},
         list({"TRW", "ATE", "BOSCH", "BREMBO", "TEXTAR", "FERODO"}),
         u("Тормозные диски из серого чугуна с антикоррозионным покрытием."),
         -1});
    // Drums: an empty slug, so the long description has no picture and no asset file is written
    // for this line; weight 2 makes it one of the rarest lines with a group picture.
    add({u("Тормозные барабаны"),
         u("Барабаны тормозные"),
         false,
         Shape::Drum,
         {},
         true,
         2,
         false,
         u("VXB9###"),
         u("Ø {180-250} x {40-60} мм"),
         list({"1 шт."}),
         {{u("Барабан тормозной задний"), u("задние")}},
         list({"TRW", "BOSCH", "BREMBO"}),
         u("Тормозные барабаны с точной балансировкой."),
         -1});
    // Oil filters: byEngine is true, so a product fits configurations sharing an engine rather
    // than one model family; the empty note gives one application row per configuration with no
    // note text.
    add({u("Фильтры масляные"),
         u("Фильтры масляные"),
         false,
         Shape::Filter,
         u("oil"),
         true,
         7,
         true,
         u("VXO###"),
         u("Ø {65-95} x {60-120} мм, резьба M20x1,5"),
         list({"1 шт., уплотнительное кольцо", "1 шт."}),
         {{u("Фильтр масляный"), {}}},
         list({"MANN-FILTER", "MAHLE", "BOSCH", "FILTRON"}),
         u("Полнопоточные масляные фильтры с противодренажным клапаном."),
         -1});
    // Air filters: the size pattern holds three integer ranges, e.g. "250 x 180 x 45", each drawn
    // independently.
    add({u("Фильтры воздушные"),
         u("Фильтры воздушные"),
         false,
         Shape::Panel,
         u("air"),
         true,
         6,
         true,
         u("VXA####"),
         u("{180-320} x {120-240} x {30-60} мм"),
         list({"1 шт."}),
         {{u("Фильтр воздушный"), {}}},
         list({"MANN-FILTER", "MAHLE", "BOSCH", "FILTRON"}),
         u("Воздушные фильтры двигателя из многослойной целлюлозы."),
         -1});
    // Cabin filters: two variants with empty notes; not byEngine, so applications follow one model
    // and its sibling models.
    add({u("Фильтры салона"),
         u("Фильтры салона"),
         false,
         Shape::Panel,
         {},
         true,
         5,
         false,
         u("VXC####"),
         u("{180-300} x {150-240} x {20-35} мм"),
         list({"1 шт."}),
         {{u("Фильтр салона"), {}}, {u("Фильтр салона угольный"), {}}},
         list({"MANN-FILTER", "MAHLE", "BOSCH", "FILTRON"}),
         u("Салонные фильтры, в том числе угольные."),
         -1});
    // Fuel filters: byEngine with two contents options, one of which a product gets by a random
    // pick.
    add({u("Фильтры топливные"),
         u("Фильтры топливные"),
         false,
         Shape::Filter,
         {},
         true,
         4,
         true,
         u("VXF###"),
         u("Ø {50-80} x {100-160} мм"),
         list({"1 шт.", "1 шт., хомуты"}),
         {{u("Фильтр топливный"), {}}},
         list({"MANN-FILTER", "MAHLE", "BOSCH", "FILTRON"}),
         u("Топливные фильтры тонкой очистки."),
         -1});
    // Plugs: "VXS##" has only 100 distinct codes; once those are taken, the product builder's
    // redraw loop can end only through its alternative, longer code pattern.
    add({u("Свечи зажигания"),
         u("Свечи зажигания"),
         false,
         Shape::Plug,
         u("plugs"),
         true,
         6,
         true,
         u("VXS##"),
         u("M14x1,25, ключ {16-21} мм"),
         list({"Комплект 4 шт.", "1 шт."}),
         {{u("Свеча зажигания"), {}}, {u("Свеча зажигания иридиевая"), {}}},
         list({"NGK", "DENSO", "BOSCH", "CHAMPION"}),
         u("Свечи зажигания с медным и иридиевым центральным электродом."),
         -1});
    // Shocks: the third variant's note holds two sides separated by "|", so each fitting
    // configuration gets two application rows, one per side, while the first two variants give one
    // row each.
    add({u("Амортизаторы"),
         u("Амортизаторы газомасляные"),
         false,
         Shape::Shock,
         u("shocks"),
         true,
         6,
         false,
         u("VXD#####"),
         u("L {300-560} мм, ход {100-220} мм"),
         list({"1 шт., пыльник, отбойник", "1 шт."}),
         {{u("Амортизатор передний газомасляный"), u("передний")},
          {u("Амортизатор задний газомасляный"), u("задний")},
          {u("Амортизатор передний"), u("передний левый|передний правый")}},
         list({"SACHS", "KYB", "MONROE", "BILSTEIN"}),
         u("Газомасляные амортизаторы двухтрубной конструкции."),
         -1});
    // Strut mounts: the shared boxSets contents and one front variant; no slug, so no asset file.
    add({u("Опоры амортизаторов"),
         u("Опоры стоек амортизаторов"),
         false,
         Shape::Bearing,
         {},
         true,
         3,
         false,
         u("VXM####"),
         u("Ø {120-160} мм"),
         boxSets,
         {{u("Опора амортизатора передняя"), u("передние")}},
         list({"SACHS", "KYB", "LEMFORDER", "FEBI"}),
         u("Опоры с подшипником."),
         -1});
    // Springs: the size holds two integers, a length from 250 to 420 and a bar diameter from 10 to
    // 15, drawn independently.
    add({u("Пружины подвески"),
         u("Пружины подвески"),
         false,
         Shape::Spring,
         {},
         true,
         3,
         false,
         u("VXR####"),
         u("L {250-420} мм, Ø прутка {10-15} мм"),
         list({"1 шт.", "Комплект 2 шт."}),
         {{u("Пружина подвески передняя"), u("передние")},
          {u("Пружина подвески задняя"), u("задние")}},
         list({"KYB", "SACHS", "LEMFORDER"}),
         u("Пружины из хромокремниевой стали."),
         -1});
    // Timing belts, index 12, the group the timing kits below name as alsoGroup; byEngine, so a
    // belt fits every configuration of the engines drawn for it.
    add({u("Ремни ГРМ"),
         u("Ремни зубчатые привода ГРМ"),
         false,
         Shape::Belt,
         u("belts"),
         true,
         5,
         true,
         u("VXT###"),
         u("{96-160} зубьев x {19-30,1} мм"),
         list({"1 шт."}),
         {{u("Ремень ГРМ"), {}}},
         list({"GATES", "CONTITECH", "DAYCO", "BOSCH"}),
         u("Зубчатые ремни из HNBR-резины с армированием."),
         -1});
    // Timing kits: alsoGroup 12 puts a second row, with an empty note, into the timing-belt line
    // for about half of each kit's configurations; the contents contain "\n", so the stored text
    // spans several lines.
    add({u("Комплекты ГРМ"),
         u("Комплекты привода ГРМ"),
         false,
         Shape::Belt,
         {},
         true,
         3,
         true,
         u("VXK###"),
         u("{96-160} зубьев x {19-30,1} мм"),
         list({"Комплект ГРМ:\nремень зубчатый 1 шт.;\nролик натяжной 1 шт.;\nролик обводной 1 "
               "шт.;\nболт крепления 2 шт.;\nинструкция по установке.",
               "Комплект ГРМ:\nремень зубчатый 1 шт.;\nролик натяжной 1 шт.;\nпомпа 1 шт.;\n"
               "прокладка помпы 1 шт.;\nсмазка 5 г."}),
         {{u("Комплект ГРМ"), {}}, {u("Комплект ГРМ с помпой"), {}}},
         list({"GATES", "CONTITECH", "DAYCO", "SKF"}),
         u("Всё для замены ремня ГРМ в одной коробке."),
         12});
    // Poly-V belts: the code pattern contains a space, which the product code keeps as written.
    add({u("Ремни поликлиновые"),
         u("Ремни поликлиновые"),
         false,
         Shape::Belt,
         {},
         true,
         3,
         true,
         u("VX 6PK####"),
         u("6 ручьёв x {800-2100} мм"),
         list({"1 шт."}),
         {{u("Ремень поликлиновый"), {}}},
         list({"GATES", "CONTITECH", "DAYCO"}),
         u("Поликлиновые ремни привода навесного оборудования."),
         -1});
    // Pumps: byEngine, with the "pumps" slug, so the long description links a picture and an asset
    // file is made for it when an assets folder is given.
    add({u("Помпы"),
         u("Насосы системы охлаждения"),
         false,
         Shape::Pump,
         u("pumps"),
         true,
         4,
         true,
         u("VXW####"),
         u("Ø крыльчатки {50-80} мм"),
         list({"1 шт., прокладка", "1 шт."}),
         {{u("Насос водяной (помпа)"), {}}},
         list({"HEPU", "GRAF", "SKF", "GATES"}),
         u("Насосы с металлической и пластиковой крыльчаткой."),
         -1});
    // Wheel bearings: "{30-45} x {60-84} x {37-45}" gives three independent integers, so bore,
    // outer diameter and width are not tied to each other.
    add({u("Ступичные подшипники"),
         u("Подшипники ступиц колёс"),
         false,
         Shape::Bearing,
         u("bearings"),
         true,
         5,
         false,
         u("VXH####"),
         u("{30-45} x {60-84} x {37-45} мм"),
         list({"1 шт.", "Комплект: подшипник, гайка, стопорное кольцо"}),
         {{u("Подшипник ступицы передний"), u("передний")},
          {u("Подшипник ступицы задний"), u("задний")}},
         list({"SKF", "FAG", "SNR", "FEBI"}),
         u("Двухрядные радиально-упорные подшипники."),
         -1});
    // Arms: the first two variants name one side each, while the third holds two sides split by
    // "|" and so writes two rows per configuration.
    add({u("Рычаги подвески"),
         u("Рычаги подвески"),
         false,
         Shape::Arm,
         u("arms"),
         true,
         5,
         false,
         u("VXL####"),
         u("L {300-480} мм"),
         list({"1 шт., сайлентблоки, шаровая опора", "1 шт."}),
         {{u("Рычаг подвески передний нижний левый"), u("левый")},
          {u("Рычаг подвески передний нижний правый"), u("правый")},
          {u("Рычаг подвески передний нижний"), u("левый|правый")}},
         list({"LEMFORDER", "TRW", "FEBI"}),
         u("Штампованные и литые рычаги в сборе."),
         -1});
    // Ball joints: the only variant has a two-side note, so every fitting configuration gets
    // exactly two rows.
    add({u("Шаровые опоры"),
         u("Опоры шаровые"),
         false,
         Shape::Arm,
         {},
         true,
         3,
         false,
         u("VXJ####"),
         u("Ø пальца {16-22} мм"),
         boxSets,
         {{u("Опора шаровая нижняя"), u("левый|правый")}},
         list({"LEMFORDER", "TRW", "FEBI"}),
         u("Шаровые опоры с пыльником."),
         -1});
    // Tie rod ends: two single-side variants; the size pattern yields a thread such as "M14x1,5",
    // only the diameter being drawn.
    add({u("Рулевые наконечники"),
         u("Наконечники рулевых тяг"),
         false,
         Shape::Arm,
         {},
         true,
         3,
         false,
         u("VXE####"),
         u("M{12-16}x1,5"),
         boxSets,
         {{u("Наконечник рулевой тяги левый"), u("левый")},
          {u("Наконечник рулевой тяги правый"), u("правый")}},
         list({"LEMFORDER", "TRW", "FEBI"}),
         u("Рулевые наконечники с гайкой."),
         -1});
    // Clutch kits: byEngine, with two contents options and the "clutch" slug.
    add({u("Сцепление"),
         u("Комплекты сцепления"),
         false,
         Shape::Clutch,
         u("clutch"),
         true,
         3,
         true,
         u("VXQ####"),
         u("Ø {190-240} мм, {20-26} шлицев"),
         list({"Комплект: корзина, диск, выжимной подшипник", "Комплект: корзина, диск"}),
         {{u("Комплект сцепления"), {}}},
         list({"SACHS", "LUK", "VALEO"}),
         u("Комплекты сцепления с выжимным подшипником."),
         -1});
    // Thermostats: hasImage is false, so the line gets no group picture and its image_id is
    // written as NULL; the size holds two ranges, a temperature and a diameter.
    add({u("Термостаты"),
         u("Термостаты"),
         false,
         Shape::Filter,
         {},
         false,
         2,
         true,
         u("VX-T###"),
         u("{82-92} °C, Ø {50-64} мм"),
         list({"1 шт., прокладка"}),
         {{u("Термостат"), {}}},
         list({"GATES", "MAHLE", "FEBI"}),
         u("Термостаты с точной температурой открытия."),
         -1});
    // Misc line: an empty long name with nameLongNull true, so name_long is written as NULL, and
    // an empty about, so the generated descriptions carry only the name; no group picture and
    // weight 1.
    add({u("Прочее"),
         {},
         true,
         Shape::Filter,
         {},
         false,
         1,
         false,
         u("VX-9###"),
         u("{20-80} x {20-80} мм"),
         list({"1 шт."}),
         {{u("Датчик ABS"), {}}},
         list({"FEBI"}),
         {},
         -1});
    // Accessories: an empty long name but nameLongNull false, so name_long is an empty string
    // rather than NULL, the second edge case; the about text is empty too.
    add({u("Аксессуары"),
         {},
         false,
         Shape::Panel,
         {},
         true,
         1,
         false,
         u("VX-8###"),
         u("{300-700} мм"),
         list({"1 шт.", "Комплект 2 шт."}),
         {{u("Щётка стеклоочистителя"), u("левый|правый")}},
         list({"BOSCH"}),
         {},
         -1});
    return g;
}

// Competitor brands in a fixed order: an entry's index plus one is its cross_brands id, so
// reordering renumbers every stored cross code. In a pattern '#' becomes a digit and '@' a capital
// letter, everything else is kept, e.g. "##-@@" may become "27-QK". Names must match the brands
// listed in makeGroups and the maker brands of the generator exactly, since an unknown name makes
// the cross-code builder throw.
std::vector<CrossBrandDef> makeCrossBrands() {
    return {
        {u("BOSCH"), list({"0 986 4## ###", "0 451 1## ###", "0 242 2## ###", "1 987 9## ###",
                           "F 026 4## ###"})},
        {u("TRW"), list({"GDB####", "DF####", "JTC####", "JBJ###"})},
        {u("ATE"), list({"13.0460-####.2", "24.01##-####.1"})},
        {u("MANN-FILTER"), list({"W ###/##", "C ####", "CU ####", "WK ###/#"})},
        {u("MAHLE"), list({"OC ###", "LX ####", "LA ###", "KL ###", "TX ## ##D"})},
        {u("NGK"), list({"BKR#E-11", "BCPR#ES", "####"})},
        {u("DENSO"), list({"K##PR-U11", "IK##", "Q##PR-U"})},
        {u("SACHS"), list({"### ###", "3000 ### ###"})},
        {u("KYB"), list({"######", "3#####", "KG####"})},
        {u("GATES"), list({"5###XS", "K015###XS", "6PK####", "WP0###"})},
        {u("SKF"), list({"VKBA ####", "VKPC #####", "VKMA #####"})},
        {u("FEBI"), list({"## ###", "#####"})},
        {u("LEMFORDER"), list({"##### ##", "#### ###"})},
        {u("FERODO"), list({"FDB####", "DDF####"})},
        {u("TEXTAR"), list({"#######", "9#####"})},
        {u("FILTRON"), list({"OP ###", "AP ###/#", "K ####", "PP ###"})},
        {u("CHAMPION"), list({"RC#YC", "OE###"})},
        {u("MONROE"), list({"G####", "E####"})},
        {u("BILSTEIN"), list({"22-######", "19-######"})},
        {u("CONTITECH"), list({"CT####", "6PK####"})},
        {u("DAYCO"), list({"94###", "KTB###"})},
        {u("FAG"), list({"713 6## ###"})},
        {u("SNR"), list({"R###.##", "R1##.##"})},
        {u("LUK"), list({"6## #### ##", "5## ###"})},
        {u("VALEO"), list({"8#####"})},
        {u("HEPU"), list({"P ###", "P7###"})},
        {u("GRAF"), list({"PA####"})},
        {u("BREMBO"), list({"P ## ###", "09.####.##"})},
        {u("LUCAS"), list({"GDB####"})},
        {u("LADA"), list({"21##-#######", "1118-#######"})},
        {u("TOYOTA"), list({"#####-#####"})},
        {u("HONDA"), list({"#####-@@@-###"})},
        {u("HYUNDAI/KIA"), list({"#####-#@@##", "#####-#####"})},
        {u("RENAULT"), list({"##########"})},
        {u("VAG"), list({"#@# ### ### @", "#@#-###-###"})},
        {u("GM"), list({"96.###.##", "96 ### ###"})},
        {u("MERCEDES-BENZ"), list({"A ### ### ## ##", "A:###,###,##,##"})},
    };
}

}  // namespace

// Parses the engine table on the first call only; a function-local static is initialised once even
// when several threads call at once, and the reference stays valid until the program ends.
const std::vector<Engine>& engines() {
    static const std::vector<Engine> e = parseEngines();
    return e;
}

// Same once-only parse for the make table.
const std::vector<MakeDef>& makes() {
    static const std::vector<MakeDef> m = parseMakes();
    return m;
}

// The group list is built once and never changes, so a GroupDef pointer taken from it stays valid,
// which the catalogue builder relies on.
const std::vector<GroupDef>& groups() {
    static const std::vector<GroupDef> g = makeGroups();
    return g;
}

const std::vector<CrossBrandDef>& crossBrands() {
    static const std::vector<CrossBrandDef> b = makeCrossBrands();
    return b;
}

// Linear search by exact, case-sensitive name, returning the first match or -1; callers add one to
// the index to get the cross_brands id.
int crossBrandIndex(const QString& name) {
    const auto& b = crossBrands();
    for (int i = 0; i < static_cast<int>(b.size()); ++i)
        if (b[i].name == name)
            return i;
    return -1;
}

}  // namespace vexo::demogen
