/*
 * Builds a modal message box whose one label holds whatever text the caller sets, with an OK
 * button captioned "Настройка" that accepts and the shared Cancel that rejects; on each
 * programmatic show it is resized to fit that text and centred.
 */
#include "settings/ui/NetworkErrorQueryDialog.h"
#include "settings/ui/ProxyDialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace vexo::settings {

NetworkErrorQueryDialog::NetworkErrorQueryDialog(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("NetworkErrorQueryDialog"));
    setWindowTitle(QStringLiteral("Dialog"));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Label1, 1);
    QPushButton* ok = addOkCancelRow(this, main, QStringLiteral("Настройка"));

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    fitDesignedSize(this, QSize(529, 110));
}

// Centred on the screen rather than on the owner, as designed.
void NetworkErrorQueryDialog::showEvent(QShowEvent* event) {
    // Only shows requested by the program resize and recentre; a spontaneous re-show from the
    // window system leaves the position the user may have chosen.
    if (!event->spontaneous()) {
        // The caller has set the text by now.
        fitDesignedSize(this, QSize(529, 110));
        // The owner's screen is used when there is an owner, so the box appears on the same
        // monitor as its window.
        QScreen* screen =
            parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}

}  // namespace vexo::settings
