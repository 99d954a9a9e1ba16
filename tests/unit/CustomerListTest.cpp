// The customer's list file: written behind the user's back, whole, and all in the file once flushed
// or closed; never overwriting a file it could not read.
#include <gtest/gtest.h>

#include <QFile>

#include "TestSupport.h"
#include "core/CustomerList.h"
#include "core/Error.h"

using namespace vexo;
using test::TempDir;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The file behind the list, as the program and a shop's software read it.
TEST(CustomerListFile, KeepsOneLinePerProductWithinBoundsAndNeverOverwritesAnUnreadableFile) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("VexoCatalog/customer-list.json"));
    {
        CustomerList list(file);
        list.add(
            {501, QStringLiteral("VX-100"), QStringLiteral("Колодки"), QStringLiteral("Г"), 1, {}});
        list.add(
            {501, QStringLiteral("VX-100"), QStringLiteral("Колодки"), QStringLiteral("Г"), 1, {}});
        list.add({502, QStringLiteral("VX-200"), {}, {}, 1, {}});
        list.setQuantity(1, 0);
        EXPECT_EQ(list.lines()[1].quantity, 1);
        list.setQuantity(1, 100000);
        EXPECT_EQ(list.lines()[1].quantity, CustomerLine::kMaxQuantity);
        list.setNote(0, QStringLiteral("\"кавычки\"\nи строки"));
    }
    const QList<CustomerLine> back = CustomerList::readFile(file);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].quantity, 2);
    EXPECT_EQ(back[0].note, QStringLiteral("\"кавычки\"\nи строки"));
    EXPECT_EQ(back[1].quantity, CustomerLine::kMaxQuantity);

    // Not ours, or broken: moved aside for the user, and the list starts empty.
    for (const QByteArray& bad : {QByteArray("{\"lines\": [}"), QByteArray("{\"format\": \"x\"}"),
                                  QByteArray("{\"format\":\"vexo-customer-list\",\"version\":1,"
                                             "\"lines\":[{\"code\":\"\"}]}")}) {
        SCOPED_TRACE(bad.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bad);
        f.close();
        EXPECT_THROW(CustomerList::readFile(file), Error);
        CustomerList list(file);
        EXPECT_FALSE(list.loadProblem().isEmpty());
        EXPECT_EQ(list.size(), 0);
        list.add({1, QStringLiteral("VX-1"), {}, {}, 1, {}});
        list.flush();
        EXPECT_EQ(bytesOf(list.unreadableFile()), bad);
        EXPECT_EQ(CustomerList::readFile(file).size(), 1);
    }
}

// Changes come faster than the disk takes them: each write takes the newest list, and the last
// change made before closing is the one in the file.
TEST(CustomerListFile, ABurstOfChangesEndsAsTheLastOneInTheFile) {
    TempDir dir;
    const QString file = dir.file(QStringLiteral("customer-list.json"));
    {
        CustomerList list(file);
        for (int k = 0; k < 200; ++k)
            list.add({k, QStringLiteral("VX-%1").arg(k % 20), {}, {}, 1, {}});
        for (int k = 0; k < 100; ++k)
            list.setNote(k % 20, QString::number(k));
    }
    const QList<CustomerLine> back = CustomerList::readFile(file);
    ASSERT_EQ(back.size(), 20);
    EXPECT_EQ(back[0].quantity, 10);
    EXPECT_EQ(back[19].note, QStringLiteral("99"));
}

}  // namespace
