#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vexo::ui {

// The save dialog of the program ("" when the user cancels). Tests answer it through the hook
// instead of a dialog.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter);
using SaveFileHook = std::function<QString(const QString& caption, const QString& suggested)>;
void setSaveFileHook(SaveFileHook hook);

}  // namespace vexo::ui
