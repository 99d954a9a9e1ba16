#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;

namespace vexo::pages {

class CustomerListModel;
struct PrintedList;

// The customer's list in a window of its own, beside the main window (it stays open while the
// user goes on adding): the lines with their quantities and notes to edit, a line removed, the
// list cleared (after a question), printed, saved as PDF or CSV, copied for a till or a message.
class CustomerListWindow : public QDialog {
    Q_OBJECT
public:
    CustomerListWindow(CustomerListModel& model, QWidget* owner);

    // Makes a line current and shows it (the line just added).
    void showLine(int row);

    void removeCurrentLine();
    void clearList();
    void copyList();
    void saveCsv();
    void saveAsPdf();
    void printPreview();

    PrintedList printed() const;

private:
    void updateTotals();
    QString suggestedName(const QString& suffix) const;

    CustomerListModel& model_;
    QLabel* totals_ = nullptr;
    QTableView* grid_ = nullptr;
    QList<QPushButton*> needLines_;  // the buttons that do nothing for an empty list
};

}  // namespace vexo::pages
