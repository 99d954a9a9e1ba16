#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/Session.h"

namespace vexo::test {

// A main window over the small fixture catalogue (CatalogueFixture.h) in a temporary program
// folder, with the user's folders inside it too.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Writes the fixture catalogue, runs `extraSql` on it, and opens the window, shown.
    void openWindow(const QString& extraSql = {}, bool writable = true);
    // The same user starts the program again on the same folders (the catalogue as it is now).
    void reopenWindow(bool writable = true);
    // Attaches a QAbstractItemModelTester to every model the views below `root` show (done for
    // the main window as it opens).
    static void checkModels(QWidget* root);
    // The code searches search as soon as a key is typed, not after the typing pause.
    void noTypingPause();
    // Searches the code in the part code search, takes the first hit and opens its page.
    void openProductByCode(const QString& code);
    // The keyboard's focus, and Tab pressed until it reaches `target` (the test fails when it
    // never does).
    static QWidget* focused();
    static QString focusedName();
    void tabTo(QWidget* target);

    template <class T = QWidget>
    T* find(const char* name) {
        return child<T>(window.get(), name);
    }
    // The object name of the current widget of a stacked widget.
    QString current(const char* stack);
    QString catalogueFile() const { return dir.file(QStringLiteral("vexo.db")); }
    // A value of the catalogue, read on the window's own connection.
    QVariant scalar(const QString& sql);

    TempDir dir;
    std::unique_ptr<app::Session> session;
    std::unique_ptr<app::MainWindow> window;
};

}  // namespace vexo::test
