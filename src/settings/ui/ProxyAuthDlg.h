#pragma once

#include <QDialog>

#include "settings/ProxySettings.h"

class QLineEdit;

namespace vexo::settings {

// "Авторизация": the proxy user name and password of a record the caller owns; changed on OK.
class TProxyAuthDlg : public QDialog {
    Q_OBJECT
public:
    TProxyAuthDlg(QWidget* owner, TProxySettings* settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void OKBtnClick();

    TProxySettings* settings_;
    QLineEdit* EditUsername;
    QLineEdit* EditPassword;
};

}  // namespace vexo::settings
