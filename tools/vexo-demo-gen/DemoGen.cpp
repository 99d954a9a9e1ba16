/*
 * Generates a complete, seeded demo catalogue database plus optional line-picture files. generate
 * checks the output path, runs Builder::build to create every row in memory, starts a Renderer
 * that encodes the distinct pictures to JPEG on worker threads, and lets writeDatabase fill a
 * temporary file in one transaction before that file is renamed over the output. Builder stages
 * run in a fixed order (tree, groups, products, updates, snapshot) because later stages read the
 * vectors of earlier ones, and each stage draws from its own seeded stream so the same seed
 * reproduces the same rows. Pictures are referenced by index, so many image rows can share one
 * rendering.
 */
#include "DemoGen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <tuple>

#include "DemoData.h"
#include "Pictures.h"
#include "Random.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/WordIndex.h"
#include "core/Error.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "db/Schema.h"

namespace vexo::demogen {

namespace {

// Same UTF-8 conversion as in the data file, for the literal texts of this file.
QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Size-dependent settings of the generated catalogue. pcgPerProduct and crossPerProduct act as
// averages: the builder draws between 1 and 2·avg−1 configurations and between 0 and 2·avg cross
// codes per product.
struct Params {
    int products;
    int confTarget;  // 0: a few configurations per engine and model, no generations
    double pcgPerProduct;
    double crossPerProduct;
    bool pool;            // product pictures come from a pool of distinct renderings
    // Indexed by the View value: the number of distinct renderings one shape may have for that
    // view, e.g. with {36, 10, 6} at most 36 part pictures per shape.
    int poolVariants[3];  // per shape: part views, packages, drawings
};

// The full size gives 25000 products spread over about 40000 configurations with pooled pictures;
// any other size gives 320 products and confTarget 0, which makes one model node per model with
// one or two configurations per engine and a separate picture for every image row.
Params paramsFor(Size size) {
    if (size == Size::Full)
        return {25000, 40000, 24.0, 12.0, true, {36, 10, 6}};
    return {320, 0, 12.0, 8.0, false, {0, 0, 0}};
}

// Stream tags: each table draws from its own stream so that a change in one leaves the others.
enum Stream : std::uint64_t {
    // Each tag gives Random::stream a different sequence for the same seed; appending a new tag
    // leaves existing values alone, while changing an existing one changes every row drawn from
    // that stream.
    kTree = 1,
    kConfs,
    kProducts,
    kApplications,
    kCross,
    kPictures,
    kUpdates,
    kSnapshot,
};

// One confs row: makes at the root with parent 0, models under makes and engine volumes under
// models.
struct Node {
    qint64 id;
    qint64 parent;
    QString name;
};

// One conf_details row. confId is the id of the volume node it hangs under, from and to are Unix
// seconds from monthStart with to 0 meaning still produced, and model is -1 for the orphan
// configurations.
struct Conf {
    qint64 id;
    qint64 confId;
    QString engineModel;
    QString engineModif;
    int hp;
    double kw;
    QString prodDate;
    qint64 from;
    qint64 to;
    int model;   // index into models
    int engine;  // index into engines()
};

// A model node, one per generation and body when the tree has variants; base points back to the
// ModelDef, so all generations of one model share its name and engines, and confs lists indices
// into confs_.
struct Model {
    int make;
    int base;  // index of the model within its make
    qint64 nodeId;
    int fromYear;
    int toYear;
    std::vector<int> confs;
};

// def points into the static groups() vector, which never reallocates, so the pointer stays valid
// for the whole run.
struct Group {
    qint64 id;
    const GroupDef* def;
    qint64 imageId;  // 0: none
};

// images holds image ids for the four picture columns, 0 for an empty slot, which is written as
// NULL.
struct Product {
    qint64 id;
    QString name;
    QString size;
    QString contents;
    QString description;
    qint64 images[4] = {0, 0, 0, 0};
    bool isNew = false;
};

// One prod_conf_group row; product, group and conf are database ids, not vector indices.
struct Application {
    qint64 product;
    qint64 group;
    qint64 conf;
    QString note;
};

// brand is the 1-based cross_brands id, i.e. crossBrandIndex plus one.
struct Cross {
    qint64 brand;
    qint64 product;
    QString code;
};

// Several rows may share one picture index, so the images table can hold more rows than there are
// distinct renderings.
struct ImageRow {
    qint64 id;
    int picture;  // index into the distinct pictures
};

// checked false is written as NULL and true as 1.
struct Update {
    QString entryDate;
    QString hash;
    int type;
    qint64 verTs;
    QString version;  // empty: NULL
    bool checked;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
qint64 daysFromCivil(int y, int m, int d) {
    // Moving January and February to the end of the previous year puts the leap day last, so the
    // day of year counted from March needs no leap test. For (1970, 1, 1): y becomes 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
    y -= m <= 2;
    // Floors the division for negative years, since integer / truncates toward zero.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in a 400-year era; subtracting 719468 puts the count at 0 for
    // the reference date traced above.
    return era * 146097 + doe - 719468;
}

// Mid-month at noon UTC, so that the month shown in any local time zone is the same.
qint64 monthStart(int year, int month) {
    // E.g. monthStart(2024, 3): daysFromCivil(2024, 3, 15) is 19797, so the result is 19797·86400
    // + 43200.
    return daysFromCivil(year, month, 15) * 86400 + 43200;
}

// Inverse of daysFromCivil plus the time of day: formats Unix seconds as "YYYY-MM-DD hh:mm:ss" in
// UTC. E.g. 90061 is day 1 and 3661 seconds, "1970-01-02 01:01:01". The timestamps passed in here
// are all after the reference date.
QString utcText(qint64 ts) {
    qint64 days = ts / 86400;
    const qint64 secs = ts % 86400;
    // civil from days
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    // Removes the extra leap-year days (every 4th year, not every 100th, but every 400th) before
    // dividing by 365, so yoe is the year within the era.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March, 0 to 11; 153 days per five months follows the 31/30 pattern of
    // those months.
    const qint64 mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the next calendar year, because the computed year starts in March.
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(y, 4, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(secs / 3600, 2, 10, QLatin1Char('0'))
        .arg(secs / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(secs % 60, 2, 10, QLatin1Char('0'));
}

// Replaces each '#' with a digit and each '@' with a capital letter, one draw per character in
// order, and copies everything else; e.g. "VX-####" becomes "VX-" plus four digits. The number of
// draws depends on the pattern, so editing a pattern shifts every later value of the same stream.
QString fillPattern(const QString& pattern, Random& r) {
    QString out;
    out.reserve(pattern.size());
    for (const QChar c : pattern) {
        if (c == QLatin1Char('#'))
            out += QChar(u'0' + r.range(0, 9));
        else if (c == QLatin1Char('@'))
            out += QChar(u'A' + r.range(0, 25));
        else
            out += c;
    }
    return out;
}

// "{a-b}" integer, "{a-b,1}" one decimal with a comma, as Russian catalogues print sizes.
QString fillSize(const QString& pattern, Random& r) {
    // Copies text outside braces; "{lo-hi}" becomes an integer from r.range(lo, hi), and
    // "{lo-hi,1}" draws ten times the range and prints one decimal after a comma. E.g.
    // "{95-155,1}" draws v from 950 to 1550, and v = 1234 prints "123,4".
    QString out;
    int i = 0;
    while (i < pattern.size()) {
        if (pattern[i] != QLatin1Char('{')) {
            out += pattern[i++];
            continue;
        }
        // end is the brace that closes this range; scanning resumes right after it.
        const int end = pattern.indexOf(QLatin1Char('}'), i);
        const QString pic = pattern.mid(i + 1, end - i - 1);
        const bool decimal = pic.endsWith(QLatin1String(",1"));
        // chopped(2) strips the ",1" marker before splitting at '-', so the bounds must be
        // non-negative integers with no '-' of their own.
        const QStringList lh = QString(decimal ? pic.chopped(2) : pic).split(QLatin1Char('-'));
        const int lo = lh[0].toInt(), hi = lh[1].toInt();
        if (decimal) {
            const int v = r.range(lo * 10, hi * 10);
            // v / 10 and v % 10 split off the tenths, e.g. 950 prints "95,0".
            out += QStringLiteral("%1,%2").arg(v / 10).arg(v % 10);
        } else {
            out += QString::number(r.range(lo, hi));
        }
        i = end + 1;
    }
    return out;
}

// Competitor codes as the catalogue received them: the maker's print form or a shop's variant.
QString punctuationVariant(const QString& code, Random& r) {
    // Picks one of six forms with weights 70, 10, 8, 5, 4 and 3 out of 100: unchanged, separators
    // removed, spaces to dashes, spaces to dots, dashes to spaces, or lower case. E.g. "12
    // 345-6.7" becomes "1234567" in form 1 and "12-345-6.7" in form 2.
    const int style = r.weighted({70, 10, 8, 5, 4, 3});
    QString s = code;
    switch (style) {
        case 1:
            s.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
            break;
        case 2:
            s.replace(QLatin1Char(' '), QLatin1Char('-'));
            break;
        case 3:
            s.replace(QLatin1Char(' '), QLatin1Char('.'));
            break;
        case 4:
            s.replace(QLatin1Char('-'), QLatin1Char(' '));
            break;
        case 5:
            s = s.toLower();
            break;
        default:
            break;
    }
    return s;
}

// Two r.next() values, each padded with zeros to at least 16 hex digits, so the hash has at least
// 32 characters.
QString hexHash(Random& r) {
    QString s;
    for (int i = 0; i < 2; ++i)
        s += QStringLiteral("%1").arg(r.next(), 16, 16, QLatin1Char('0'));
    return s;
}

// Maps a make to the brand whose own part numbers are filed as cross codes; a make with no entry
// gets an empty string, and crossFor then draws only the line's competitor brands. Each value must
// be a name in crossBrands().
QString oeBrandOf(const QString& make) {
    static const std::map<QString, QString> oe = {
        {u("ВАЗ"), u("LADA")},
        {u("Toyota"), u("TOYOTA")},
        {u("Honda"), u("HONDA")},
        {u("Kia"), u("HYUNDAI/KIA")},
        {u("Hyundai"), u("HYUNDAI/KIA")},
        {u("Renault"), u("RENAULT")},
        {u("Volkswagen"), u("VAG")},
        {u("Skoda"), u("VAG")},
        {u("Audi"), u("VAG")},
        {u("Chevrolet"), u("GM")},
        {u("Daewoo"), u("GM")},
        {u("Opel"), u("GM")},
        {u("Mercedes-Benz"), u("MERCEDES-BENZ")},
    };
    const auto it = oe.find(make);
    return it == oe.end() ? QString() : it->second;
}

// Short HTML text: the long name in bold, or the group name when the long name is empty, then the
// about sentence.
QString groupDescription(const GroupDef& g) {
    return QStringLiteral("<b>%1</b><br>%2")
        .arg(g.nameLong.isEmpty() ? g.name : g.nameLong, g.about);
}

// Purpose paragraph with the same fallback from the long name to the name.
QString groupPurpose(const GroupDef& g) {
    return QStringLiteral(
               "<p>%1 VEXO предназначены для замены изношенных деталей при плановом техническом "
               "обслуживании и ремонте легковых автомобилей и лёгких коммерческих автомобилей "
               "отечественного и иностранного производства.</p>")
        .arg(g.nameLong.isEmpty() ? g.name : g.nameLong);
}

// Full HTML page for a line: title and heading use the long name or the name, the fixed body names
// the line by its short name, and a 320×240 picture is linked only when the line has a slug.
QString groupLongDescription(const GroupDef& g) {
    QString html =
        QStringLiteral(
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            "charset=utf-8\"><title>%1</title></head><body>\n<h3>%1 VEXO</h3>\n<p>%2</p>\n")
            .arg(g.nameLong.isEmpty() ? g.name : g.nameLong, g.about);
    html +=
        u("<p>Продукция линии <b>") + g.name +
        u("</b> выпускается на предприятиях с сертифицированной системой менеджмента качества "
          "ISO 9001 и IATF 16949 и проходит выходной контроль каждой партии.</p>\n"
          "<ul>\n<li>размеры и характеристики соответствуют оригинальным деталям;</li>\n"
          "<li>материалы подобраны для климата России: от <b>−40 °C</b> до <b>+50 °C</b>;</li>\n"
          "<li>каждая деталь упакована в индивидуальную коробку с голограммой;</li>\n"
          "<li>в комплект входит всё необходимое для установки.</li>\n</ul>\n");
    // The link points at docs/lines/<slug>.jpg, the same relative path buildProducts queues in
    // assets_ when an assets folder is given.
    if (!g.slug.isEmpty())
        html += QStringLiteral(
                    "<p><img src=\"docs/lines/%1.jpg\" width=\"320\" height=\"240\" "
                    "alt=\"%2\"></p>\n")
                    .arg(g.slug, g.name);
    html +=
        u("<p>Гарантия производителя — <i>12 месяцев</i> или <i>30 000 км</i> пробега при "
          "установке на станции технического обслуживания.</p>\n</body></html>");
    return html;
}

// Builds the whole catalogue in memory; the rows are then written in one transaction.
// The results are public: the writer reads them, nothing else changes them.
class Builder {
public:
    // opt_ is a reference, so the Options passed in must outlive the Builder; params_ is fixed by
    // the size at construction.
    explicit Builder(const Options& o) : opt_(o), params_(paramsFor(o.size)) {}

    // The stage order matters: products need the tree's configurations and the groups' ids, and
    // buildSnapshot reads the renamed entry buildProducts leaves in snapshot_ before replacing the
    // vector.
    void build() {
        buildTree();
        buildGroups();
        buildProducts();
        buildUpdates();
        buildSnapshot();
    }

    const Options& opt_;
    Params params_;
    std::vector<Node> nodes_;
    std::vector<Model> models_;
    std::vector<Conf> confs_;
    std::vector<Group> groups_;
    std::vector<Product> products_;
    std::vector<Application> applications_;
    std::vector<Cross> cross_;
    std::vector<ImageRow> images_;
    // Distinct renderings: group pictures first, then product pictures, then asset pictures;
    // ImageRow.picture and assets_ refer to these indices, and Renderer encodes them in the same
    // order.
    std::vector<Picture> pictures_;
    // Filled only when an assets folder is set: a path relative to that folder and the picture
    // rendered for it.
    std::vector<std::pair<QString, int>> assets_;  // relative file, picture index
    std::vector<Update> updates_;
    // During buildProducts only renamed products with their older names; after buildSnapshot the
    // whole earlier product list written to _m_products.
    std::vector<std::pair<qint64, QString>> snapshot_;

private:
    void buildTree();
    void addConfs(Random& r, int model, const std::vector<int>& engineIdx, qint64 nodeId, int count,
                  bool allCombos);
    void buildGroups();
    void buildProducts();
    void applyProduct(Random& r, const Product& p, int group, const Variant& v, int forceAlso,
                      int& homeMake);
    void crossFor(Random& r, const Product& p, int group, int homeMake);
    qint64 picture(Shape shape, View view, const QString& label, Random& r);
    void buildUpdates();
    void buildSnapshot();

    // Node ids start at 1, configuration ids at 50001 and image ids at 1; group ids come from
    // buildGroups and product ids from buildProducts.
    qint64 nextNode_ = 1;
    qint64 nextConf_ = 50001;
    qint64 nextImage_ = 1;
    // Maps (shape, view, variant) to a picture index, so equal keys reuse one rendering in pool
    // mode.
    std::map<std::tuple<int, int, int>, int> pool_;
    // Indexed by engine index; holds confs_ indices, including the orphan configurations.
    std::vector<std::vector<int>> confsByEngine_;
    // models_ indices per make index, the sibling list applyProduct draws from.
    std::vector<std::vector<int>> modelsOfMake_;
    // confs_ indices of the configurations under the parentless node; they are the last entries of
    // confs_.
    std::vector<int> orphanConfs_;
};

// Index is the gearbox code gb in addConfs; only the first two are used for models that start
// before 2005.
const char* const kGearboxes[] = {"MT", "AT", "CVT", "AMT"};

// Appends configurations under one volume node of a model, or of no model when model is -1,
// recording each in the model's list and in confsByEngine_. With allCombos the count argument is
// ignored and replaced by the number of generated combinations.
void Builder::addConfs(Random& r, int model, const std::vector<int>& engineIdx, qint64 nodeId,
                       int count, bool allCombos) {
    // The orphan has no model, so it is treated as produced from 2011 onward.
    const int fromYear = model >= 0 ? models_[model].fromYear : 2011;
    const int toYear = model >= 0 ? models_[model].toYear : 0;
    // robotised and variator boxes came with the newer models only
    const int boxes = fromYear >= 2005 ? 4 : 2;
    // Every engine and gearbox pair; e.g. two engines on a model from 2005 give 8 pairs, which the
    // loop below draws with repetition.
    std::vector<std::pair<int, int>> combos;  // engine, gearbox
    for (int e : engineIdx)
        for (int g = 0; g < boxes; ++g)
            combos.push_back({e, g});
    if (allCombos) {
        // a small catalogue: every engine with a manual box, some with an automatic
        combos.clear();
        for (int e : engineIdx) {
            combos.push_back({e, 0});
            // 70% of the engines also get one automatic-type box chosen from index 1 to boxes−1.
            if (r.chance(0.7))
                combos.push_back({e, r.range(1, boxes - 1)});
        }
        count = static_cast<int>(combos.size());
    }
    const int lastYear = 2024;
    for (int i = 0; i < count; ++i) {
        // Without allCombos pairs are drawn with replacement, so two configurations of one node
        // may share engine and gearbox and differ only in dates, power or 4WD.
        const auto [ei, gb] = allCombos ? combos[i] : combos[r.below(combos.size())];
        const Engine& e = engines()[ei];
        Conf c;
        c.id = nextConf_++;
        c.confId = nodeId;
        c.engine = ei;
        c.model = model;
        c.engineModel = e.name;
        // The && skips the draw when allCombos, so the small catalogue's stream is not consumed
        // here.
        const bool awd = !allCombos && r.chance(0.15);
        c.engineModif =
            QStringLiteral("%1 %2 %3").arg(e.volume, e.token, QLatin1String(kGearboxes[gb]));
        if (awd)
            c.engineModif += QStringLiteral(" 4WD");
        // 40% of the varied configurations move the power by a multiple of 5 between −15 and +15;
        // e.g. 98 hp with a draw of −2 gives 88.
        c.hp = e.hp + (allCombos || r.chance(0.6) ? 0 : r.range(-3, 3) * 5);
        // Kilowatts from horsepower at 0.73549875 kW per hp, rounded to one decimal: 98 hp gives
        // 72.0788… and so 72.1.
        c.kw = std::round(c.hp * 0.73549875 * 10.0) / 10.0;
        const int endYear = toYear == 0 ? lastYear : toYear;
        int y0 = fromYear, mo0 = r.range(1, 12);
        int y1 = 0, mo1 = 0;
        // Models spanning more than two years start each configuration at a random year before the
        // end; shorter spans, and the small catalogue, start at the model's first year.
        if (!allCombos && endYear - fromYear > 2)
            y0 = r.range(fromYear, endYear - 1);
        // Open-ended only for models still produced: always in the small catalogue, half the time
        // otherwise.
        const bool open = toYear == 0 && (allCombos || r.chance(0.5));
        if (!open) {
            // y1 is at least y0 + 1, so a range never ends in its start year; the small catalogue
            // runs to the model's last year, or 2024 when still produced.
            y1 = std::max(y0 + 1, allCombos ? endYear : r.range(y0 + 1, endYear));
            mo1 = r.range(1, 12);
        }
        c.from = monthStart(y0, mo0);
        c.to = open ? 0 : monthStart(y1, mo1);
        // E.g. March 2012 to November 2018 prints "03.2012 - 11.2018"; an open range ends with a
        // fixed word instead of a month.
        c.prodDate =
            QStringLiteral("%1.%2 - ").arg(mo0, 2, 10, QLatin1Char('0')).arg(y0) +
            (open ? u("н.в.") : QStringLiteral("%1.%2").arg(mo1, 2, 10, QLatin1Char('0')).arg(y1));
        // The index is taken before push_back, so it equals the position of the configuration
        // about to be added.
        if (model >= 0)
            models_[model].confs.push_back(static_cast<int>(confs_.size()));
        confsByEngine_[ei].push_back(static_cast<int>(confs_.size()));
        confs_.push_back(std::move(c));
    }
}

// Builds the make, model and volume nodes and then the configurations under each volume. Node
// draws use kTree and configuration draws kConfs, so changing configuration counts does not rename
// bodies. Volumes are collected first because the per-volume share of confTarget needs their
// total.
void Builder::buildTree() {
    Random r = Random::stream(opt_.seed, kTree);
    Random rc = Random::stream(opt_.seed, kConfs);
    confsByEngine_.assign(engines().size(), {});
    QHash<QString, int> engineIndex;
    for (int i = 0; i < static_cast<int>(engines().size()); ++i)
        engineIndex.insert(engines()[i].name, i);

    static const char* const kRoman[] = {"I", "II", "III", "IV"};
    static const char* const kBodies[] = {"седан", "хэтчбек", "универсал"};
    // True only for the full size: model names then carry a generation numeral and a body, and
    // configurations are varied rather than one per engine.
    const bool variants = params_.confTarget > 0;

    struct VolumeNode {
        int model;
        qint64 id;
        std::vector<int> engines;
    };
    std::vector<VolumeNode> volumes;
    for (int mk = 0; mk < static_cast<int>(makes().size()); ++mk) {
        const MakeDef& make = makes()[mk];
        const qint64 makeId = nextNode_++;
        nodes_.push_back({makeId, 0, make.name});
        for (int b = 0; b < static_cast<int>(make.models.size()); ++b) {
            const ModelDef& md = make.models[b];
            const int end = md.toYear == 0 ? 2024 : md.toYear;
            int gens = 1, bodies = 1;
            if (variants) {
                // One generation per seven years of production, clamped to four to match kRoman;
                // e.g. from 2011, still produced (end 2024), gives 13 / 7 + 1 = 2.
                gens = std::clamp((end - md.fromYear) / 7 + 1, 1, 4);
                bodies = r.range(1, 3);
            }
            for (int g = 0; g < gens; ++g) {
                // Generations split the span evenly: 2011 to 2024 in two gives 2011–2017 and then
                // 2017 on, with the last generation keeping the model's own toYear, so a
                // still-produced model keeps 0.
                const int gFrom = md.fromYear + (end - md.fromYear) * g / gens;
                const int gTo =
                    g == gens - 1 ? md.toYear : md.fromYear + (end - md.fromYear) * (g + 1) / gens;
                // Bodies follow on from firstBody modulo 3, so up to three bodies of one
                // generation never repeat.
                const int firstBody = r.range(0, 2);
                for (int bo = 0; bo < bodies; ++bo) {
                    QString name = md.name;
                    if (variants)
                        name += QStringLiteral(" %1 %2").arg(QLatin1String(kRoman[g]),
                                                             u(kBodies[(firstBody + bo) % 3]));
                    Model m{mk, b, nextNode_++, gFrom, gTo, {}};
                    nodes_.push_back({m.nodeId, makeId, name});
                    models_.push_back(m);
                    const int mi = static_cast<int>(models_.size()) - 1;
                    if (modelsOfMake_.size() <= static_cast<std::size_t>(mk))
                        modelsOfMake_.resize(mk + 1);
                    modelsOfMake_[mk].push_back(mi);
                    // engine volumes in text order, each with its engines
                    std::map<QString, std::vector<int>> byVolume;
                    // std::map orders the volume texts, so "1.4" comes before "1.6" whatever the
                    // order of the engine list; engines of one volume keep their listed order.
                    for (const QString& en : md.engines) {
                        const int ei = engineIndex.value(en, -1);
                        // An engine name missing from the engine table stops the whole build with
                        // an error.
                        if (ei < 0)
                            throw Error(QStringLiteral("unknown engine %1").arg(en));
                        byVolume[engines()[ei].volume].push_back(ei);
                    }
                    for (auto& [vol, list] : byVolume) {
                        const qint64 vid = nextNode_++;
                        nodes_.push_back({vid, m.nodeId, vol});
                        volumes.push_back({mi, vid, list});
                    }
                }
            }
        }
    }
    // Spreads the configuration target over all volume nodes; e.g. 40000 over 8000 volumes gives
    // 5, and each node then gets lround(5 × (0.5 + unit)), but never fewer than 1.
    const double perVolume =
        variants ? static_cast<double>(params_.confTarget) / static_cast<double>(volumes.size())
                 : 0;
    for (const VolumeNode& v : volumes) {
        const int count =
            variants ? std::max(1, static_cast<int>(std::lround(perVolume * (0.5 + rc.unit()))))
                     : 0;
        // In the small catalogue count is 0 and unused, since allCombos replaces it with the
        // combination count.
        addConfs(rc, v.model, v.engines, v.id, count, !variants);
    }
    // A volume node whose parent is no node: reachable from no make.
    const qint64 orphan = nextNode_++;
    // 900000 + orphan lies above every node id the tree hands out as long as it has fewer than
    // 900000 nodes, so no node is this one's parent.
    nodes_.push_back({orphan, 900000 + orphan, u("1.6")});
    const std::size_t before = confs_.size();
    // Two varied configurations of one engine, added after all others so that their indices are
    // the last in confs_.
    addConfs(rc, -1, {static_cast<int>(engineIndex.value(u("ВАЗ-21126")))}, orphan, 2, false);
    for (std::size_t i = before; i < confs_.size(); ++i)
        orphanConfs_.push_back(static_cast<int>(i));

    // Unknown power: one configuration without any figure, one with horsepower only.
    auto firstConfOf = [&](const QString& modelName) -> Conf* {
        // Compares the base model name from the make table, so the first generation that has
        // configurations is found; returns null when no model of that name has any.
        for (const Model& m : models_)
            if (makes()[m.make].models[m.base].name == modelName && !m.confs.empty())
                return &confs_[m.confs.front()];
        return nullptr;
    };
    if (Conf* c = firstConfOf(u("Буханка (452)"))) {
        // Horsepower and kilowatts both 0 stand for an unknown power.
        c->hp = 0;
        c->kw = 0;
    }
    // Keeps horsepower but clears kilowatts, the horsepower-only case.
    if (Conf* c = firstConfOf(u("Газель")))
        c->kw = 0;
}

void Builder::buildGroups() {
    // Group ids start at 11 and then step by 3 after each multiple of 3: 11, 12, 15, 18, …, since
    // every id after 12 is itself a multiple of 3.
    qint64 id = 11;
    for (const GroupDef& d : groups()) {
        groups_.push_back({id, &d, 0});
        id += 1 + (id % 3 == 0 ? 2 : 0);  // the maker's ids have gaps
    }
}

// Returns a new image id whose row points either at a shared pool picture or at a new one. In pool
// mode the label is ignored and the key (shape, view, variant) decides, with the variant drawn
// below poolVariants for the view; otherwise every call renders a new picture labelled with the
// product code in one of five sizes.
qint64 Builder::picture(Shape shape, View view, const QString& label, Random& r) {
    static const int kSizes[][2] = {{300, 200}, {400, 300}, {480, 360}, {560, 420}, {640, 480}};
    int index;
    if (params_.pool) {
        const int variants = params_.poolVariants[static_cast<int>(view)];
        const auto key =
            std::make_tuple(static_cast<int>(shape), static_cast<int>(view),
                            static_cast<int>(r.below(static_cast<std::uint64_t>(variants))));
        auto it = pool_.find(key);
        if (it == pool_.end()) {
            Picture s;
            s.shape = shape;
            s.view = view;
            // Pool sizes cycle through the first three entries by variant plus view, so equal keys
            // always get the same size.
            const auto& sz = kSizes[(std::get<2>(key) + static_cast<int>(view)) % 3];
            s.width = sz[0];
            s.height = sz[1];
            // Part views carry no text and the other views a fixed label, so one rendering fits
            // any product with the same key.
            s.label = view == View::Part ? QString() : QStringLiteral("VEXO AUTOPARTS");
            // The seed depends on the position in pictures_, so adding or removing an earlier
            // picture changes every later rendering.
            s.seed = opt_.seed * 1000003ULL + pictures_.size();
            pictures_.push_back(s);
            it = pool_.emplace(key, static_cast<int>(pictures_.size()) - 1).first;
        }
        index = it->second;
    } else {
        Picture s;
        s.shape = shape;
        s.view = view;
        const auto& sz = kSizes[r.below(5)];
        s.width = sz[0];
        s.height = sz[1];
        s.label = label;
        s.seed = opt_.seed * 1000003ULL + pictures_.size();
        pictures_.push_back(s);
        index = static_cast<int>(pictures_.size()) - 1;
    }
    // Every call adds an images row, even when the picture behind it is shared.
    const qint64 id = nextImage_++;
    images_.push_back({id, index});
    return id;
}

// Creates the products in order with their pictures, applications and cross codes. Product,
// application and cross draws share the kProducts stream, while picture draws use kPictures, so
// the number of pictures never shifts codes or applications.
void Builder::buildProducts() {
    Random r = Random::stream(opt_.seed, kProducts);
    Random rp = Random::stream(opt_.seed, kPictures);

    // group pictures come first; they are few and always distinct
    for (Group& g : groups_) {
        // Group pictures are 640×480 and seeded from seed and group id, so they do not depend on
        // the products.
        if (!g.def->hasImage)
            continue;
        Picture s;
        s.shape = g.def->shape;
        s.view = View::Part;
        s.width = 640;
        s.height = 480;
        s.label = QStringLiteral("VEXO");
        s.seed = opt_.seed * 7919ULL + static_cast<std::uint64_t>(g.id);
        pictures_.push_back(s);
        g.imageId = nextImage_++;
        images_.push_back({g.imageId, static_cast<int>(pictures_.size()) - 1});
    }
    std::vector<int> weights;
    for (const GroupDef& d : groups())
        weights.push_back(d.weight);
    // Finds a group by name and, when given, by long name; falls back to index 0 when nothing
    // matches.
    auto groupIndexOf = [](const char* name, const char* nameLong) {
        for (int i = 0; i < static_cast<int>(groups().size()); ++i)
            if (groups()[i].name == u(name) && (!nameLong || groups()[i].nameLong == u(nameLong)))
                return i;
        return 0;
    };
    const int gPads = groupIndexOf("Тормозные колодки", "Колодки тормозные дисковые");
    const int gShoes = groupIndexOf("Тормозные колодки", "Колодки тормозные барабанные");
    const int gDiscs = groupIndexOf("Тормозные диски", nullptr);
    const int gOil = groupIndexOf("Фильтры масляные", nullptr);
    const int gKits = groupIndexOf("Комплекты ГРМ", nullptr);
    const int gPlugs = groupIndexOf("Свечи зажигания", nullptr);
    const int gArms = groupIndexOf("Рычаги подвески", nullptr);

    // Fixed products at the start cover the cases every page must handle.
    enum Fixed {
        // Products 0 to 9 take these roles in this order, each in the group at the same position
        // of fixedGroup; every later product draws its group by weight.
        kAllPictures,
        kNoPictures,
        kOnlyThird,
        kSeveralGroups,
        kNoApplication,
        kPercentCode,
        kUnderscoreCode,
        kSameCodeOtherBrand,
        kOrphanConf,
        kRenamed,
        kFixedCount
    };
    // Must follow the order of Fixed; e.g. kSeveralGroups, the fourth entry, uses the timing-kit
    // line, the only line with alsoGroup, so its rows land in two groups.
    const int fixedGroup[kFixedCount] = {gPads, gDiscs, gOil,  gKits,  gPlugs,
                                         gArms, gPads,  gPads, gDiscs, gShoes};

    QSet<QString> codes;
    const int n = params_.products;
    // Product ids start at 100001; 10% of the steps skip 1 to 4 further ids, leaving gaps.
    qint64 nextId = 100001;
    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        const int gi = i < kFixedCount ? fixedGroup[i] : r.weighted(weights);
        const GroupDef& gd = groups()[gi];
        const Variant& v = r.pick(gd.variants);
        Product p;
        p.id = nextId;
        nextId += 1 + (r.chance(0.1) ? r.range(1, 4) : 0);
        // Redraws until the code is unused; 12% of the draws use the longer alternative pattern,
        // which also ends the loop once a line's short pattern has no free codes left.
        do {
            p.name = fillPattern(gd.codePattern, r);
            if (r.chance(0.12))
                p.name = QStringLiteral("VX ") + fillPattern(QStringLiteral("21##-#######"), r);
        } while (codes.contains(p.name));
        // The fixed codes with '%' and '_' replace the name only after the loop, so the draws made
        // above still happen and later products stay the same.
        if (i == kPercentCode)
            p.name = QStringLiteral("VX%2110");
        if (i == kUnderscoreCode)
            p.name = QStringLiteral("VX_2108-3501080");
        codes.insert(p.name);
        p.size = fillSize(gd.sizePattern, r);
        p.contents = r.pick(gd.contents);
        p.description = v.description;
        // The last product is always new and 3% of the others are too, never a fixed one;
        // buildSnapshot leaves new products out, so they show up as added by the last update.
        p.isNew = (i >= kFixedCount && r.chance(0.03)) || last;

        // pictures: most products have one, some none, a few all four (the full catalogue has
        // about one picture row per product)
        int count = params_.pool ? r.weighted({22, 64, 9, 3, 2}) : r.weighted({18, 62, 12, 4, 4});
        // The count draw runs for the fixed cases as well, so overriding it changes no later draw.
        if (i == kAllPictures)
            count = 4;
        if (i == kNoPictures)
            count = 0;
        // Slots one to four hold part, box, part and drawing views; a count of 2 fills only the
        // first two slots.
        const View views[4] = {View::Part, View::Box, View::Part, View::Drawing};
        // kOnlyThird fills slot three alone, leaving slots one, two and four NULL.
        if (i == kOnlyThird) {
            p.images[2] = picture(gd.shape, View::Part, p.name, rp);
        } else {
            for (int s = 0; s < count; ++s)
                p.images[s] = picture(gd.shape, views[s], p.name, rp);
        }

        int homeMake = -1;
        // The last product and kNoApplication get no applications; homeMake then stays -1 and
        // crossFor draws only competitor brands.
        if (i != kNoApplication && !last) {
            applyProduct(r, p, gi, v, i == kSeveralGroups ? 1 : 0, homeMake);
            // The orphan configurations get rows only through this product, because applyProduct
            // drops configurations without a model.
            if (i == kOrphanConf)
                for (int c : orphanConfs_)
                    applications_.push_back({p.id, groups_[gi].id, confs_[c].id, v.note});
        }
        // Every product, the fixed ones included, gets its drawn cross codes before any fixed
        // codes are added.
        crossFor(r, p, gi, homeMake);
        // Three spellings of one code under one brand plus one code under a second brand;
        // kSameCodeOtherBrand below files that second code, with a space, under a third brand, so
        // lookups across spacing and brands have known targets.
        if (i == kAllPictures) {
            const qint64 bosch = crossBrandIndex(QStringLiteral("BOSCH")) + 1;
            for (const char* code : {"0 986 494 195", "0986-494-195", "0986494195"})
                cross_.push_back({bosch, p.id, u(code)});
            cross_.push_back(
                {crossBrandIndex(QStringLiteral("TRW")) + 1, p.id, QStringLiteral("GDB1330")});
        }
        if (i == kSameCodeOtherBrand)
            cross_.push_back(
                {crossBrandIndex(QStringLiteral("LUCAS")) + 1, p.id, QStringLiteral("GDB 1330")});
        // The snapshot keeps an older name with a 0 after the third character, e.g. "VX-1234" was
        // "VX-01234", so this product appears renamed by the last update.
        if (i == kRenamed)
            snapshot_.push_back({p.id, p.name.left(3) + QStringLiteral("0") + p.name.mid(3)});
        products_.push_back(std::move(p));
    }
    // after the products, so that the catalogue is the same with or without asset files
    if (!opt_.assetsDir.isEmpty()) {
        // Asset pictures only for lines with a slug, matching the links written into the long
        // descriptions.
        for (const Group& g : groups_) {
            if (g.def->slug.isEmpty())
                continue;
            Picture s;
            s.shape = g.def->shape;
            s.view = View::Box;
            s.width = 320;
            s.height = 240;
            s.label = QStringLiteral("VEXO ") + g.def->slug.toUpper();
            s.seed = opt_.seed * 7907ULL + static_cast<std::uint64_t>(g.id);
            pictures_.push_back(s);
            assets_.push_back({QStringLiteral("docs/lines/%1.jpg").arg(g.def->slug),
                               static_cast<int>(pictures_.size()) - 1});
        }
    }
}

// Chooses the configurations a product fits and writes its application rows. byEngine lines take
// every configuration of one random engine (one to three engines in the small catalogue); other
// lines take one model plus sibling models of the same make. homeMake comes from the first
// engine's configuration or from the chosen model.
void Builder::applyProduct(Random& r, const Product& p, int group, const Variant& v, int forceAlso,
                           int& homeMake) {
    const GroupDef& gd = groups()[group];
    std::vector<int> candidates;
    if (gd.byEngine) {
        // a small catalogue has few cars per engine: let parts fit a few related engines
        const int engines = params_.confTarget > 0 ? 1 : r.range(1, 3);
        for (int k = 0; k < engines; ++k) {
            // Drawing below the count without the orphans keeps those last entries of confs_ out
            // of this pick, so confs_[c].model is never -1 here.
            const int c = static_cast<int>(r.below(confs_.size() - orphanConfs_.size()));
            const std::vector<int>& more = confsByEngine_[confs_[c].engine];
            candidates.insert(candidates.end(), more.begin(), more.end());
            if (k == 0)
                homeMake = models_[confs_[c].model].make;
        }
    } else {
        const int m = static_cast<int>(r.below(models_.size()));
        candidates = models_[m].confs;
        homeMake = models_[m].make;
        // parts are shared across a maker's related models
        const int siblings = params_.confTarget > 0 ? (r.chance(0.35) ? 1 : 0) : r.range(1, 4);
        for (int k = 0; k < siblings; ++k) {
            const std::vector<int>& family = modelsOfMake_[homeMake];
            const int other = family[r.below(family.size())];
            if (other != m)
                candidates.insert(candidates.end(), models_[other].confs.begin(),
                                  models_[other].confs.end());
        }
    }
    // Sorting with unique merges a configuration reached through several siblings or engines; the
    // remove_if then drops the orphan configurations that confsByEngine_ can bring in.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](int c) { return confs_[c].model < 0; }),
                     candidates.end());
    const int avg = static_cast<int>(params_.pcgPerProduct);
    // E.g. full size: avg 24, so want is drawn from 1 to 47 and capped by the candidate count; an
    // empty list gives no rows, though the draw is still made.
    const int want = std::min<int>(static_cast<int>(candidates.size()), r.range(1, 2 * avg - 1));
    // A partial shuffle: the first want entries become a random sample without repeats.
    for (int k = 0; k < want; ++k)
        std::swap(candidates[k], candidates[k + r.below(candidates.size() - k)]);
    // Only the sampled part is sorted, so rows are written in configuration id order.
    std::sort(candidates.begin(), candidates.begin() + want,
              [&](int a, int b) { return confs_[a].id < confs_[b].id; });
    static const char* const kQualifiers[] = {" (для а/м с ABS)", ", кроме 4WD", " (седан)",
                                              ", с 2012 г."};
    // A note "a|b" gives two rows per configuration with the same product, group and
    // configuration, one per note.
    const QStringList notes = v.note.split(QLatin1Char('|'));
    const qint64 groupId = groups_[group].id;
    for (int k = 0; k < want; ++k) {
        const qint64 conf = confs_[candidates[k]].id;
        for (const QString& note : notes) {
            QString n = note;
            // 4% of the non-empty notes get one of the qualifiers appended; an empty note makes no
            // draw.
            if (!n.isEmpty() && r.chance(0.04))
                n += u(r.pick(kQualifiers));
            applications_.push_back({p.id, groupId, conf, n});
        }
        // The second-group row has an empty note; forceAlso makes it certain for every
        // configuration.
        if (gd.alsoGroup >= 0 && (forceAlso || r.chance(0.5)))
            applications_.push_back({p.id, groups_[gd.alsoGroup].id, conf, QString()});
    }
}

// Draws 0 to 2·avg cross codes, e.g. 0 to 24 in the full size; when the home make has a maker
// brand, each code is filed under it with a 25% chance, otherwise under one of the line's
// competitor brands.
void Builder::crossFor(Random& r, const Product& p, int group, int homeMake) {
    const GroupDef& gd = groups()[group];
    const int avg = static_cast<int>(params_.crossPerProduct);
    const int count = r.range(0, 2 * avg);
    const QString oe = homeMake >= 0 ? oeBrandOf(makes()[homeMake].name) : QString();
    for (int k = 0; k < count; ++k) {
        const QString brand = !oe.isEmpty() && r.chance(0.25) ? oe : r.pick(gd.brands);
        const int bi = crossBrandIndex(brand);
        // Every brand in the group lists and in the maker map must exist in crossBrands().
        if (bi < 0)
            throw Error(QStringLiteral("unknown competitor brand %1").arg(brand));
        const CrossBrandDef& b = crossBrands()[bi];
        // The code is filled from one of the brand's patterns and then given a punctuation form;
        // the same code may come up for several products.
        const QString code = punctuationVariant(fillPattern(r.pick(b.patterns), r), r);
        cross_.push_back({bi + 1, p.id, code});
    }
}

// Writes five update rows at fixed moments: a type 3 and type 1 pair 120 days before base, a type
// 2 row with a version 60 days before, and a second 3 and 1 pair two days before; each ver_ts lies
// one day before its entry. Only the newest row's checked flag follows the options.
void Builder::buildUpdates() {
    Random r = Random::stream(opt_.seed, kUpdates);
    // Fixed moments, not the clock: the same seed gives the same file on any day.
    const qint64 base = monthStart(2024, 3) - 43200 + 9 * 3600;
    const qint64 day = 86400;
    auto add = [&](qint64 entry, int type, qint64 ver, const QString& version, bool checked) {
        updates_.push_back({utcText(entry), hexHash(r), type, ver, version, checked});
    };
    add(base - 120 * day, 3, base - 121 * day, {}, false);
    // 95 and 130 seconds after the row before, so the rows of each pair keep their order by time.
    add(base - 120 * day + 95, 1, base - 121 * day, {}, true);
    add(base - 60 * day, 2, base - 61 * day, QStringLiteral("1.0.0.40"), false);
    add(base - 2 * day, 3, base - 3 * day, {}, false);
    add(base - 2 * day + 130, 1, base - 3 * day, {}, opt_.latestChecked);
}

// Replaces snapshot_ with the product list as it stood before the last update: every product that
// is not new, under its older name when renamed, plus three ids that no longer exist.
void Builder::buildSnapshot() {
    Random r = Random::stream(opt_.seed, kSnapshot);
    std::vector<std::pair<qint64, QString>> rows;
    for (const Product& p : products_) {
        if (p.isNew)
            continue;
        // A linear scan per product is enough while snapshot_ holds only the one renamed product.
        const bool renamed = std::any_of(snapshot_.begin(), snapshot_.end(),
                                         [&](const auto& s) { return s.first == p.id; });
        if (!renamed)
            rows.push_back({p.id, p.name});
        else
            rows.push_back(*std::find_if(snapshot_.begin(), snapshot_.end(),
                                         [&](const auto& s) { return s.first == p.id; }));
    }
    // products that the last update removed
    const qint64 maxId = products_.empty() ? 100000 : products_.back().id;
    for (int k = 1; k <= 3; ++k)
        rows.push_back(
            {maxId + 1000 * k, QStringLiteral("VX-") + QString::number(r.range(1000, 9999))});
    snapshot_ = std::move(rows);
}

// Renders the distinct pictures on worker threads; the caller joins in through run().
class Renderer {
public:
    // Workers start rendering at once; pictures_ is kept by reference, so the vector must neither
    // change nor be destroyed while they run.
    Renderer(const std::vector<Picture>& pictures, int threads)
        : pictures_(pictures), out_(pictures.size()) {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { run(); });
    }
    // Waits for the workers, which stop only when no index is left, so destruction finishes every
    // remaining picture first.
    ~Renderer() { join(); }

