// What a screen reader and a keyboard user get: the pictures open by keyboard, the image window
// closes with Esc, the details take the focus; names, roles and plain cell texts as Qt's
// accessibility interfaces give them to the platform.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "DesignNames.h"
#include "GuiSupport.h"
#include "MainWindowFixture.h"
#include "pages/widgets/PictureView.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

const QRegularExpression kMarkup(QStringLiteral("<\\s*/?\\s*[a-zA-Z][^<>]*>"));

// A catalogue update already seen: the status line shows its date as a link, and the update
// results list what it brought, without the question at start.
const QString kSeenUpdate = QStringLiteral(
    "insert into updates (id, entry_date, hash, type_id, ver_ts, checked) values "
    "(2, '2026-02-01', 'b', 1, 1700049600, 1);");

class AccessibilityTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        openWindow(kSeenUpdate);
    }
    static QAccessibleInterface* accessible(QObject* o) {
        return QAccessible::queryAccessibleInterface(o);
    }
    // Presses `key` on the focus widget; returns the title of the modal window it opened (or
    // "") after pressing `closeKey` there.
    static QString modalOpenedBy(Qt::Key key, Qt::Key closeKey = Qt::Key_Escape) {
        QString opened;
        QTimer::singleShot(0, [&opened, closeKey] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = w->objectName() + QLatin1Char(' ') + w->windowTitle();
                QTest::keyClick(w, closeKey);
            }
        });
        QTest::keyClick(focused(), key);
        settle();
        return opened;
    }
    // The names of every item of a view, as a screen reader gets them.
    static QStringList itemNames(QAbstractItemView* view) {
        QStringList names;
        QAccessibleInterface* grid = accessible(view);
        for (int i = 0; i < grid->childCount(); ++i) {
            QAccessibleInterface* item = grid->child(i);
            if (item)
                names << item->text(QAccessible::Name);
        }
        return names;
    }
    void openConfigurationProducts() {
        choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
        choose(find<QComboBox>(kModelList), QStringLiteral("Granta"));
        choose(find<QComboBox>(kVolumeList), QStringLiteral("1.6"));
        doubleClickRow(find<QAbstractItemView>(kConfigurationGrid), 0);
        settle();
    }
};

TEST_F(AccessibilityTest, PicturesOpenWithEnterOrSpaceAndTheImageWindowClosesWithEsc) {
    openProductByCode(QStringLiteral("VX-100"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        tabTo(find(kProductPicture));
        EXPECT_EQ(modalOpenedBy(key),
                  QStringLiteral("ImageForm Изображение: ") + find<QLabel>(kProductTitle)->text());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Esc left the window open";
        // The window gives the focus back to the picture as it becomes active again.
        EXPECT_EQ(window->focusWidget(), find(kProductPicture));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The product line's picture too.
    click(find(kMenuProductLinesButton));
    auto* lines = find<QTableWidget>(kProductLineGrid);
    clickLinkIn(lines, lines->model()->index(0, 1));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    tabTo(find(kProductLinePicture));
    EXPECT_TRUE(modalOpenedBy(Qt::Key_Return).startsWith(QStringLiteral("ImageForm")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AccessibilityTest, AThumbnailShowsItsPictureLargeByKeyboard) {
    openProductByCode(QStringLiteral("VX-100"));
    auto* big = find<pages::PictureView>(kProductPicture);
    const char* thumbnails[] = {kProductThumbnail1, kProductThumbnail2, kProductThumbnail3,
                                kProductThumbnail4};
    for (int i : {2, 1, 3, 0}) {
        auto* t = find<pages::PictureView>(thumbnails[i]);
        tabTo(t);
        QTest::keyClick(t, i % 2 ? Qt::Key_Space : Qt::Key_Return);
        EXPECT_EQ(big->bytes(), t->bytes()) << i;
        EXPECT_EQ(accessible(t)->text(QAccessible::Name),
                  QStringLiteral("Миниатюра %1 из 4").arg(i + 1));
    }
    EXPECT_EQ(accessible(big)->text(QAccessible::Name), QStringLiteral("Фото: VX-100"));
    EXPECT_EQ(accessible(big)->role(), QAccessible::Graphic);
    EXPECT_TRUE(accessible(big)->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
}

TEST_F(AccessibilityTest, TabReachesTheDetailsAndGoesOnToTheApplicability) {
    openProductByCode(QStringLiteral("VX-100"));
    auto* details = find(kProductDetailsGrid);
    tabTo(details);
    // The button beside the details, which says what it does.
    QTest::keyClick(details, Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QStringLiteral("AddToListButton"));
    EXPECT_EQ(accessible(focused())->text(QAccessible::Name),
              QStringLiteral("Добавить в список клиента"));
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focusedName(), QString::fromLatin1(kProductApplicabilityGrid));
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    EXPECT_EQ(focused(), details);
    EXPECT_EQ(accessible(details)->text(QAccessible::Name),
              QStringLiteral("Габариты и комплектация"));
}

TEST_F(AccessibilityTest, InputsAndListsAreNamedByTheirCaptions) {
    struct Case {
        const char* control;
        const char* caption;
    };
    const Case cases[] = {
        {kMakeList, "Марка"},
        {kModelList, "Модель"},
        {kVolumeList, "Объем двигателя"},
    };
    for (const Case& c : cases) {
        // On Linux a list says its value; its caption is its label relation.
        QAccessibleInterface* list = accessible(find(c.control));
        QStringList labels;
        for (const auto& [label, relation] : list->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList(QString::fromUtf8(c.caption))) << c.control;
    }
    QTest::keyClick(window.get(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(accessible(find(kCodeInput))->text(QAccessible::Name),
              QStringLiteral("Код запчасти (артикул)"));
    EXPECT_EQ(accessible(find(kCodeList))->text(QAccessible::Name),
              QStringLiteral("Найденные артикулы VEXO"));
    EXPECT_EQ(accessible(find(kCodeApplicabilityGrid))->text(QAccessible::Name),
              QStringLiteral("Применимость детали"));
}

}  // namespace
