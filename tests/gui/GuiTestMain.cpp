#include <gtest/gtest.h>

#include <QApplication>

// Widgets need a QApplication; the offscreen platform is forced so the tests run anywhere.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
