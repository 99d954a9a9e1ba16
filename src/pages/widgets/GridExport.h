#pragma once

#include <QList>
#include <QStringList>
#include <functional>

class QWidget;

namespace vexo::pages {

// A grid's rows as a spreadsheet program opens them: UTF-8 with a byte-order mark (so that the
// Russian text reads right), ";" between fields (the separator of Russian spreadsheets), fields
// quoted where they need it, CRLF line ends. Writes atomically; false when it cannot, with the
// text telling the user why in `failure`.
QByteArray csvText(const QList<QStringList>& rows);
bool writeCsv(const QString& path, const QList<QStringList>& rows, QString* failure = nullptr);

// Ctrl+E on a grid saves what it shows (its header and rows, in the order shown) as CSV; the
// command is one of the grid's actions, which its context menu lists.
// `suggestedName` names what the grid holds at the moment of saving (a code, a vehicle).
void attachCsvExport(QWidget* grid, std::function<QString()> suggestedName);
// A file name made of a text that may hold characters a file name cannot: they become "_".
QString fileNameOf(const QString& text, const QString& suffix);

// What a grid of the pages shows, header first, as the copy command and the export take it;
// nothing for a widget that is not one of the grids.
bool isGrid(const QWidget* widget);
QList<QStringList> gridRows(const QWidget* grid);
// The rows as the clipboard takes them: cells separated by tabs, rows by line ends.
QString tabText(const QList<QStringList>& rows);

}  // namespace vexo::pages
