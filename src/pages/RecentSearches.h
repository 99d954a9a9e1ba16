#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QLineEdit;
class QStringListModel;

namespace vexo {
class UserState;
}

namespace vexo::pages {

// What the user searched last, newest first, kept per user: the codes of a code search, the
// vehicles chosen.
class RecentSearches : public QObject {
    Q_OBJECT
public:
    RecentSearches(UserState& state, QString list, int keep, QObject* parent);

    QStringList entries() const;
    QStringListModel* model() const { return model_; }
    // Puts the entry first; a repeat of it goes, and so does any entry `supersedes` names, and
    // the oldest past the list's length. A repeat of the newest writes nothing.
    void remember(const QString& entry,
                  const std::function<bool(const QString&)>& supersedes = nullptr);
    void clear();

signals:
    void changed();

private:
    void store(const QStringList& entries);

    UserState& state_;
    QString list_;
    int keep_;
    QStringListModel* model_;
};

// Offers the recent entries from a search input on the Down key (those that hold the typed text,
// or all of them), never while the user types; one taken from the list is searched at once with
// `search`, and so is Enter while the list shows. The input's context menu clears the history.
void offerRecent(QLineEdit* input, RecentSearches* recent, std::function<void()> search);

}  // namespace vexo::pages
