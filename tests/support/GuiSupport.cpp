/*
 * Drives widgets as a user would, through QTest mouse and key events, and uses gtest assertions so
 * a missing or hidden widget fails the test at the helper that needed it. BoxRecorder replaces
 * message boxes with a hook that records each request and answers with one fixed button until the
 * recorder is destroyed. Helpers that can leave work queued, choose and clickLinkIn, end with
 * settle(), which flushes posted events. The label link helpers work out where the link lies from
 * the font metrics of the label's plain text.
 */
#include "GuiSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

namespace vexo::test {

BoxRecorder::BoxRecorder(QMessageBox::StandardButton answer) {
    // The lambda captures this, so the recorder must outlive every box shown while its hook is
    // set; requests are appended in the order the boxes are asked for.
    ui::MessageBox::setHook([this, answer](const ui::MessageBox::Request& r) {
        boxes.push_back(r);
        return answer;
    });
}

BoxRecorder::~BoxRecorder() {
    ui::MessageBox::clearHook();
}

void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
}

namespace {

// The label may hold rich text, so its text is rendered through a document first and only the
// visible characters are measured, not the tags.
QString plainText(const QLabel* label) {
    QTextDocument d;
    d.setHtml(label->text());
    return d.toPlainText();
}

}  // namespace

void clickLinkAfter(QLabel* label, const QString& before) {
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(label->isVisible()) << label->objectName().toStdString();
    const QFontMetrics fm(label->font());
    const int textWidth = fm.horizontalAdvance(plainText(label));
    // For a left-aligned label the text starts at the contents rect plus the margin; for a
    // right-aligned one it ends there. For example, with contents right 200, margin 0 and text
    // width 120, the text starts at x 80.
    int left = label->contentsRect().left() + label->margin();
    if (label->alignment() & Qt::AlignRight)
        left = label->contentsRect().right() - label->margin() - textWidth;
    // Three pixels past the end of `before` lands inside the first character of the link; the
    // vertical middle of the label is assumed to be on the text line.
    const QPoint at(left + fm.horizontalAdvance(before) + 3, label->height() / 2);
    QTest::mouseClick(label, Qt::LeftButton, {}, at);
}

void clickLink(QLabel* label) {
    ASSERT_NE(label, nullptr);
    // The link is the label's last part: click just before its end.
    const QString text = plainText(label);
    // For the plain text "abcdef", `before` is "abcd", so the click lands inside the fifth
    // character, within a link at the end; qMax keeps texts shorter than two characters from
    // giving a negative length.
    clickLinkAfter(label, text.left(qMax(0, static_cast<int>(text.size()) - 2)));
}

void choose(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    QTest::mouseClick(box, Qt::LeftButton);
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(view->isVisible()) << "the list did not open";
    // In the open list: arrow keys to the item, Enter to take it.
    const int from = qMax(0, view->currentIndex().row());
    for (int k = from; k < i; ++k)
        QTest::keyClick(view, Qt::Key_Down);
    for (int k = from; k > i; --k)
        QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    // The offscreen platform does not give the window back its activation when the pop-up goes.
    box->window()->activateWindow();
    settle();
}

void type(QLineEdit* edit, const QString& text, bool enter) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    if (enter)
        QTest::keyClick(edit, Qt::Key_Return);
}

void rightClick(QWidget* w, QPoint at) {
    ASSERT_NE(w, nullptr);
    QTest::mousePress(w, Qt::RightButton, {}, at);
    // What the window system sends for a right click.
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    QCoreApplication::sendEvent(w, &e);
    QTest::mouseRelease(w, Qt::RightButton, {}, at);
}

void clickRow(QAbstractItemView* view, int row, int column) {
    ASSERT_NE(view, nullptr);
    const QModelIndex index = view->model()->index(row, column);
    // Scrolling first puts the row inside the viewport, so its visual rect is a point the click
    // can reach.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

void doubleClickRow(QAbstractItemView* view, int row) {
    ASSERT_NE(view, nullptr);
    const QModelIndex index = view->model()->index(row, 0);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // The plain click first selects the row and makes it current, as the first press of a user's
    // double click would.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void clickLinkIn(QAbstractItemView* view, const QModelIndex& index) {
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(index.isValid());
    view->scrollTo(index);
    QRect r = view->visualRect(index);
    // A merged heading reaches over the next columns.
    r.setRight(view->viewport()->width() - 1);
    // The cell is scanned every third pixel across and every second pixel down, hovering at each
    // point until the viewport shows the pointing hand; the first such point is the one clicked.
    for (int y = r.top() + 1; y < r.bottom(); y += 2) {
        for (int x = r.left() + 1; x < r.right(); x += 3) {
            QTest::mouseMove(view->viewport(), QPoint(x, y));
            if (view->viewport()->cursor().shape() == Qt::PointingHandCursor) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(x, y));
                settle();
                return;
            }
        }
    }
    FAIL() << "no link in the cell";
}

QStringList columnTexts(const QAbstractItemView* view, int column) {
    QStringList out;
    const QAbstractItemModel* m = view->model();
    // Only top-level rows of the model are read; the view itself is not checked for null.
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, column).data().toString();
    return out;
}

void settle() {
    // Three rounds let events posted while earlier ones were handled run as well; work queued
    // deeper than that may still be pending.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

}  // namespace vexo::test
