#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace vexo {

// What the program remembers for the user apart from the catalogue (kept in the user's
// configuration folder): what a catalogue it cannot write to cannot hold.
//
// Read once when made and kept in memory; a change is written to the file behind the user's
// back, on a thread of its own, so that no choice waits for the disk. flush() and the destructor
// wait until every change made so far is in the file.
class UserState {
public:
    // `file` empty: the user's configuration folder + "VexoCatalog/state.ini".
    explicit UserState(QString file = {});
    ~UserState();
    UserState(const UserState&) = delete;
    UserState& operator=(const UserState&) = delete;

    // The newest catalogue update the user has seen, by its record's key; "" when none.
    QString seenCatalogueUpdate() const;
    void setSeenCatalogueUpdate(const QString& key);

    // The folder the user last saved a file into; "" when none.
    QString saveFolder() const;
    void setSaveFolder(const QString& folder);

    // A list of recent searches by its name, newest first.
    QStringList recent(const QString& list) const;
    void setRecent(const QString& list, const QStringList& entries);

    void flush();

private:
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    class Writer;
    std::unique_ptr<Writer> writer_;
};

}  // namespace vexo
