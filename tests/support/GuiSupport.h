#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <vector>

#include "ui/MessageBox.h"

class QAbstractItemView;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;
class QWidget;

namespace vexo::test {

// Answers every message box with one button and keeps what was asked; restores real boxes when
// it goes.
class BoxRecorder {
public:
    explicit BoxRecorder(QMessageBox::StandardButton answer = QMessageBox::Ok);
    ~BoxRecorder();
    std::vector<ui::MessageBox::Request> boxes;
};

// The child with this object name; the test fails when there is none.
template <class T = QWidget>
T* child(const QObject* root, const char* name) {
    T* w = root->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << "no child " << name;
    return w;
}

// What the user does, through QTest mouse and key input.
void click(QWidget* w);
// Clicks the link of a label that ends with one ("← на страницу поиска").
void clickLink(QLabel* label);
// Clicks the link that follows `before` in a label's text.
void clickLinkAfter(QLabel* label, const QString& before);
// Opens a list's pop-up and clicks the item with this text.
void choose(QComboBox* box, const QString& text);
// Types into a field (replacing what it held) and, when asked, presses Enter.
void type(QLineEdit* edit, const QString& text, bool enter = false);
// A right click at a point of a widget (a view's viewport for a view), with its context menu.
void rightClick(QWidget* w, QPoint at);
void clickRow(QAbstractItemView* view, int row, int column = 0);
void doubleClickRow(QAbstractItemView* view, int row);
// Clicks the first link inside a cell (found where the pointer turns into the hand).
void clickLinkIn(QAbstractItemView* view, const QModelIndex& index);
// The display texts of one column of a view's model.
QStringList columnTexts(const QAbstractItemView* view, int column);
// Lets queued signals and posted events run.
void settle();

}  // namespace vexo::test
