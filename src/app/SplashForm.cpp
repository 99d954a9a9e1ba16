/*
 * Shows a fixed 500×380 frameless splash, kept on top, with a picture filling it and a small
 * version label at its lower left. The splash is centred on the primary screen's available area,
 * and the version is filled in each time it is shown.
 */
#include "app/SplashForm.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "core/Paths.h"
#include "ui/Art.h"

namespace vexo::app {

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(500, 380);
    setCursor(Qt::WaitCursor);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 500, 380);
    Image1->setPixmap(ui::art::splashPicture(QSize(500, 380)));
    VersionLabel = new QLabel(this);
    VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
    VersionLabel->setGeometry(10, 360, 63, 13);
    VersionLabel->setAttribute(Qt::WA_TranslucentBackground);
    VersionLabel->setStyleSheet(QStringLiteral("color: #323232; font: 11px \"Arial\";"));
    // Example: an available centre of (960,540) minus the rect's centre (249,189) puts the
    // top-left corner at (711,351).
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TSplashForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Without version information the label keeps its empty design-time text.
    const QString v = fileVersionString();
    // An empty version string leaves whatever text the label already has.
    if (!v.isEmpty())
        VersionLabel->setText(v);
}

}  // namespace vexo::app
