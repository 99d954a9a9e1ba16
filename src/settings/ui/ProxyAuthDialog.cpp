/*
 * Edits the proxy user name and password of a ProxySettings record the caller owns. The
 * constructor only builds the form; FormShow fills the edits from the record on each programmatic
 * show, and OKBtnClick copies them back and accepts. Cancel rejects without touching the record.
 * The settings_ pointer must stay valid while the dialog is shown.
 */
#include "settings/ui/ProxyAuthDialog.h"
#include "settings/ui/ProxyDialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/UserAccount.h"

namespace vexo::settings {

namespace {
// Typing limits; FormShow raises them when a stored value is longer.
constexpr int kUsernameMax = 50;
constexpr int kPasswordMax = 25;
}  // namespace

ProxyAuthDialog::ProxyAuthDialog(QWidget* owner, ProxySettings* settings)
    : QDialog(owner), settings_(settings) {
    setObjectName(QStringLiteral("ProxyAuthDialog"));
    setWindowTitle(QStringLiteral("Авторизация"));
    setModal(true);

    auto* bevel = new QGroupBox(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    auto* label = new QLabel(
        QStringLiteral("Введите имя пользователя и пароль для доступа к proxy серверу"), bevel);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    EditUsername = new QLineEdit(bevel);
    EditUsername->setObjectName(QStringLiteral("EditUsername"));
    EditUsername->setMaxLength(kUsernameMax);
    EditPassword = new QLineEdit(bevel);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    EditPassword->setMaxLength(kPasswordMax);
    EditPassword->setEchoMode(QLineEdit::Password);
    auto* labelUser = new QLabel(QStringLiteral("Имя пользователя:"), bevel);
    labelUser->setObjectName(QStringLiteral("LabelUsername"));
    labelUser->setBuddy(EditUsername);
    auto* labelPassword = new QLabel(QStringLiteral("Пароль:"), bevel);
    labelPassword->setObjectName(QStringLiteral("LabelPassword"));
    labelPassword->setBuddy(EditPassword);

    auto* grid = new QGridLayout;
    grid->addWidget(labelUser, 0, 0);
    grid->addWidget(EditUsername, 0, 1);
    grid->addWidget(labelPassword, 1, 0);
    grid->addWidget(EditPassword, 1, 1);
    auto* box = new QVBoxLayout(bevel);
    box->addWidget(label);
    box->addLayout(grid);

    auto* main = new QVBoxLayout(this);
    main->addWidget(bevel);
    // The form was designed with the caption "Отена", a misspelling of "Отмена".
    QPushButton* ok = addOkCancelRow(this, main, QStringLiteral("OK"));

    setTabOrder(EditUsername, EditPassword);
    // OK goes through OKBtnClick rather than straight to accept, so the record is updated before
    // the dialog closes.
    connect(ok, &QPushButton::clicked, this, &ProxyAuthDialog::OKBtnClick);
    fitDesignedSize(this, QSize(329, 195));
}

void ProxyAuthDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // The edits are refilled from the record on every programmatic show, so text typed and
        // then cancelled is not shown next time.
        FormShow();
        // Whatever font was found, every text shows whole.
        fitDesignedSize(this, QSize(329, 195));
    }
    QDialog::showEvent(event);
}

void ProxyAuthDialog::FormShow() {
    // With no stored user name, the desktop account name is offered; it is saved only if the user
    // presses OK.
    const QString user =
        settings_->username.isEmpty() ? platform::desktopAccountName() : settings_->username;
    // The limits hold what is typed; a longer stored value is shown whole rather than cut, as
    // OK would otherwise save the cut value.
    EditUsername->setMaxLength(std::max<int>(kUsernameMax, user.size()));
    EditPassword->setMaxLength(std::max<int>(kPasswordMax, settings_->password.size()));
    EditUsername->setText(user);
    EditPassword->setText(settings_->password);
    EditUsername->setFocus();
}

void ProxyAuthDialog::OKBtnClick() {
    // Both fields are written even if unchanged, which can save the offered account name as the
    // proxy user.
    settings_->username = EditUsername->text();
    settings_->password = EditPassword->text();
    accept();
}

}  // namespace vexo::settings
