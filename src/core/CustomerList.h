#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace vexo {

// One line of the customer's list: a product as it was when added (its code, description and
// group stay readable after an update drops the product), how many and a note.
struct CustomerLine {
    int productId = 0;
    QString code;
    QString description;
    QString group;
    int quantity = 1;
    QString note;

    static constexpr int kMaxQuantity = 9999;
};

// The customer's list the user builds at the counter, kept for the user across restarts in a
// JSON file beside the program's state (customer-list.json), which a shop's own software may
// read as well.
//
// Read once when made; a change is written behind the user's back on a thread of its own, so no
// key waits for the disk. Each write puts the whole list into the file atomically. flush() and the
// destructor wait until every change made so far is in the file.
class CustomerList {
public:
    // `file` empty: the user's configuration folder + "VexoCatalog/customer-list.json".
    explicit CustomerList(QString file = {});
    ~CustomerList();
    CustomerList(const CustomerList&) = delete;
    CustomerList& operator=(const CustomerList&) = delete;

    static QString defaultFile();
    const QString& file() const { return file_; }
    // Why the file could not be read when made ("" when it could, or when there was none): the
    // unreadable file is moved aside (unreadableFile()) and the list starts empty.
    const QString& loadProblem() const { return loadProblem_; }
    QString unreadableFile() const;

    const QList<CustomerLine>& lines() const { return lines_; }
    qsizetype size() const { return lines_.size(); }

    // The row of a product's line, -1 when it has none (lines are told apart by code).
    qsizetype rowOf(const QString& code) const;
    // A product already listed gets one more; returns its row.
    qsizetype add(const CustomerLine& line);
    // Quantities are kept within 1..kMaxQuantity.
    void setQuantity(qsizetype row, int quantity);
    void setNote(qsizetype row, const QString& note);
    void remove(qsizetype row);
    void clear();

    void flush();

    // The file's text of a list, and a list of a file's text; parse() throws vexo::Error for a
    // text that is not one.
    static QByteArray toJson(const QList<CustomerLine>& lines);
    static QList<CustomerLine> parse(const QByteArray& json);
    // Reads a list file; throws vexo::Error when it cannot be read or is not one. A missing
    // file is an empty list.
    static QList<CustomerLine> readFile(const QString& path);

private:
    void changed();

    QString file_;
    QString loadProblem_;
    QList<CustomerLine> lines_;
    class Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace vexo
