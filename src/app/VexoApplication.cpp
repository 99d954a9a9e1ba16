/*
 * Sets up the Qt application object so that the design's palette wins over the desktop's, and so
 * that an exception thrown while an event is delivered ends in the error box. The constructor
 * applies the palette once, and event() applies it again after each palette or theme change.
 */
#include "app/VexoApplication.h"

#include <QPalette>

#include "ui/DesktopSetup.h"
#include "ui/Guarded.h"

namespace vexo::app {

namespace {

// The classes a platform theme may give palettes of their own (GTK's gives the lists, the
// drop-downs, the fields and the buttons theirs): each gets the design's too.
const char* const kThemedClasses[] = {"QAbstractButton",
                                      "QPushButton",
                                      "QToolButton",
                                      "QCheckBox",
                                      "QRadioButton",
                                      "QHeaderView",
                                      "QComboBox",
                                      "QAbstractItemView",
                                      "QMessageBoxLabel",
                                      "QTabBar",
                                      "QLabel",
                                      "QGroupBox",
                                      "QMenu",
                                      "QMenuBar",
                                      "QTextEdit",
                                      "QTextControl",
                                      "QLineEdit",
                                      "QScrollBar",
                                      "QToolTip"};

}  // namespace

VexoApplication::VexoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    keepDesignPalette();
}

void VexoApplication::keepDesignPalette() {
    // Stops a palette change raised while this runs from starting another pass through event().
    if (keepingPalette_)
        return;
    keepingPalette_ = true;
    const QPalette design = ui::designPalette();
    setPalette(design);
    // A class's own palette overrides the application's for its widgets, so each listed class is
    // given the design's palette too.
    for (const char* className : kThemedClasses)
        setPalette(design, className);
    keepingPalette_ = false;
}

bool VexoApplication::event(QEvent* e) {
    // The base handles the event first, so the desktop's palette is already in place when the
    // design's replaces it.
    const bool handled = QApplication::event(e);
    if (e->type() == QEvent::ApplicationPaletteChange || e->type() == QEvent::ThemeChange)
        keepDesignPalette();
    return handled;
}

bool VexoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        // An exception from any event's delivery is shown, the event counts as unhandled, and the
        // event loop goes on.
        ui::showCurrentException();
        return false;
    }
}

}  // namespace vexo::app
