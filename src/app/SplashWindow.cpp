/*
 * Shows the same 500×380 on-top splash and also keeps a process-wide guarded pointer to the
 * current splash. That pointer lets start-up code close the splash from anywhere without holding
 * the window. `QPointer` turns null when the widget is deleted, so `closeSplash` after deletion
 * does nothing.
 */
#include "app/SplashWindow.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "core/Paths.h"
#include "ui/Art.h"

namespace vexo::app {

namespace {
// A function-local static, created on first use and shared by `setSplash` and `closeSplash`.
QPointer<QWidget>& currentSplash() {
    static QPointer<QWidget> s;
    return s;
}
}  // namespace

void setSplash(QWidget* splash) {
    currentSplash() = splash;
}

void closeSplash() {
    // Closing only hides the window; `runProgram` still deletes it.
    if (QWidget* s = currentSplash())
        s->close();
}

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("SplashForm"));
    setFixedSize(500, 380);
    setCursor(Qt::WaitCursor);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(0, 0, 500, 380);
    picture->setPixmap(ui::art::splashPicture(QSize(500, 380)));
    // Only the version label is kept as a member, because `showEvent` sets its text; the picture
    // label is owned solely as a child widget.
    versionLabel_ = new QLabel(this);
    versionLabel_->setObjectName(QStringLiteral("VersionLabel"));
    versionLabel_->setGeometry(10, 360, 63, 13);
    versionLabel_->setAttribute(Qt::WA_TranslucentBackground);
    versionLabel_->setStyleSheet(QStringLiteral("color: #323232; font: 11px \"Arial\";"));
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void SplashWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Without version information the label keeps its empty design-time text.
    const QString v = fileVersionString();
    if (!v.isEmpty())
        versionLabel_->setText(v);
}

}  // namespace vexo::app
