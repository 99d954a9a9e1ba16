/*
 * Runs the program's save flow: it proposes a folder, gets a path from the dialog or from a test
 * hook, writes through a caller's function and turns file errors into Russian text. Three
 * function-local statics hold the shared state: the hook, the last folder and the function that
 * stores it. setSaveFolderStore() reads the stored folder once. Until it is called, the last
 * folder is empty and saveFolder() falls back. Each non-empty path chosen updates the last folder
 * and passes it to the store.
 */
#include "ui/FileDialog.h"

#include <QDir>
#include <QFileDevice>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "ui/MessageBox.h"

namespace vexo::ui {

namespace {

SaveFileHook& hook() {
    static SaveFileHook h;
    return h;
}

QString& lastFolder() {
    static QString folder;
    return folder;
}

std::function<void(const QString&)>& storeFolder() {
    static std::function<void(const QString&)> save;
    return save;
}

}  // namespace

void setSaveFileHook(SaveFileHook h) {
    hook() = std::move(h);
}

void setSaveFolderStore(std::function<QString()> load, std::function<void(const QString&)> save) {
    // load runs only here. A null load clears the remembered folder.
    lastFolder() = load ? load() : QString();
    storeFolder() = std::move(save);
}

QString saveFolder() {
    // The remembered folder is used only while it is still a directory. One that has since been
    // deleted falls through to the documents folder.
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter) {
    // For example, a folder of "/home/u/Documents" and a suggested "parts.csv" propose
    // "/home/u/Documents/parts.csv".
    const QString proposed = QDir(saveFolder()).filePath(suggested);
    QString path;
    if (hook()) {
        // When a hook is set, it replaces the dialog entirely. Its answer is handled like the
        // dialog's, including remembering the folder.
        path = hook()(caption, proposed);
    } else {
        QFileDialog dialog(parent, caption, proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The suffix comes from the suggested name: with "parts.csv", a typed "list" becomes
        // "list.csv".
        dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
        // Names only: Qt's own detail view names the file types in English and cuts its dates.
        dialog.setViewMode(QFileDialog::List);
        dialog.resize(640, 420);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // A cancel leaves path empty, so the remembered folder stays. For "/a/b/c.csv" the folder kept
    // is "/a/b".
    if (!path.isEmpty()) {
        lastFolder() = QFileInfo(path).absolutePath();
        if (storeFolder())
            storeFolder()(lastFolder());
    }
    return path;
}

void saveAs(QWidget* parent, const QString& caption, const QString& suggested,
            const QString& filter,
            const std::function<bool(const QString& path, QString* failure)>& write) {
    const QString path = askSaveFileName(parent, caption, suggested, filter);
    // On a cancel, write is never called.
    if (path.isEmpty())
        return;
    QString failure;
    // write reports its reason through failure, which is shown as a warning under the application
    // title.
    if (!write(path, &failure))
        MessageBox::show(parent, QMessageBox::Warning, applicationTitle(), failure);
}

QString saveFailureText(const QString& path, const QFileDevice& file) {
    QString why;
    switch (file.error()) {
        case QFileDevice::PermissionsError:
            why = QStringLiteral("Нет прав на запись в эту папку.");
            break;
        case QFileDevice::ResourceError:
            why = QStringLiteral("Недостаточно места на диске.");
            break;
        case QFileDevice::OpenError:
            // An open error is split by whether the target's folder exists: an existing folder
            // that refuses the file, or a missing folder.
            why = QFileInfo(QFileInfo(path).absolutePath()).isDir()
                      ? QStringLiteral("Файл нельзя создать в этой папке.")
                      : QStringLiteral("Такой папки нет.");
            break;
        default:
            why = QStringLiteral("Ошибка записи.");
            break;
    }
    // The system's own words follow, for whoever helps the user.
    if (!file.errorString().isEmpty())
        why += QStringLiteral(" (") + file.errorString() + QLatin1Char(')');
    // The first line names the path and the second gives the reason, for example "...файл
    // /x/y.csv" followed by the permissions text and the system's words in brackets.
    return QStringLiteral("Не удалось сохранить файл ") + path + QLatin1Char('\n') + why;
}

}  // namespace vexo::ui
