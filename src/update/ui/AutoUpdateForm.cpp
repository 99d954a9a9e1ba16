/*
 * The update progress dialog, plus WaitingBar, a sliding band shown while no progress range is
 * known. On the first programmatic show it deletes a leftover installer and starts THTTPThread
 * with an environment that points at this window. The thread sends UpdateEvents, which event()
 * turns into widget changes or modal dialogs, and each dialog's result goes back through answer().
 * Closing, done() or destruction run FormClose once: it cancels and drops the thread, deletes the
 * installer again and reports the window closed.
 */
#include "update/ui/AutoUpdateForm.h"

#include <QFile>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShowEvent>

#include "settings/ui/NetworkErrorQueryDialog.h"
#include "settings/ui/ProxyAuthDlg.h"
#include "settings/ui/ProxyDialogs.h"
#include "settings/ui/ProxySettingsDlg.h"
#include "ui/Art.h"
#include "ui/MessageBox.h"

namespace vexo::update {

WaitingBar::WaitingBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WaitingBar"));
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Each 10 ms tick moves the band one pixel and wraps at width + 50, so the band leaves the
        // right edge completely before starting again. With width 428, the position cycles from 0
        // to 477. qMax keeps the modulus at least 1 for a zero width.
        position_ = (position_ + 1) % qMax(1, width() + 50);
        update();
    });
}

void WaitingBar::restart() {
    position_ = 0;
    ++restarts_;
    timer_.start();
    update();
}

void WaitingBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // The band is 50 px wide and starts at position − 50, so at position 0 it lies just off the
    // left edge. The gradient is clear at both ends and solid in the middle.
    const int x = position_ - 50;
    QLinearGradient g(x, 0, x + 50, 0);
    g.setColorAt(0, QColor(0x31, 0x6A, 0xC5, 0));
    g.setColorAt(0.5, QColor(0x31, 0x6A, 0xC5));
    g.setColorAt(1, QColor(0x31, 0x6A, 0xC5, 0));
    p.fillRect(QRect(x, 0, 50, height()), g);
}

