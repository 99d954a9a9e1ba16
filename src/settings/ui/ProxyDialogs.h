#pragma once

#include <QSize>
#include <QString>
#include <functional>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace vexo::settings {

// Shows a dialog modally and gives its result (QDialog::Accepted or Rejected). Tests install a
// driver that fills and closes the dialog instead of running a modal loop.
int execDialog(QDialog& dialog);
using DialogDriver = std::function<int(QDialog&)>;
void setDialogDriverForTesting(DialogDriver driver);

// Adds the row of the default OK button (with its caption) and "Отмена" under a dialog's
// contents; Cancel rejects. Returns the OK button, named "OKBtn" ("CancelBtn" for the other).
QPushButton* addOkCancelRow(QDialog* dialog, QVBoxLayout* layout, const QString& okCaption);

// Fixes a dialog at its designed size, or larger where its layout needs more to show every text
// whole (a wider font than the designed one).
void fitDesignedSize(QDialog* dialog, QSize designed);

// The status-line link "proxy_settings": a fresh record, the settings dialog on it, saved when
// the user confirms. Returns the dialog's result; a failed save throws vexo::Error.
int runProxySettingsDialog(QWidget* owner, const QString& programDir, bool programDirWritable);

}  // namespace vexo::settings
