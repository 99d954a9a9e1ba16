#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace vexo::pages {

// The one context menu "Копировать" shared by text, grid and picture controls; it copies what the
// control it was opened on shows. Each page attaches it to its own controls.
class CopyMenu : public QObject {
    Q_OBJECT
public:
    explicit CopyMenu(QWidget* owner);

    void attach(QWidget* control);
    QMenu* menu() const { return menu_; }
    // The control the menu was opened on last.
    QWidget* popupComponent() const { return popup_; }

public slots:
    // The menu's only command: copies what the control shows to the clipboard.
    void copy();

private:
    QMenu* menu_;
    QAction* copyAction_;
    QPointer<QWidget> popup_;
};

}  // namespace vexo::pages
