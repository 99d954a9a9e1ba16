#pragma once

#include <QDialog>

class QLabel;

namespace vexo::settings {

// Tells the user that the server cannot be reached. The caller sets the caption and the text of
// Label1; OK ("Настройка") means the user wants the proxy settings.
class NetworkErrorQueryDialog : public QDialog {
    Q_OBJECT
public:
    explicit NetworkErrorQueryDialog(QWidget* owner);

    QLabel* Label1;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace vexo::settings
