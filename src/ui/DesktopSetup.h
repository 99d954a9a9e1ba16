#pragma once

class QCoreApplication;
class QPalette;

namespace vexo::ui {

// Qt's own texts in Russian, as the rest of the program: the standard buttons ("Да", "Нет",
// "Отмена"), the context menus of the input fields, the standard dialogs. False when Qt's
// Russian catalogue is not installed.
bool installQtTranslations(QCoreApplication& app);

// The design's fonts are Arial, Tahoma, Courier New and MS Sans Serif. Where they are missing,
// the program asks for metric-compatible free faces by name (Liberation Sans and Mono, Wine's
// Tahoma and MS Sans Serif, which Debian keeps outside fontconfig's folders), so that texts keep
// the widths the layouts were designed for.
void installDesignFonts();

// The colours the program was designed in: light, with dark text, whatever the desktop uses.
QPalette designPalette();

}  // namespace vexo::ui
