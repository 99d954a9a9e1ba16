#include "pages/RecentSearches.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>

#include "core/UserState.h"
#include "ui/Guarded.h"

namespace vexo::pages {

RecentSearches::RecentSearches(UserState& state, QString list, int keep, QObject* parent)
    : QObject(parent),
      state_(state),
      list_(std::move(list)),
      keep_(keep),
      model_(new QStringListModel(this)) {
    QStringList entries = state_.recent(list_);
    entries.removeAll(QString());
    model_->setStringList(entries.mid(0, keep_));
}

QStringList RecentSearches::entries() const {
    return model_->stringList();
}

void RecentSearches::remember(const QString& entry,
                              const std::function<bool(const QString&)>& supersedes) {
    if (entry.isEmpty() || entries().value(0) == entry)
        return;
    QStringList next{entry};
    for (const QString& e : entries()) {
        if (e != entry && !(supersedes && supersedes(e)))
            next << e;
    }
    store(next.mid(0, keep_));
}

void RecentSearches::clear() {
    store({});
}

void RecentSearches::store(const QStringList& entries) {
    model_->setStringList(entries);
    state_.setRecent(list_, entries);
    emit changed();
}

namespace {

// Enter in the list with no entry picked searches what was typed, as Enter in the input does;
// the completer alone would only close the list.
class EnterSearches : public QObject {
public:
    EnterSearches(QCompleter* completer, std::function<void()> search)
        : QObject(completer), completer_(completer), search_(std::move(search)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) ||
            completer_->popup()->currentIndex().isValid())
            return false;
        completer_->popup()->hide();
        ui::guarded(search_)();
        return true;
    }

private:
    QCompleter* completer_;
    std::function<void()> search_;
};

// Down in the input opens the list: the entries that hold what is typed, or all of them when
// none does; never one that is just the text already in the input.
class DownOpensList : public QObject {
public:
    DownOpensList(QLineEdit* input, QCompleter* completer, RecentSearches* recent,
                  QStringListModel* offered)
        : QObject(input), completer_(completer), recent_(recent), offered_(offered) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Down ||
            completer_->popup()->isVisible())
            return false;
        const QString typed = static_cast<QLineEdit*>(watched)->text().trimmed();
        QStringList others = recent_->entries();
        others.removeIf([&typed](const QString& entry) {
            return entry.compare(typed, Qt::CaseInsensitive) == 0;
        });
        QStringList holding = others;
        holding.removeIf(
            [&typed](const QString& entry) { return !entry.contains(typed, Qt::CaseInsensitive); });
        const QStringList shown = holding.isEmpty() ? others : holding;
        if (shown.isEmpty())
            return false;
        offered_->setStringList(shown);
        completer_->setCompletionPrefix(QString());
        completer_->complete();
        // Nothing taken yet: Enter still searches what was typed, Down goes to the first entry.
        completer_->popup()->setCurrentIndex(QModelIndex());
        return true;
    }

private:
    QCompleter* completer_;
    RecentSearches* recent_;
    QStringListModel* offered_;
};

}  // namespace

void offerRecent(QLineEdit* input, RecentSearches* recent, std::function<void()> search) {
    auto* offered = new QStringListModel(input);
    auto* completer = new QCompleter(offered, input);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setMaxVisibleItems(10);
    // Not the input's own completer, which would open the list at every key typed, over the
    // results, and take the click meant for them.
    completer->setWidget(input);
    completer->popup()->setObjectName(input->objectName() + QStringLiteral("Recent"));
    completer->popup()->setFont(input->font());
    completer->popup()->installEventFilter(new EnterSearches(completer, search));
    input->installEventFilter(new DownOpensList(input, completer, recent, offered));
    // An entry taken is searched at once, whatever the results under it were.
    QObject::connect(completer, qOverload<const QString&>(&QCompleter::activated), input,
                     [input, search](const QString& text) {
                         input->setText(text);
                         ui::guarded(search)();
                     });

    input->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        input, &QWidget::customContextMenuRequested, input, [input, recent](const QPoint& at) {
            QMenu* menu = input->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->addSeparator();
            QAction* clear = menu->addAction(QStringLiteral("Очистить историю поиска"));
            clear->setEnabled(!recent->entries().isEmpty());
            QObject::connect(clear, &QAction::triggered, recent, [recent] { recent->clear(); });
            menu->popup(input->mapToGlobal(at));
        });
}

}  // namespace vexo::pages
