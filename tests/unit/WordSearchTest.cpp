// Finding a product by the words of its description, contents, size and groups: what a word is,
// what the index answers, and that the index follows the catalogue it was made from.
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "ImportTestSupport.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SimilarCodes.h"
#include "catalogue/Sql.h"
#include "catalogue/WordIndex.h"
#include "catalogue/Words.h"
#include "db/Conn.h"
#include "db/Query.h"
#include "import/ImportHost.h"

using namespace vexo;
using namespace vexo::catalogue;

namespace {

TEST(Words, TypedTextBecomesFoldedWordsThatCannotActAsOperators) {
    struct Case {
        const char* typed;
        const char* words;
        const char* match;
    };
    for (const Case& c : {
             Case{"Колод ПЕР", "колод пер", "\"колод*\" \"пер*\""},
             Case{"ЁЛКА ёлка", "елка елка", "\"елка*\" \"елка*\""},
             Case{"  термостат 2110 ", "термостат 2110", "\"термостат*\" \"2110*\""},
             // Operators, quotes, prefixes, exclusions and columns are only separators or words.
             Case{"колод AND пер", "колод and пер", "\"колод*\" \"and*\" \"пер*\""},
             Case{"\"колод\" OR -пер*", "колод or пер", "\"колод*\" \"or*\" \"пер*\""},
             Case{"NEAR/2 words:x^y", "near 2 words x y",
                  "\"near*\" \"2*\" \"words*\" \"x*\" \"y*\""},
             Case{"* - \" () :", "", ""},
             Case{"", "", ""},
         }) {
        SCOPED_TRACE(c.typed);
        const QStringList words = typedWords(QString::fromUtf8(c.typed));
        EXPECT_EQ(words, QString::fromUtf8(c.words).split(u' ', Qt::SkipEmptyParts));
        EXPECT_EQ(wordMatchExpression(words), QString::fromUtf8(c.match));
    }
}

TEST(Words, ASearchByWordsNeedsARunOfThreeLetters) {
    struct Case {
        const char* typed;
        bool searchable;
    };
    for (const Case& c :
         {Case{"пом", true}, Case{"VX-100", false}, Case{"vx100", false}, Case{"ab1cd", false},
          Case{"ё л к", false}, Case{"2110 тер", true}, Case{"abc", true}, Case{"", false}}) {
        EXPECT_EQ(hasSearchableWord(QString::fromUtf8(c.typed)), c.searchable) << c.typed;
    }
}

TEST(Words, EveryWordMustStartAWordOfTheText) {
    const QString text = foldWords(QStringLiteral("Колодки тормозные передние, ёмкость 2110"));
    struct Case {
        const char* typed;
        bool matches;
    };
    for (const Case& c :
         {Case{"колод пер", true}, Case{"ПЕР колод", true}, Case{"емк", true}, Case{"ЁМК", true},
          Case{"211", true}, Case{"одки", false}, Case{"колод зад", false}, Case{"", true}}) {
        EXPECT_EQ(matchesWords(typedWords(QString::fromUtf8(c.typed)), text), c.matches) << c.typed;
    }
}

// The fixture catalogue with descriptions worth searching, and a connection to it.
struct WordCatalogue {
    WordCatalogue() {
        test::makeFixtureCatalogue(dir.file(QStringLiteral("vexo.db")));
        conn.setDatabase(dir.file(QStringLiteral("vexo.db")));
        conn.connect();
        conn.execute(QStringLiteral(
            "update products set description = 'Колодки тормозные передние' where id = 501;"
            "insert into products values (507, 'VX-700', '', 'Ёлочный штуцер', "
            "'Бачок расширительный', NULL, NULL, NULL, NULL);"));
        conn.commit();
    }
    QList<int> found(const QString& typed) {
        QList<int> ids;
        for (const WordHit& h : catalogue.searchWords(typed))
            ids << h.productId;
        return ids;
    }
    test::TempDir dir;
    db::Conn conn;
    Catalogue catalogue{conn};
};

TEST(WordIndex, FindsProductsByPrefixesOfTheirWordsInAnyOrder) {
    WordCatalogue c;
    ASSERT_TRUE(refreshWordIndex(c.conn));
    struct Case {
        const char* typed;
        QList<int> ids;
    };
    for (const Case& k : {
             Case{"колод пер", {501}},
             Case{"ПЕР Колод", {501}},
             // Both name it: by description ("Колодки задние" first).
             Case{"колодки", {502, 501}},
             // "ё" and "е" either way, in the text and in the input.
             Case{"елочн", {507}},
             Case{"ЁЛОЧ шту", {507}},
             // A group's name finds its products; those that hold the word in their own name
             // come first.
             Case{"фильтры", {504, 503, 506}},
             Case{"фильтр", {504, 503, 506}},
             Case{"колодки фильтр", {}},
             // Sizes and set contents.
             Case{"мм 250", {501}},
             Case{"строка", {506}},
             // What would be an operator is a word like any other, or a separator.
             Case{"колод AND пер", {}},
             Case{"\"колод\" OR \"фильтр\"", {}},
             Case{"колод -задн", {502}},
             Case{"пер\"", {501}},
             Case{"колод*", {502, 501}},
             Case{"*", {}},
         }) {
        EXPECT_EQ(c.found(QString::fromUtf8(k.typed)), k.ids) << k.typed;
    }
    EXPECT_EQ(c.catalogue.searchWords(QStringLiteral("колодки"), 1).size(), 1);
}

TEST(WordIndex, IsOfferedOnlyWhenACodeSearchFindsNothingElse) {
    WordCatalogue c;
    refreshSimilarCodes(c.conn);
    refreshWordIndex(c.conn);
    struct Case {
        const char* typed;
        int hits;
        int similar;
        QList<int> byWords;
    };
    for (const Case& k : {
             Case{"VX", 7, 0, {}},     // codes: as before, nothing more
             Case{"vx100", 0, 1, {}},  // a similar code: no search by words
             Case{"колод пер", 0, 0, {501}},
             Case{"ко", 0, 0, {}},  // no run of three letters
             Case{"zzz", 0, 0, {}},
         }) {
        SCOPED_TRACE(k.typed);
        const CodeSearchResult r =
            c.catalogue.searchCodes(SearchKind::OwnCode, QString::fromUtf8(k.typed));
        EXPECT_EQ(r.hits.size(), k.hits);
        EXPECT_EQ(r.similar.size(), k.similar);
        QList<int> ids;
        for (const WordHit& h : r.byWords)
            ids << h.productId;
        EXPECT_EQ(ids, k.byWords);
    }
    const CodeSearchResult cross =
        c.catalogue.searchCodes(SearchKind::CrossCode, QStringLiteral("колод"));
    EXPECT_TRUE(cross.byWords.isEmpty());
}

TEST(WordIndex, IsMadeOnceAndAgainWhenWhatItIndexesChanges) {
    WordCatalogue c;
    // A catalogue without the index answers nothing, and fails no search.
    EXPECT_FALSE(wordIndexUpToDate(c.conn));
    EXPECT_TRUE(c.found(QStringLiteral("колод")).isEmpty());
    EXPECT_TRUE(refreshWordIndex(c.conn));
    EXPECT_TRUE(wordIndexUpToDate(c.conn));
    EXPECT_FALSE(refreshWordIndex(c.conn));
    struct Change {
        const char* sql;
        const char* found;
    };
    for (const Change& k : {
             Change{"update products set size = 'D 300 мм' where id = 502", "D 300"},
             Change{"update products set contents = 'Болт крепления' where id = 503", "болт"},
             Change{"update prod_groups set name = 'Тормоза' where id = 10", "тормоза задн"},
             Change{"update prod_conf_group set prod_group_id = 10 where id = 6", "тормоза возд"},
         }) {
        SCOPED_TRACE(k.sql);
        c.conn.execute(QString::fromUtf8(k.sql));
        c.conn.commit();
        EXPECT_FALSE(wordIndexUpToDate(c.conn));
        EXPECT_TRUE(refreshWordIndex(c.conn));
        EXPECT_FALSE(c.found(QString::fromUtf8(k.found)).isEmpty());
    }
}

// A package renames a product: after the import (and the refresh that follows it, as in the
// update run) the product is found by its new words, not by its old ones.
TEST(WordIndex, FollowsACatalogueImport) {
    WordCatalogue c;
    refreshWordIndex(c.conn);
    ASSERT_EQ(c.found(QStringLiteral("колод пер")), QList<int>({501}));
    test::FakeHost host;
    const QByteArray package =
        "<catalogue><products>"
        "<r id='501'><name>VX-100</name><size/><teaser/>"
        "<description>Диск сцепления</description></r>"
        "<r id='502'><name>VX-200</name><size/><teaser/>"
        "<description>Колодки задние</description></r>"
        "</products></catalogue>";
    ASSERT_EQ(import::importCatalogue(c.conn, package, host), 2);
    EXPECT_FALSE(wordIndexUpToDate(c.conn));
    EXPECT_TRUE(refreshWordIndex(c.conn));
    EXPECT_EQ(c.found(QStringLiteral("сцеп диск")), QList<int>({501}));
    EXPECT_TRUE(c.found(QStringLiteral("колод пер")).isEmpty());
    // The renamed product stays in its group "Колодки": found by it, after the one so named.
    EXPECT_EQ(c.found(QStringLiteral("колодки")), QList<int>({502, 501}));
}

// The index reads the products' texts in passes of its own; they are the statement's texts to the
// letter, with groups sharing a name, groups named in another byte order, an empty and a missing
// name, a link to no group, and a product in no group.
TEST(WordIndex, ReadsEveryProductsTextAsTheStatementGivesIt) {
    WordCatalogue c;
    c.conn.execute(QString::fromUtf8(
        "insert into prod_groups values (40, 'Колодки', '', '', '', '', NULL),"
        " (41, 'Zubehör', '', '', '', '', NULL), (42, 'Ёмкости', '', '', '', '', NULL),"
        " (43, '', '', '', '', '', NULL), (44, NULL, '', '', '', '', NULL);"
        "insert into prod_conf_group values (20, 501, 40, 1001, ''), (21, 501, 41, 1001, ''),"
        " (22, 501, 42, 1002, ''), (23, 502, 43, 1001, ''), (24, 502, 44, 1001, ''),"
        " (25, 503, 99, 1001, ''), (26, 505, 44, 1001, '');"));
    c.conn.commit();
    QList<std::pair<qint64, QString>> expected;
    db::Query q(c.conn, QString::fromLatin1(sql::kProductWords));
    while (q.next())
        expected.append({q.int64(0), indexedText(q)});
    QList<std::pair<qint64, QString>> read;
    forEachIndexedText(c.conn, [&](qint64 id, const QString& text) { read.append({id, text}); });
    EXPECT_EQ(read, expected);
    ASSERT_FALSE(expected.isEmpty());
    // Each name once, in byte order, folded.
    EXPECT_TRUE(expected.first().second.endsWith(QStringLiteral("zubehör емкости колодки")))
        << expected.first().second.toStdString();
}

TEST(WordIndex, AConfigurationsWordsAreWhatTheIndexHolds) {
    WordCatalogue c;
    const QHash<int, QString> words = c.catalogue.configurationWords(1001);
    EXPECT_EQ(words.keys().size(), 4);
    EXPECT_EQ(words.value(501),
              QStringLiteral("колодки тормозные передние комплект 4 шт. 250 x 60 мм колодки"));
    EXPECT_TRUE(
        words.value(506).endsWith(QStringLiteral("фильтр салона строка 1\nстрока 2\n"
                                                 "строка 3\nстрока 4\nстрока 5\n"
                                                 "строка 6\nстрока 7 x фильтры")));
}

}  // namespace
