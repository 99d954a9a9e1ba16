#pragma once

#include <QString>
#include <functional>

class QFileDevice;
class QWidget;

namespace vexo::ui {

// The folder a save starts in: the one the user saved into last (kept across runs where a store
// is set), else the user's documents folder, else the home folder (never the program's own
// folder, which a user may not be able to write to).
QString saveFolder();
// Where the last folder is kept between runs: read once, written on every save chosen.
void setSaveFolderStore(std::function<QString()> load, std::function<void(const QString&)> save);

// The save dialog of the program ("" when the user cancels), proposing `suggested` in
// saveFolder(); the folder of a file chosen becomes the next proposal. Tests answer it through
// the hook, which gets the proposed path, instead of a dialog.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter);
using SaveFileHook = std::function<QString(const QString& caption, const QString& proposed)>;
void setSaveFileHook(SaveFileHook hook);

// Asks where to save (askSaveFileName) and writes there with `write`, which returns false and the
// user's words of why (saveFailureText) when it cannot; those are shown in a warning. The file
// commands of the pages all save this way.
void saveAs(QWidget* parent, const QString& caption, const QString& suggested,
            const QString& filter,
            const std::function<bool(const QString& path, QString* failure)>& write);

// "Не удалось сохранить файл PATH" and, on the next line, why, as the user can act on it.
QString saveFailureText(const QString& path, const QFileDevice& file);

}  // namespace vexo::ui