    void run() {
        for (;;) {
            // fetch_add hands each index to exactly one thread, so each slot of out_ has a single
            // writer; the join in finish makes those writes visible to the caller.
            const std::size_t i = next_.fetch_add(1);
            if (i >= pictures_.size())
                return;
            out_[i] = renderJpeg(pictures_[i]);
        }
    }
    // The calling thread helps render and then waits; an empty result counts as a failed encoding.
    // A second call finds no work and returns the same vector.
    const std::vector<QByteArray>& finish() {
        run();
        join();
        for (const QByteArray& b : out_)
            if (b.isEmpty())
                throw Error(
                    QStringLiteral("JPEG encoding failed (is the Qt JPEG plugin installed?)"));
        return out_;
    }

private:
    void join() {
        for (std::thread& t : workers_)
            if (t.joinable())
                t.join();
    }
    const std::vector<Picture>& pictures_;
    std::vector<QByteArray> out_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> workers_;
};

// Splits the schema script at every ';' and drops blank pieces, so no statement may contain ';'
// inside a string or a trigger body.
QStringList splitStatements(const QString& sql) {
    QStringList out;
    for (const QString& s : sql.split(QLatin1Char(';'))) {
        const QString t = s.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Ids of 0 or below become NULL, matching the 0 kept for an empty picture slot or a group without
// a picture.
void bindOptionalImage(db::Query& q, int index, qint64 id) {
    if (id > 0)
        q.bindInt64(index, id);
    else
        q.bindNull(index);
}

// Creates the tables, fills them from the builder's vectors, writes the images once rendering is
// done and builds the indexes last, all inside the caller's transaction. prod_conf_group and
// cross_codes ids are numbered from 1 in vector order.
void writeDatabase(db::Conn& conn, const Builder& b, Renderer& renderer, Summary& sum) {
    QStringList tables, indexes;
    // Index statements are recognised by their leading words, ignoring case; everything else
    // counts as a table statement.
    for (const QString& s : splitStatements(db::catalogueSchemaSql()))
        (s.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive) ||
                 s.startsWith(QLatin1String("CREATE UNIQUE INDEX"), Qt::CaseInsensitive)
             ? indexes
             : tables)
            << s;
    for (const QString& s : tables)
        conn.execute(s);

    // One query reused through setSql; values are bound by position from 0, in the order of the
    // placeholders.
    db::Query q(conn);
    q.setSql(
        QStringLiteral("insert into confs (id, parent_id, name) values (:id, :parent_id, :name)"));
    // Tree nodes become confs rows and configurations become conf_details rows.
    for (const Node& n : b.nodes_) {
        q.bindInt64(0, n.id);
        q.bindInt64(1, n.parent);
        q.bindText(2, n.name);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into conf_details (id, conf_id, engine_model, engine_modif, engine_power_hp, "
        "engine_power_kw, prod_date, prod_date_from, prod_date_to) values (:id, :conf_id, "
        ":engine_model, :engine_modif, :hp, :kw, :prod_date, :from, :to)"));
    for (const Conf& c : b.confs_) {
        q.bindInt64(0, c.id);
        q.bindInt64(1, c.confId);
        q.bindText(2, c.engineModel);
        q.bindText(3, c.engineModif);
        q.bindInt(4, c.hp);
        q.bindDouble(5, c.kw);
        q.bindText(6, c.prodDate);
        q.bindInt64(7, c.from);
        q.bindInt64(8, c.to);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into prod_groups (id, name, name_long, description, description_long, purpose, "
        "image_id) values (:id, :name, :name_long, :description, :description_long, :purpose, "
        ":image_id)"));
    for (const Group& g : b.groups_) {
        q.bindInt64(0, g.id);
        q.bindText(1, g.def->name);
        // nameLongNull decides between NULL and the long name, which may be an empty string.
        if (g.def->nameLongNull)
            q.bindNull(2);
        else
            q.bindText(2, g.def->nameLong);
        q.bindText(3, groupDescription(*g.def));
        q.bindText(4, groupLongDescription(*g.def));
        q.bindText(5, groupPurpose(*g.def));
        bindOptionalImage(q, 6, g.imageId);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into products (id, name, size, contents, description, image1_id, image2_id, "
        "image3_id, image4_id) values (:id, :name, :size, :contents, :description, :i1, :i2, :i3, "
        ":i4)"));
    for (const Product& p : b.products_) {
        q.bindInt64(0, p.id);
        q.bindText(1, p.name);
        q.bindText(2, p.size);
        q.bindText(3, p.contents);
        q.bindText(4, p.description);
        for (int k = 0; k < 4; ++k)
            bindOptionalImage(q, 5 + k, p.images[k]);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into prod_conf_group (id, product_id, prod_group_id, conf_detail_id, description) "
        "values (:id, :product_id, :prod_group_id, :conf_detail_id, :description)"));
    qint64 id = 1;
    for (const Application& a : b.applications_) {
        q.bindInt64(0, id++);
        q.bindInt64(1, a.product);
        q.bindInt64(2, a.group);
        q.bindInt64(3, a.conf);
        q.bindText(4, a.note);
        q.exec();
    }
    // Brand ids are index + 1, the numbering Cross.brand already uses.
    q.setSql(QStringLiteral("insert into cross_brands (id, name) values (:id, :name)"));
    for (int i = 0; i < static_cast<int>(crossBrands().size()); ++i) {
        q.bindInt64(0, i + 1);
        q.bindText(1, crossBrands()[i].name);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into cross_codes (id, brand_id, product_id, code) values (:id, :brand_id, "
        ":product_id, :code)"));
    id = 1;
    for (const Cross& c : b.cross_) {
        q.bindInt64(0, id++);
        q.bindInt64(1, c.brand);
        q.bindInt64(2, c.product);
        q.bindText(3, c.code);
        q.exec();
    }
    q.setSql(QStringLiteral(
        "insert into updates (entry_date, hash, type_id, ver_ts, version, checked) values "
        "(:entry_date, :hash, :type_id, :ver_ts, :version, :checked)"));
    for (const Update& up : b.updates_) {
        q.bindText(0, up.entryDate);
        q.bindText(1, up.hash);
        q.bindInt(2, up.type);
        q.bindInt64(3, up.verTs);
        // An empty version is written as NULL, and a false checked flag as NULL rather than 0.
        if (up.version.isEmpty())
            q.bindNull(4);
        else
            q.bindText(4, up.version);
        if (up.checked)
            q.bindInt(5, 1);
        else
            q.bindNull(5);
        q.exec();
    }
    // The snapshot table is created by its own statement, separate from the schema script.
    conn.execute(QString::fromLatin1(db::kCreateSnapshotSql));
    q.setSql(QStringLiteral("insert into _m_products (id, name) values (:id, :name)"));
    for (const auto& [pid, name] : b.snapshot_) {
        q.bindInt64(0, pid);
        q.bindText(1, name);
        q.exec();
    }

    // The pictures are ready by now or are finished here with this thread's help.
    const std::vector<QByteArray>& jpegs = renderer.finish();
    q.setSql(QStringLiteral("insert into images (id, image) values (:id, :image)"));
    for (const ImageRow& im : b.images_) {
        // Rows sharing a picture index bind the same bytes.
        const QByteArray& bytes = jpegs[static_cast<std::size_t>(im.picture)];
        q.bindInt64(0, im.id);
        q.bindBlob(1, bytes.constData(), static_cast<int>(bytes.size()));
        q.exec();
    }
    // Building the lookup indexes once at the end is several times faster than keeping them up
    // to date row by row.
    for (const QString& s : indexes)
        conn.execute(s);

    // confs counts every node, the parentless one included.
    sum.confs = static_cast<qint64>(b.nodes_.size());
    sum.confDetails = static_cast<qint64>(b.confs_.size());
    sum.groups = static_cast<qint64>(b.groups_.size());
    sum.products = static_cast<qint64>(b.products_.size());
    sum.applications = static_cast<qint64>(b.applications_.size());
    sum.crossBrands = static_cast<qint64>(crossBrands().size());
    sum.crossCodes = static_cast<qint64>(b.cross_.size());
    sum.images = static_cast<qint64>(b.images_.size());
    sum.distinctPictures = static_cast<qint64>(b.pictures_.size());
    sum.updates = static_cast<qint64>(b.updates_.size());
    sum.snapshot = static_cast<qint64>(b.snapshot_.size());
}

}  // namespace

// Checks the output path, builds every row, checks asset collisions, renders in the background
// while the database is written to a temporary file, writes asset files and finally renames the
// temporary file over the output.
Summary generate(const Options& options) {
    QElapsedTimer timer;
    timer.start();
    if (options.output.isEmpty())
        throw Error(QStringLiteral("no output file given"));
    const QFileInfo out(options.output);
    if (!out.dir().exists())
        throw Error(QStringLiteral("folder %1 does not exist").arg(out.dir().path()));
    // An existing output needs force; even with force, an existing directory of that name is
    // refused.
    if (out.exists() && !options.force)
        throw Error(QStringLiteral("%1 exists; use --force to replace it").arg(options.output));
    if (out.exists() && !out.isFile())
        throw Error(QStringLiteral("%1 is not a file").arg(options.output));

    Builder b(options);
    b.build();
    // Asset paths are known only after build, so their collision check comes after it but before
    // any file is written.
    if (!options.assetsDir.isEmpty() && !options.force) {
        for (const auto& [rel, pic] : b.assets_) {
            Q_UNUSED(pic);
            if (QFileInfo::exists(QDir(options.assetsDir).filePath(rel)))
                throw Error(QStringLiteral("%1 exists; use --force to replace it")
                                .arg(QDir(options.assetsDir).filePath(rel)));
        }
    }

    // A threads option of 0 or less uses the hardware count; hardware_concurrency may report 0,
    // hence the floor of 1.
    const int threads = options.threads > 0
                            ? options.threads
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    // One core writes the tables meanwhile; it joins the rendering when it reaches the images.
    Renderer renderer(b.pictures_, std::max(1, threads - 1));

    // Written under a temporary name and renamed when complete, so that a failed run never
    // leaves a half-written catalogue under the real name.
    QFile tmp(out.absoluteDir().filePath(
        QStringLiteral(".%1.%2.part").arg(out.fileName()).arg(QCoreApplication::applicationPid())));
    // NewOnly fails when a file of that name already exists; the name starts with a dot, includes
    // the process id and sits in the output's folder, so the final rename stays within one folder.
    if (!tmp.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw Error(QStringLiteral("cannot create %1: %2").arg(tmp.fileName(), tmp.errorString()));
    // Closed at once: only the name is reserved, and the database opens the file by its path.
    tmp.close();
    // Removes the temporary file on any exception thrown from here on, unless keep has been set
    // after the rename.
    struct Cleanup {
        QFile& f;
        bool keep = false;
        ~Cleanup() {
            if (!keep)
                f.remove();
        }
    } cleanup{tmp};

    Summary sum;
    {
        db::Conn conn;
        conn.setDatabase(tmp.fileName());
        conn.setCreateIfMissing(true);
        conn.setAutoCommit(true);
        conn.connect();
        // The key is applied right after connecting, before any other statement touches the file.
        if (!options.password.isEmpty())
            conn.key(options.password);
        // The file is private until the rename: no journal, no syncs, a large cache.
        conn.execute(
            QStringLiteral("PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
                           "PRAGMA temp_store = MEMORY"));
        // 256 × 1024 KiB, i.e. 256 MiB of cache.
        conn.setCacheSizeKiB(256 * 1024);
        conn.setAutoCommit(false);
        writeDatabase(conn, b, renderer, sum);
        conn.commit();
        // As the program would make them at the first open; a read-only copy has them too.
        catalogue::refreshSimilarCodes(conn);
        catalogue::refreshWordIndex(conn);
        conn.setAutoCommit(true);
        conn.disconnect();
    }
    // Rendering already ended inside writeDatabase; this call returns the same vector, which also
    // holds the asset pictures.
    const std::vector<QByteArray>& jpegs = renderer.finish();

    for (const auto& [rel, pic] : b.assets_) {
        const QString path = QDir(options.assetsDir).filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier asset in place.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpegs[static_cast<std::size_t>(pic)]) < 0 ||
            !f.commit())
            throw Error(QStringLiteral("cannot write %1").arg(path));
        ++sum.assets;
    }

