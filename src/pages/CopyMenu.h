#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace vexo::pages {

// The one context menu "Копировать" shared by text, grid and picture controls; it copies what
// the control it was opened on shows.
class CopyMenu : public QObject {
    Q_OBJECT
public:
    explicit CopyMenu(QWidget* owner);

    void attach(QWidget* control);
    QMenu* menu() const { return menu_; }
    QAction* N1 = nullptr;
    QWidget* popupComponent() const { return popup_; }
    // Opens on a control as a right click does (without running the menu), for N1Click.
    void setPopupComponent(QWidget* w) { popup_ = w; }

public slots:
    void N1Click();

private:
    QMenu* menu_;
    QPointer<QWidget> popup_;
};

}  // namespace vexo::pages