TAutoUpdateForm::TAutoUpdateForm(QWidget* owner, UpdateEnvironment environment,
                                 std::function<void()> resetPages,
                                 std::function<void(bool)> setWindowOpen)
    : QDialog(owner),
      env_(std::move(environment)),
      resetPages_(std::move(resetPages)),
      setWindowOpen_(std::move(setWindowOpen)) {
    setObjectName(QStringLiteral("AutoUpdateForm"));
    setWindowTitle(QStringLiteral("Проверка обновлений"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(450, 350);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#AutoUpdateForm { background: white; }"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    setFont(f);

    MainMenuPanel = new QWidget(this);
    MainMenuPanel->setObjectName(QStringLiteral("MainMenuPanel"));
    MainMenuPanel->setGeometry(0, 0, 450, 50);
    MainMenuPanel->setAttribute(Qt::WA_StyledBackground);
    MainMenuPanel->setStyleSheet(QStringLiteral("#MainMenuPanel { background: #FCB239; }"));
    JvImage1 = new QLabel(MainMenuPanel);
    JvImage1->setObjectName(QStringLiteral("JvImage1"));
    JvImage1->setGeometry(0, 0, 50, 50);
    JvImage1->setPixmap(ui::art::logo(50));

    UpdInfo = new QLabel(this);
    UpdInfo->setObjectName(QStringLiteral("UpdInfo"));
    UpdInfo->setGeometry(10, 77, 430, 17);
    UpdInfo->setTextFormat(Qt::PlainText);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(10, 100, 430, 20);
    // A provisional range; the first UM_PROGRESS_RANGE replaces the maximum.
    ProgressBar1->setRange(0, 10000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #A0A0A0; background: white; }"
                       "QProgressBar::chunk { background: #316AC5; }"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Panel1 covers exactly the progress bar's rectangle, so showing it swaps the bar for the
    // waiting animation.
    Panel1->setGeometry(ProgressBar1->geometry());
    Panel1->setAttribute(Qt::WA_StyledBackground);
    Panel1->setStyleSheet(
        QStringLiteral("#Panel1 { border: 1px inset #A0A0A0; background: white; }"));
    WaitingBar1 = new WaitingBar(Panel1);
    WaitingBar1->setGeometry(1, 1, 428, 18);
    Panel1->hide();
    InfoLabel = new QLabel(this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setGeometry(10, 140, 431, 151);
    // Rich text, because the lines appended through UM_APPEND_INFO are HTML.
    InfoLabel->setTextFormat(Qt::RichText);
    InfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    InfoLabel->setWordWrap(true);
    Button1 = new QPushButton(QStringLiteral("Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(330, 310, 110, 25);
    QFont bf(QStringLiteral("MS Sans Serif"));
    bf.setPixelSize(15);
    Button1->setFont(bf);
    connect(Button1, &QPushButton::clicked, this, &TAutoUpdateForm::Button1Click);
    // Centres the fixed-size dialog over its owner's geometry.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

TAutoUpdateForm::~TAutoUpdateForm() {
    // closed_ makes this call harmless when done() has already closed the form.
    FormClose();
}

QString TAutoUpdateForm::installerPath() const {
    return env_.downloadDir + QStringLiteral("vexosetup_nodb.exe");
}

void TAutoUpdateForm::deleteLeftoverInstaller() {
    // A file in use (a running installer) stays; nothing is reported.
    if (QFile::exists(installerPath()))
        QFile::remove(installerPath());
}

void TAutoUpdateForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // shown_ makes sure the run starts only once. Shows caused by the window system are skipped,
    // so only the program's own show starts it.
    if (!shown_ && !e->spontaneous()) {
        shown_ = true;
        FormShow();
    }
}

void TAutoUpdateForm::FormShow() {
    deleteLeftoverInstaller();
    // The thread receives a copy of env_ that names this window, which is where its events are
    // sent.
    env_.updateWindow = this;
    thread_ = std::make_unique<THTTPThread>(env_);
    thread_->start();
    if (setWindowOpen_)
        setWindowOpen_(true);
}

void TAutoUpdateForm::Button1Click() {
    close();
}

void TAutoUpdateForm::done(int result) {
    // The thread is cancelled and the installer removed before QDialog::done ends the dialog.
    FormClose();
    QDialog::done(result);
}

void TAutoUpdateForm::FormClose() {
    if (closed_)
        return;
    closed_ = true;
    if (thread_) {
        thread_->Cancel();
        thread_.reset();
    }
    deleteLeftoverInstaller();
    // setWindowOpen_(false) is sent only if FormShow sent true, which shown_ marks.
    if (setWindowOpen_ && shown_)
        setWindowOpen_(false);
}

void TAutoUpdateForm::answer(int value) {
    // The value is kept even when no thread is left to receive it.
    lastAnswer_ = value;
    if (thread_)
        thread_->Answer(value);
}

bool TAutoUpdateForm::event(QEvent* e) {
    const int type = e->type();
    // Event types from UM_PROGRESS to UM_RESET_PAGES are read as UpdateEvent; all other types go
    // to QDialog.
    if (type < UM_PROGRESS || type > UM_RESET_PAGES)
        return QDialog::event(e);
    auto* m = static_cast<UpdateEvent*>(e);
    switch (type) {
        case UM_PROGRESS:
            // Values above the maximum are clipped, so a maximum of 500 and a value of 620 shows a
            // full bar.
            ProgressBar1->setValue(
                static_cast<int>(qMin<qint64>(m->value, ProgressBar1->maximum())));
            return true;
        case UM_PROGRESS_RANGE:
            // The value is reset before the maximum changes. The waiting panel is hidden so the
            // real bar shows.
            ProgressBar1->setValue(0);
            ProgressBar1->setMaximum(static_cast<int>(m->value));
            ProgressBar1->setMinimum(0);
            Panel1->hide();
            return true;
        case UM_SHOW_WAITING:
            // Only a hidden panel is restarted, so repeated waiting requests do not make the band
            // jump back.
            if (Panel1->isHidden()) {
                WaitingBar1->restart();
                Panel1->show();
            }
            return true;
        case UM_STATUS_TEXT:
            UpdInfo->setText(m->text);
            return true;
        case UM_BUTTON_CAPTION:
            Button1->setText(m->text);
            return true;
        case UM_APPEND_INFO:
            // Each appended HTML fragment is followed by a <br>, putting it on its own line.
            InfoLabel->setText(InfoLabel->text() + m->text + QStringLiteral("<br>"));
            return true;
        case UM_ASK_YESNO: {
            // The box is modal, so the answer goes back only after the user closes it.
            const auto b = ui::MessageBox::show(this, QMessageBox::Question, m->caption, m->text,
                                                QMessageBox::Yes | QMessageBox::No);
            answer(b == QMessageBox::Yes ? idYes : idNo);
            return true;
        }
        case UM_SHOW_MESSAGE:
            ui::MessageBox::show(this, QMessageBox::Information, m->caption, m->text,
                                 QMessageBox::Ok);
            answer(idOK);
            return true;
        case UM_PROXY_AUTH_DIALOG: {
            // The dialog edits the record held by the event, in place.
            settings::TProxyAuthDlg dlg(this, m->record.get());
            answer(settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel);
            return true;
        }
        case UM_PROXY_SETTINGS_DIALOG: {
            settings::TProxySettingsDlg dlg(this, m->record.get());
            answer(settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel);
            return true;
        }
        case UM_NETWORK_ERROR_DIALOG: {
            settings::TNetworkErrorQueryDialog dlg(this);
            dlg.setWindowTitle(m->caption);
            dlg.Label1->setText(m->text);
            answer(settings::execDialog(dlg) == QDialog::Accepted ? idOK : idCancel);
            return true;
        }
        case UM_CLOSE_WINDOW:
            close();
            return true;
        case UM_RESET_PAGES:
            // The reset runs on this thread, and idOK is sent afterwards even when no reset
            // callback is set.
            if (resetPages_)
                resetPages_();
            answer(idOK);
            return true;
        default:
            return QDialog::event(e);
    }
}

}  // namespace vexo::update