    // QFile::rename does not overwrite an existing file, so the old output is removed first.
    if (out.exists() && !QFile::remove(options.output))
        throw Error(QStringLiteral("cannot replace %1").arg(options.output));
    if (!tmp.rename(options.output))
        throw Error(QStringLiteral("cannot write %1").arg(options.output));
    cleanup.keep = true;
    // Read after the rename, so the size is that of the finished file under its final name.
    sum.fileBytes = QFileInfo(options.output).size();
    sum.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return sum;
}

// The %12 part is empty when no asset files were written; seconds are printed with two decimals.
QString summaryText(const Summary& s) {
    return QStringLiteral(
               "confs %1, conf_details %2, prod_groups %3, products %4, prod_conf_group %5, "
               "cross_brands %6, cross_codes %7, images %8 (%9 distinct pictures), updates %10, "
               "_m_products %11%12\n%13 bytes in %14 s\n")
        .arg(s.confs)
        .arg(s.confDetails)
        .arg(s.groups)
        .arg(s.products)
        .arg(s.applications)
        .arg(s.crossBrands)
        .arg(s.crossCodes)
        .arg(s.images)
        .arg(s.distinctPictures)
        .arg(s.updates)
        .arg(s.snapshot)
        .arg(s.assets ? QStringLiteral(", asset files %1").arg(s.assets) : QString())
        .arg(s.fileBytes)
        .arg(s.seconds, 0, 'f', 2);
}

}  // namespace vexo::demogen
