#pragma once

#include <QComboBox>

namespace vexo::pages {

// A drop-down list that only allows choosing from its items. Browsing the closed list with the
// arrow keys, by typing or with the mouse wheel changes the item at once; isBrowsing() tells a
// handler so, so that it does not move the focus away or take the item as the user's choice
// while the user is still looking. When the focus leaves the list after such browsing, the item
// it was left on is the choice: browsingEnded() says so.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    ChoiceBox(const QString& name, QWidget* parent);
    bool isBrowsing() const { return browsing_; }

signals:
    void browsingEnded();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    template <class Handle>
    void browse(Handle handle);

    bool browsing_ = false;
    bool browsed_ = false;  // the item changed by browsing since the last choice
};

}  // namespace vexo::pages
