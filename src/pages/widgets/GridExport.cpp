#include "pages/widgets/GridExport.h"

#include <QAction>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>

#include "pages/widgets/DataGrid.h"
#include "pages/widgets/HtmlTableGrid.h"
#include "pages/widgets/HtmlTreeGrid.h"
#include "ui/FileDialog.h"
#include "ui/Guarded.h"

namespace vexo::pages {

namespace {

// "-1.5", "+7", "3,25": an optional sign, digits, and at most one decimal separator with digits
// after it.
bool isPlainNumber(const QString& text) {
    qsizetype i = 0;
    auto digits = [&text, &i] {
        const qsizetype from = i;
        while (i < text.size() && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
            ++i;
        return i > from;
    };
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    if (!digits())
        return false;
    if (i < text.size() && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','))) {
        ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}

// A spreadsheet takes a cell that begins with one of these as a formula (some skip a leading tab
// or CR first), so catalogue text such as "=HYPERLINK(...)" would run when the file is opened.
// Plain numbers and the grids' lone "-" for "none" hold nothing to evaluate.
bool wouldBeEvaluated(const QString& text) {
    static const QString kFormulaStarts = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && kFormulaStarts.contains(text.front()) && text != QLatin1String("-") &&
           !isPlainNumber(text);
}

// Quoted (RFC 4180) when it holds anything a spreadsheet might split at: our separator, the
// comma and tab that other locales and programs split at, a quote or a line break. Split only
// where the file says, every field starts as it was guarded.
QString field(QString text) {
    // The grids' padding blanks (" c 01/2012" of the year) are no part of a cell's value.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from] == QLatin1Char(' '))
        ++from;
    while (to > from && text[to - 1] == QLatin1Char(' '))
        --to;
    text = text.mid(from, to - from);
    if (wouldBeEvaluated(text))
        text.prepend(QLatin1Char('\''));
    static const QString kSplitters = QStringLiteral(";,\t\"\n\r");
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return kSplitters.contains(c); })) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

}  // namespace

QByteArray csvText(const QList<QStringList>& rows) {
    QString out;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& cell : row)
            fields << field(cell);
        out += fields.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

bool writeCsv(const QString& path, const QList<QStringList>& rows, QString* failure) {
    QSaveFile f(path);
    const QByteArray bytes = csvText(rows);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    if (failure)
        *failure = ui::saveFailureText(path, f);
    return false;
}

bool isGrid(const QWidget* widget) {
    return qobject_cast<const DataGrid*>(widget) || qobject_cast<const HtmlTableGrid*>(widget) ||
           qobject_cast<const HtmlTreeGrid*>(widget);
}

QString tabText(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}

QList<QStringList> gridRows(const QWidget* grid) {
    if (auto* g = qobject_cast<const DataGrid*>(grid))
        return g->shownRows();
    if (auto* g = qobject_cast<const HtmlTableGrid*>(grid))
        return g->shownRows();
    if (auto* g = qobject_cast<const HtmlTreeGrid*>(grid))
        return g->shownRows();
    return {};
}

QString fileNameOf(const QString& text, const QString& suffix) {
    QString name = text.simplified();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")),
                 QStringLiteral("_"));
    return name + suffix;
}

void attachCsvExport(QWidget* grid, std::function<QString()> suggestedName) {
    // A widget action: its key works on the grid, and the grid's context menu lists it with its
    // key, where it covers nothing (a tooltip covered the rows under the pointer).
    auto* action = new QAction(QStringLiteral("Сохранить таблицу в файл CSV…"), grid);
    action->setObjectName(QStringLiteral("CsvExportAction"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    action->setShortcutContext(Qt::WidgetShortcut);
    grid->addAction(action);
    QObject::connect(action, &QAction::triggered, grid, ui::guarded([grid, suggestedName](bool) {
                         ui::saveAs(grid, QStringLiteral("Сохранить таблицу"), suggestedName(),
                                    QStringLiteral("Таблица CSV (*.csv)"),
                                    [grid](const QString& path, QString* failure) {
                                        return writeCsv(path, gridRows(grid), failure);
                                    });
                     }));
}

}  // namespace vexo::pages
