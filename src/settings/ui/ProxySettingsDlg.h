#pragma once

#include <QDialog>

#include "settings/ProxySettings.h"

class QLineEdit;
class QRadioButton;

namespace vexo::settings {

// "Настройка proxy": the connection mode and the manual server and port of a record that the
// caller owns. The record changes only on OK.
class TProxySettingsDlg : public QDialog {
    Q_OBJECT
public:
    TProxySettingsDlg(QWidget* owner, TProxySettings* settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void UpdateEditsEnabled();
    void OKBtnClick();

    TProxySettings* settings_;
    QRadioButton* RadioButtonDirect;
    QRadioButton* RadioButtonAuto;
    QRadioButton* RadioButtonManual;
    QLineEdit* EditServer;
    QLineEdit* EditPort;
};

}  // namespace vexo::settings
