#pragma once

// Every query of the catalogue's pages, as they have always been written: the statements are
// fixed, the indexes that serve them are ours. Whitespace inside the texts is not significant to
// SQLite, tabs included.

namespace vexo::catalogue::sql {

inline constexpr const char* kConfsByParent =
    "select * from confs where parent_id = :parent_id order by name";

inline constexpr const char* kConfigurationsBase =
    "select cd.id as id, c3.name as name2, c2.name as name1, c.name, cd.engine_model, "
    "cd.engine_modif,\n"
    "cd.engine_power_hp, cd.engine_power_kw, cd.prod_date_from, cd.prod_date_to,\n"
    "(CASE WHEN cd.prod_date_to > 0 then strftime(\" c %m/%Y\", datetime(cd.prod_date_from, "
    "\"unixepoch\", \"localtime\"))\n"
    "|| strftime(\" по %m/%Y\", datetime(cd.prod_date_to, \"unixepoch\", \"localtime\"))\n"
    "ELSE strftime(\" c %m/%Y\", datetime(cd.prod_date_from, \"unixepoch\", \"localtime\")) END) "
    "as prod_date_text\n"
    "from confs c, conf_details cd left join confs c2 on c2.id = c.parent_id left join confs c3 on "
    "c3.id = c2.parent_id\n"
    "where c.id = cd.conf_id and ";

inline constexpr const char* kConfigurationProducts =
    "select pg.name as grp_name, pg.id as grp_id, p.id, p.name as prod_num, p.description as name, "
    "pcg.description from prod_conf_group pcg, products p, prod_groups pg where p.id = "
    "pcg.product_id "
    "and pg.id = pcg.prod_group_id and pcg.conf_detail_id = :conf_detail_id order by grp_name";

inline constexpr const char* kCodeSearch =
    "select name, id from products where name like :param escape \"\\\" order by name";

inline constexpr const char* kCard =
    "select p.*, pg.name as grp_name, i1.image as image1, i2.image as image2, i3.image as image3, "
    "i4.image as image4\n"
    "from products p, prod_conf_group pcg, prod_groups pg\n"
    "left join images i1 on i1.id = p.image1_id left join images i2 on i2.id = p.image2_id\n"
    "left join images i3 on i3.id = p.image3_id left join images i4 on i4.id = p.image4_id\n"
    "where pg.id = pcg.prod_group_id and pcg.product_id = p.id and p.id = :id";

inline constexpr const char* kApplicability =
    "select c1.name, c2.name, c.name, cd.id, cd.engine_model, cd.engine_modif, cd.engine_power_hp, "
    "cd.engine_power_kw,\n"
    "(CASE WHEN prod_date_to > 0 then strftime(\" c %m/%Y\", datetime(prod_date_from, 'unixepoch', "
    "'localtime'))\n"
    "|| strftime(\" по %m/%Y\", datetime(prod_date_to, 'unixepoch', 'localtime'))\n"
    "ELSE strftime(\" c %m/%Y\", datetime(prod_date_from, 'unixepoch', 'localtime')) END) as "
    "prod_date_text,\n"
    "pcg.description\n"
    "from prod_conf_group pcg, conf_details cd, confs c\n"
    "left join confs c1 on c1.id = c.parent_id left join confs c2 on c2.id = c1.parent_id\n"
    "where pcg.product_id = :id and pcg.conf_detail_id = cd.id and cd.conf_id = c.id";

inline constexpr const char* kCrossSearch =
    "select p.name, p.id, p.description, c.id as cross_id, c.code, b.name as brand\n"
    "from products p, cross_codes c, cross_brands b\n"
    "where c.product_id = p.id and c.brand_id = b.id and\n"
    "upper(replace(replace(replace(replace(replace(c.code, ':', ''), ' ', ''), '-', ''), '.', ''), "
    "',', '')) = upper(:param1)\n"
    "order by p.name, c.code";

// The brand's own codes when no competitor code matched: compared in the same stripped form as
// the input (":", ",", "-", "." and " " removed), so that a code typed with or without them is
// found however it is stored. The first test (:in_order, ownCodeInOrder) holds for every row
// the second does and spares most rows the stripping, which costs the most.
inline constexpr const char* kOwnCodeFallback =
    "select name, id, description from products where name like :in_order escape \"\\\" and "
    "upper(replace(replace(replace(replace(replace(name, ':', ''), ' ', ''), '-', ''), '.', ''), "
    "',', '')) like :param escape \"\\\" order by name";

// Similar codes, when a search found nothing: the brand's codes whose loose form contains the
// input's, and the competitor codes whose loose form is the input's or, for an input of four
// characters or more, starts with it ("13.0460" of "13.0460-7712"): the range from :loose to
// :upper, which the index answers (SimilarCodes.h). The equal ones first. Ours; a few hundred are
// all a list can usefully offer.
inline constexpr const char* kSimilarOwnCodes =
    "select p.name, p.id from similar_codes s join products p on p.id = s.ref where s.kind = 0 "
    "and s.loose like :loose escape '\\' order by p.name limit 200";

inline constexpr const char* kSimilarCrossCodes =
    "select p.name, p.id, c.code, b.name as brand from similar_codes s join cross_codes c on "
    "c.id = s.ref join cross_brands b on b.id = c.brand_id join products p on p.id = "
    "c.product_id where s.kind = 1 and s.loose >= :loose and s.loose < :upper order by "
    "s.loose != :loose, p.name, c.code limit 200";

inline constexpr const char* kProduct =
    "select p.name || \" \" || p.description as name_1, p.name, p.size, p.contents, "
    "p.description,\n"
    "i1.image as image1, i2.image as image2, i3.image as image3, i4.image as image4\n"
    "from products p\n"
    "left join images i1 on i1.id = p.image1_id left join images i2 on i2.id = p.image2_id\n"
    "left join images i3 on i3.id = p.image3_id left join images i4 on i4.id = p.image4_id\n"
    "where p.id = :id";

inline constexpr const char* kProductLines =
    "select pg.*, i.image from prod_groups pg left join images i on i.id = pg.image_id "
    "where pg.name_long != '' order by name";

inline constexpr const char* kProductLine =
    "select pg.*, i.image from prod_groups pg left join images i on i.id = pg.image_id where pg.id "
    "= :id";

// The date of the newest catalogue or media update, for the status line.
inline constexpr const char* kStatusDate =
    "select strftime('%d.%m.%Y', ver_ts, 'unixepoch', 'localtime') as upd_date \t\t\tfrom "
    "updates where type_id = :type_id1 or type_id = :type_id2 \t\t\torder by entry_date desc "
    "limit 1";

inline constexpr const char* kMarkLatestChecked =
    "update updates set checked = 1 where id = (select id from updates where type_id = :type_id "
    "order by entry_date desc limit 1)";

inline constexpr const char* kLatestUpdateDate =
    "select strftime('%d.%m.%Y', ver_ts, 'unixepoch', 'localtime') as upd_date from updates "
    "where type_id = :type_id order by entry_date desc limit 1";

inline constexpr const char* kNewProducts =
    "select distinct p.id as id, p.name as name, pcg.description as description, pg.id as grp_id, "
    "pg.name as grp_name \t\t\tfrom products p, prod_conf_group pcg, prod_groups pg \t\t\tleft "
    "join _m_products mp on mp.id = p.id \t\t\twhere pcg.product_id = p.id and pg.id = "
    "pcg.prod_group_id and mp.id is null \t\t\torder by pg.id, p.name";

inline constexpr const char* kLatestUpdate =
    "select * from updates where type_id = :type_id order by entry_date desc limit 1";

inline constexpr const char* kMarkChecked = "update updates set checked = 1 where id = :id";

// The search by words (ours). What a product is indexed by: its descriptive name, set contents,
// size and the names of its groups; one row per product, in id order. Also read for the products
// of one configuration, so that its filter matches what the index would.
#define VEXO_PRODUCT_WORDS_COLUMNS                                                                \
    "select p.id, p.description, p.contents, p.size, (select group_concat(g.name, ' ') from "     \
    "(select distinct pg.name from prod_conf_group pcg join prod_groups pg on pg.id = "           \
    "pcg.prod_group_id where pcg.product_id = p.id order by pg.name) g) as groups from products " \
    "p "
// Every product's, in id order (WordIndex.cpp reads the same text in fewer passes).
inline constexpr const char* kProductWords = VEXO_PRODUCT_WORDS_COLUMNS "order by p.id";
inline constexpr const char* kConfigurationWords = VEXO_PRODUCT_WORDS_COLUMNS
    "where p.id in (select product_id from prod_conf_group where conf_detail_id = :conf_detail_id)";
#undef VEXO_PRODUCT_WORDS_COLUMNS

// The products whose indexed words match :match (wordMatchExpression(), never the typed text).
inline constexpr const char* kWordSearch =
    "select p.id, p.name, p.description from product_words w join products p on p.id = w.docid "
    "where w.words match :match";

}  // namespace vexo::catalogue::sql
