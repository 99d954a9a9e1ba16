#pragma once

#include <QDialog>

#include "settings/ProxySettings.h"

class QLineEdit;
class QRadioButton;

namespace vexo::settings {

// "Настройка proxy": the connection mode and the manual server and port of a record that the
// caller owns. The record changes only on OK.
class ProxySettingsDialog : public QDialog {
    Q_OBJECT
public:
    ProxySettingsDialog(QWidget* owner, ProxySettings* settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void UpdateEditsEnabled();
    void OKBtnClick();

    ProxySettings* settings_;
    QRadioButton* RadioButtonDirect;
    QRadioButton* RadioButtonAuto;
    QRadioButton* RadioButtonManual;
    QLineEdit* EditServer;
    QLineEdit* EditPort;
};

}  // namespace vexo::settings
