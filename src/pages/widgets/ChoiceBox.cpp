#include "pages/widgets/ChoiceBox.h"

#include <QKeyEvent>

namespace vexo::pages {

ChoiceBox::ChoiceBox(const QString& name, QWidget* parent) : QComboBox(parent) {
    setObjectName(name);
    setEditable(false);
}

void ChoiceBox::keyPressEvent(QKeyEvent* e) {
    browsing_ = true;
    try {
        QComboBox::keyPressEvent(e);
    } catch (...) {
        browsing_ = false;
        throw;
    }
    browsing_ = false;
}

}  // namespace vexo::pages
