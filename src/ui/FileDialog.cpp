#include "ui/FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace vexo::ui {

namespace {
SaveFileHook& hook() {
    static SaveFileHook h;
    return h;
}
}  // namespace

void setSaveFileHook(SaveFileHook h) {
    hook() = std::move(h);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter) {
    if (hook())
        return hook()(caption, suggested);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, caption, QDir(documents).filePath(suggested),
                                        filter);
}

}  // namespace vexo::ui
