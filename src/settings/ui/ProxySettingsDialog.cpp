/*
 * Lets the user choose a direct connection, the system proxy or a manual server and port for a
 * ProxySettings record the caller owns. The constructor builds three radio buttons with the server
 * and port edits under the manual one; FormShow sets them from the record on each programmatic
 * show, UpdateEditsEnabled enables the edits only in manual mode, and OKBtnClick writes the choice
 * back and accepts. Cancel leaves the record as it was.
 */
#include "settings/ui/ProxySettingsDialog.h"
#include "settings/ui/ProxyDialogs.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "settings/IniFile.h"

namespace vexo::settings {

ProxySettingsDialog::ProxySettingsDialog(QWidget* owner, ProxySettings* settings)
    : QDialog(owner), settings_(settings) {
    setObjectName(QStringLiteral("ProxySettingsDialog"));
    setWindowTitle(QStringLiteral("Настройка proxy"));
    setModal(true);
    // Qt's font matching substitutes a near family where Tahoma is not installed.
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);

    auto* bevel = new QGroupBox(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    // The three radio buttons share the bevel as parent, so Qt makes them mutually exclusive.
    RadioButtonDirect = new QRadioButton(QStringLiteral("Прямое подключение к интернету"), bevel);
    RadioButtonDirect->setObjectName(QStringLiteral("RadioButtonDirect"));
    RadioButtonAuto = new QRadioButton(QStringLiteral("Использовать системные настройки"), bevel);
    RadioButtonAuto->setObjectName(QStringLiteral("RadioButtonAuto"));
    RadioButtonManual = new QRadioButton(QStringLiteral("Ручная настройка"), bevel);
    RadioButtonManual->setObjectName(QStringLiteral("RadioButtonManual"));

    EditServer = new QLineEdit(bevel);
    EditServer->setObjectName(QStringLiteral("EditServer"));
    auto* labelServer = new QLabel(QStringLiteral("Сервер:"), bevel);
    labelServer->setObjectName(QStringLiteral("LabelServer"));
    labelServer->setBuddy(EditServer);
    EditPort = new QLineEdit(bevel);
    EditPort->setObjectName(QStringLiteral("EditPort"));
    EditPort->setFixedWidth(56);
    auto* labelPort = new QLabel(QStringLiteral("Порт:"), bevel);
    labelPort->setObjectName(QStringLiteral("LabelPort"));
    labelPort->setBuddy(EditPort);

    auto* note = new QLabel(
        QStringLiteral("Настройки подключения к интернету вы можете узнать у администратора "
                       "вашей компьютерной сети."),
        bevel);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    QPalette grey = note->palette();
    grey.setColor(QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    // Only the text colour is changed, to grey, leaving the rest of the palette as inherited.
    note->setPalette(grey);

    auto* edits = new QGridLayout;
    edits->addWidget(labelServer, 0, 0);
    edits->addWidget(EditServer, 0, 1);
    edits->addWidget(labelPort, 1, 0);
    edits->addWidget(EditPort, 1, 1, Qt::AlignLeft);
    // The left margin indents the edits under the manual button they belong to.
    edits->setContentsMargins(18, 0, 0, 0);

    auto* box = new QVBoxLayout(bevel);
    box->addWidget(RadioButtonDirect);
    box->addWidget(RadioButtonAuto);
    box->addWidget(RadioButtonManual);
    box->addLayout(edits);
    box->addStretch();
    box->addWidget(note);

    auto* main = new QVBoxLayout(this);
    main->addWidget(bevel);
    QPushButton* ok = addOkCancelRow(this, main, QStringLiteral("OK"));

    // toggled fires for the button turned off as well as the one turned on; UpdateEditsEnabled
    // reads the current state, so repeated calls do no harm.
    for (QRadioButton* b : {RadioButtonDirect, RadioButtonAuto, RadioButtonManual})
        connect(b, &QRadioButton::toggled, this, &ProxySettingsDialog::UpdateEditsEnabled);
    connect(ok, &QPushButton::clicked, this, &ProxySettingsDialog::OKBtnClick);
    fitDesignedSize(this, QSize(271, 288));
}

void ProxySettingsDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        FormShow();
        // Whatever font was found, every text shows whole.
        fitDesignedSize(this, QSize(271, 288));
    }
    QDialog::showEvent(event);
}

void ProxySettingsDialog::FormShow() {
    if (!settings_->useProxy)
        RadioButtonDirect->setChecked(true);
    else if (settings_->proxyAuto)
        RadioButtonAuto->setChecked(true);
    else
        RadioButtonManual->setChecked(true);
    // Called directly because setChecked on a button that is already checked emits no toggled,
    // which happens when the dialog is shown a second time.
    UpdateEditsEnabled();
    EditServer->setText(settings_->server.trimmed());
    // A port below 1 means none, so the field keeps whatever text it had, empty on first show.
    if (settings_->port >= 1)
        EditPort->setText(QString::number(settings_->port));
}

void ProxySettingsDialog::UpdateEditsEnabled() {
    const bool manual = RadioButtonManual->isChecked();
    EditServer->setEnabled(manual);
    EditPort->setEnabled(manual);
}

void ProxySettingsDialog::OKBtnClick() {
    // Direct gives useProxy false and proxyAuto false, system gives true and true, manual gives
    // true and false, the reverse of the mapping in FormShow.
    settings_->useProxy = !RadioButtonDirect->isChecked();
    settings_->proxyAuto = RadioButtonAuto->isChecked();
    // Kept whatever the mode, so a manual server survives a switch to another mode.
    settings_->server = EditServer->text();
    // Port text that is not an integer, empty included, leaves the record's port unchanged; any
    // integer, even 0 or a negative one, is taken.
    if (const auto port = parseInteger(EditPort->text()))
        settings_->port = *port;
    accept();
}

}  // namespace vexo::settings
