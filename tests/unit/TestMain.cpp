#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests of the libraries without widgets run under a core application (timers, events).
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
