#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vexo {

// What the program remembers for the user apart from the catalogue (kept in the user's
// configuration folder): what a catalogue it cannot write to cannot hold.
class UserState {
public:
    // `file` empty: the user's configuration folder + "VexoCatalog/state.ini".
    explicit UserState(QString file = {});

    // The newest catalogue update the user has seen, by its record's key; "" when none.
    QString seenCatalogueUpdate() const;
    void setSeenCatalogueUpdate(const QString& key);

    // A list of recent searches by its name, newest first.
    QStringList recent(const QString& list) const;
    void setRecent(const QString& list, const QStringList& entries);

private:
    void setValue(const QString& key, const QVariant& value);
    QString file_;
};

}  // namespace vexo
