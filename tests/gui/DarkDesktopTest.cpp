// Under a dark desktop palette every text of the window stays readable: the program keeps the
// colours it was designed in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QImage>
#include <QTableWidget>

#include "DesignNames.h"
#include "MainWindowFixture.h"

using namespace vexo;
using namespace vexo::test;
using namespace vexo::test::names;

namespace {

// What GTK's Adwaita dark or a dark Fusion scheme gives a Qt program.
QPalette darkDesktopPalette() {
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), base(0x2A, 0x2A, 0x2A), text(0xEE, 0xEE, 0xEE);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    p.setColor(QPalette::HighlightedText, Qt::black);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}

// The pixels of a control that stand clearly apart from its background (its commonest colour):
// its text, when the text can be read.
int clearPixels(QWidget* w) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const int backgroundGrey = qGray(background);
    int clear = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (std::abs(qGray(it.key()) - backgroundGrey) >= 100)
            clear += it.value();
    return clear;
}

class DarkDesktopTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        before_ = QApplication::palette();
        // The desktop turns dark before the window opens and stays so.
        QApplication::setPalette(darkDesktopPalette());
    }
    void TearDown() override {
        QApplication::setPalette(before_);
        MainWindowTest::TearDown();
    }
    QPalette before_;
};

TEST_F(DarkDesktopTest, EveryTextStaysReadable) {
    openWindow(
        QStringLiteral("update prod_groups set description_long = "
                       "'<p>Колодки для легковых автомобилей</p>';"));
    EXPECT_LT(QApplication::palette().color(QPalette::Text).lightness(), 100);
    choose(find<QComboBox>(kMakeList), QStringLiteral("Lada"));
    EXPECT_GT(clearPixels(find(kConfigurationGrid)), 200);

    openProductByCode(QStringLiteral("VX-100"));
    EXPECT_GT(clearPixels(find(kProductApplicabilityGrid)), 200);
    click(find(kMenuSearchButton));
    clickRow(find<QAbstractItemView>(kCodeList), 0);  // its card
    for (const char* name : {kCodeCardCode, kCodeCardGroup, kCodeCardDescription})
        EXPECT_GT(clearPixels(find(name)), 20) << name;
    EXPECT_GT(clearPixels(find(kCodeApplicabilityGrid)), 200);

    click(find(kMenuProductLinesButton));
    auto* lines = find<QTableWidget>(kProductLineGrid);
    EXPECT_GT(clearPixels(lines), 200);
    clickLinkIn(lines, lines->model()->index(0, 1));
    EXPECT_GT(clearPixels(find(kProductLineHtml)), 20);
}

}  // namespace
