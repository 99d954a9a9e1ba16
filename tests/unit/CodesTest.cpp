// The forms of a code the searches compare, and the similar codes kept for the loose one.
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Codes.h"
#include "catalogue/SimilarCodes.h"
#include "db/Conn.h"
#include "db/Query.h"

using namespace vexo;
using namespace vexo::catalogue;

namespace {

TEST(Codes, TheLooseFormIsTheCodeAsPeopleTypeIt) {
    struct Case {
        const char* code;
        const char* loose;
    };
    for (const Case& c : {
             Case{"VX 2125-1606", "VX21251606"},
             Case{"vx-2125/1", "VX21251"},
             Case{" w 140/53\t", "W14053"},
             Case{"a.b,c:d\\e", "ABCDE"},
             // The Cyrillic letters that look like Latin ones, either case, read as those.
             Case{"АВСЕНКМОРТХУ", "ABCEHKMOPTXY"},
             Case{"авсенкмортху", "ABCEHKMOPTXY"},
             Case{"ВХ 2125", "BX2125"},
             // Other Cyrillic letters are only folded; other signs are kept.
             Case{"жд-5", "ЖД5"},
             Case{"VX%3_0", "VX%3_0"},
             Case{"", ""},
             Case{" -./", ""},
         }) {
        EXPECT_EQ(looseCode(QString::fromUtf8(c.code)), QString::fromUtf8(c.loose)) << c.code;
    }
}

// The fixture catalogue in a folder of its own, with a connection to it.
struct FixtureConnection {
    FixtureConnection() {
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        conn.setDatabase(dir.file(QStringLiteral("vexo.db")));
        conn.connect();
    }
    test::TempDir dir;
    db::Conn conn;
};

int similarRows(db::Conn& conn) {
    db::Query q(conn, QStringLiteral("select count(*) from similar_codes"));
    return q.next() ? q.integer(0) : -1;
}

// Made once, and made again only when the codes they come from change.
TEST(SimilarCodes, AreMadeWhenMissingAndAgainWhenTheCodesChange) {
    FixtureConnection fixture;
    db::Conn& conn = fixture.conn;
    Catalogue catalogue(conn);
    EXPECT_TRUE(catalogue.searchCodes(SearchKind::OwnCode, QStringLiteral("vx100"))
                    .similar.isEmpty());  // none made yet: nothing offered, no error

    EXPECT_TRUE(refreshSimilarCodes(conn));
    EXPECT_EQ(similarRows(conn), 6 + 4);  // the products and the competitor codes
    EXPECT_FALSE(refreshSimilarCodes(conn));

    struct Change {
        const char* sql;
        int rows;
    };
    for (const Change& c : {
             // Renamed to a code of the same length, and back: the digest of the codes moves.
             Change{"update products set name = 'VX-199' where id = 501", 10},
             Change{"update products set name = 'VX-100' where id = 501", 10},
             Change{"update products set name = 'VX-1000' where id = 501", 10},
             Change{"insert into cross_codes values (9, 1, 502, 'W 140/53')", 11},
             Change{"delete from products where id = 505", 10},
         }) {
        SCOPED_TRACE(c.sql);
        conn.execute(QString::fromLatin1(c.sql));
        conn.commit();
        EXPECT_FALSE(similarCodesUpToDate(conn));
        EXPECT_TRUE(refreshSimilarCodes(conn));
        EXPECT_TRUE(similarCodesUpToDate(conn));
        EXPECT_EQ(similarRows(conn), c.rows);
    }
    const CodeSearchResult own =
        catalogue.searchCodes(SearchKind::OwnCode, QStringLiteral("vx1000"));
    EXPECT_TRUE(own.hits.isEmpty());
    ASSERT_EQ(own.similar.size(), 1);
    EXPECT_EQ(own.similar[0].code, QStringLiteral("VX-1000"));
    EXPECT_EQ(own.similar[0].productId, 501);
    const CodeSearchResult cross =
        catalogue.searchCodes(SearchKind::CrossCode, QStringLiteral("W14053"));
    EXPECT_TRUE(cross.hits.isEmpty());
    EXPECT_TRUE(cross.ownCodes);
    ASSERT_EQ(cross.similar.size(), 1);
    EXPECT_EQ(cross.similar[0].crossCode, QStringLiteral("W 140/53"));
    EXPECT_EQ(cross.similar[0].brand, QStringLiteral("BOSCH"));
    EXPECT_EQ(cross.similar[0].code, QStringLiteral("VX-200"));
    // A wildcard typed is a letter of the loose form: "V_1000" is not "VX1000".
    const CodeSearchResult wild =
        catalogue.searchCodes(SearchKind::OwnCode, QStringLiteral("v_1000"));
    EXPECT_TRUE(wild.hits.isEmpty());
    EXPECT_TRUE(wild.similar.isEmpty());
}

// Part of a competitor code, four loose characters or more, offers the codes that start with it,
// the equal ones first; a shorter part offers only equal ones. (Each input here finds nothing
// itself.)
TEST(SimilarCodes, PartOfACompetitorCodeOffersTheCodesThatStartWithIt) {
    FixtureConnection fixture;
    db::Conn& conn = fixture.conn;
    conn.execute(
        QStringLiteral("insert into cross_codes values (20, 1, 501, '13.0460-7712'), "
                       "(21, 1, 502, '13.0460'), (22, 1, 503, '13.0461-1'), "
                       "(23, 2, 504, 'АВ1234'), (24, 2, 501, 'AB1234-5')"));
    conn.commit();
    refreshSimilarCodes(conn);
    Catalogue catalogue(conn);
    struct Case {
        const char* typed;
        std::initializer_list<const char*> offered;  // in order
    };
    for (const Case& c : {
             // By product code: VX%300, VX-100, VX-200.
             Case{"13.046", {"13.0461-1", "13.0460-7712", "13.0460"}},
             Case{"13.0460 77", {"13.0460-7712"}},
             Case{"13.04607713", {}},
             Case{"13.0", {}},  // three loose characters: equal ones only
             // The Cyrillic look-alikes are loose-equal: first, though of the later product.
             Case{"ab 1234", {"АВ1234", "AB1234-5"}},
         }) {
        SCOPED_TRACE(c.typed);
        const CodeSearchResult r =
            catalogue.searchCodes(SearchKind::CrossCode, QString::fromUtf8(c.typed));
        QStringList offered;
        for (const CodeHit& hit : r.similar)
            offered << hit.crossCode;
        QStringList expected;
        for (const char* code : c.offered)
            expected << QString::fromUtf8(code);
        EXPECT_TRUE(r.hits.isEmpty());
        EXPECT_EQ(offered, expected);
    }
}

// The fall-back's quick first test never drops an own code that the stripped comparison finds:
// whatever the punctuation, case, wildcards, escapes or characters outside the BMP.
TEST(CrossFallBack, FindsExactlyWhatTheStrippedComparisonFinds) {
    FixtureConnection fixture;
    db::Conn& conn = fixture.conn;
    int id = 900;
    for (const char* name : {"vx 10-0:5", "Ab.C,d", "Жд-5", "x%y", "a_b", "\xF0\x9F\x98\x80-12",
                             "VX 2100-0055186", "ab\\cd", "1.2.3", "--"}) {
        db::Query insert(conn, QStringLiteral("insert into products (id, name) values (?, ?)"));
        insert.bind(0, ++id);
        insert.bind(1, QString::fromUtf8(name));
        insert.next();
    }
    db::Query insertNull(conn, QStringLiteral("insert into products (id) values (999)"));
    insertNull.next();
    Catalogue catalogue(conn);
    db::Query stripped(
        conn, QStringLiteral("select id from products where upper(replace(replace(replace(replace("
                             "replace(name, ':', ''), ' ', ''), '-', ''), '.', ''), ',', '')) "
                             "like ? escape '\\' order by name"));
    for (const char* typed : {"VX1005",
                              "vx",
                              "abcd",
                              "a b c d",
                              "Жд5",
                              "жд5",
                              "%",
                              "_",
                              "x%y",
                              "a_b",
                              "a\\_b",
                              "ab\\c",
                              "\\",
                              "\xF0\x9F\x98\x80"
                              "12",
                              "\xF0\x9F\x98\x80",
                              "0055186",
                              "21000055",
                              "123",
                              "1",
                              "5",
                              "VX 2100",
                              "zz"}) {
        SCOPED_TRACE(typed);
        const QString input = QString::fromUtf8(typed);
        const CodeSearchResult result = catalogue.searchCodes(SearchKind::CrossCode, input);
        if (!result.ownCodes)
            continue;  // a competitor code matched: no fall-back
        QList<int> expected;
        stripped.reset();
        stripped.bind(0, QLatin1Char('%') + normaliseCrossInput(input) + QLatin1Char('%'));
        while (stripped.next())
            expected.append(stripped.integer(0));
        QList<int> found;
        for (const CodeHit& hit : result.hits)
            found.append(hit.productId);
        EXPECT_EQ(found, expected);
    }
}

}  // namespace
