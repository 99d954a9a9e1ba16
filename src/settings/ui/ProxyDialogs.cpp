/*
 * Holds the helpers the settings dialogs share: a replaceable way to run a dialog modally, the
 * OK/Cancel button row, sizing to a designed size, and the flow behind the proxy settings link,
 * which loads a record, shows the dialog on it and saves only on Accepted.
 */
#include "settings/ui/ProxyDialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "settings/ProxySettings.h"
#include "settings/ui/ProxySettingsDialog.h"

namespace vexo::settings {

namespace {
DialogDriver& driver() {
    // A function-local static is created on first use, so the driver exists before any test sets
    // it.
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

QPushButton* addOkCancelRow(QDialog* dialog, QVBoxLayout* layout, const QString& okCaption) {
    auto* ok = new QPushButton(okCaption, dialog);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), dialog);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    return ok;
}

void fitDesignedSize(QDialog* dialog, QSize designed) {
    QLayout* layout = dialog->layout();
    if (!layout) {
        dialog->setFixedSize(designed);
        return;
    }
    // Activating first makes the layout's sizes reflect the current text and font, not stale
    // values.
    layout->activate();
    const int width = qMax(designed.width(), layout->totalMinimumSize().width());
    // Word-wrapped labels report height-for-width, so the height is computed for the chosen width
    // rather than taken from a hint.
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                   : layout->totalSizeHint().height();
    dialog->setFixedSize(width, qMax(designed.height(), needed));
}

int runProxySettingsDialog(QWidget* owner, const QString& programDir, bool programDirWritable) {
    ProxySettings settings;
    // The dialog is built before the record is loaded; this works because it reads the record only
    // when shown.
    ProxySettingsDialog dialog(owner, &settings);
    loadProxySettings(programDir, settings);
    const int result = execDialog(dialog);
    if (result == QDialog::Accepted)
        saveProxySettings(programDir, programDirWritable, settings);
    return result;
}

}  // namespace vexo::settings
