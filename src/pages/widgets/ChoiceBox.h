#pragma once

#include <QComboBox>

namespace vexo::pages {

// A drop-down list that only allows choosing from its items. Browsing the closed list with the
// arrow keys or by typing changes the item at once; isBrowsing() tells a handler so, so that it
// does not move the focus away while the user is still typing.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    ChoiceBox(const QString& name, QWidget* parent);
    bool isBrowsing() const { return browsing_; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    bool browsing_ = false;
};

}  // namespace vexo::pages
