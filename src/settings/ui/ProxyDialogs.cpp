#include "settings/ui/ProxyDialogs.h"

#include "settings/ProxySettings.h"
#include "settings/ui/ProxySettingsDlg.h"

namespace vexo::settings {

namespace {
DialogDriver& driver() {
    static DialogDriver d;
    return d;
}
}  // namespace

int execDialog(QDialog& dialog) {
    return driver() ? driver()(dialog) : dialog.exec();
}

void setDialogDriverForTesting(DialogDriver d) {
    driver() = std::move(d);
}

int runProxySettingsDialog(QWidget* owner, const QString& programDir, bool programDirWritable) {
    TProxySettings settings;
    TProxySettingsDlg dialog(owner, &settings);
    LoadProxySettings(programDir, settings);
    const int result = execDialog(dialog);
    if (result == QDialog::Accepted)
        SaveProxySettings(programDir, programDirWritable, settings);
    return result;
}

}  // namespace vexo::settings
