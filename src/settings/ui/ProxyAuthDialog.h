#pragma once

#include <QDialog>

#include "settings/ProxySettings.h"

class QLineEdit;

namespace vexo::settings {

// "Авторизация": the proxy user name and password of a record the caller owns; changed on OK.
class ProxyAuthDialog : public QDialog {
    Q_OBJECT
public:
    ProxyAuthDialog(QWidget* owner, ProxySettings* settings);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void OKBtnClick();

    ProxySettings* settings_;
    QLineEdit* EditUsername;
    QLineEdit* EditPassword;
};

}  // namespace vexo::settings
