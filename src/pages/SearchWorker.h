#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vexo::db {
class Conn;
}

namespace vexo::pages {

// Runs the code searches on a connection of its own, on its own thread, so that the user can go
// on typing while a search runs. A newer request makes an older one pointless: it is skipped
// when it has not started, and broken off when it runs.
class SearchWorker : public QObject {
    Q_OBJECT
public:
    using ReaderFactory = std::function<std::unique_ptr<db::Conn>()>;
    enum class Kind { OwnCode, CrossCode };

    SearchWorker(Kind kind, ReaderFactory openReader);
    ~SearchWorker() override;

    // From the window's thread: every request with a lower number is abandoned.
    void supersede(int request);

public slots:
    void search(int request, const QString& input);

signals:
    // The list's items (texts and product ids) for a request that was not superseded.
    void found(int request, const QStringList& texts, const QList<int>& tags);

private:
    Kind kind_;
    ReaderFactory openReader_;
    std::unique_ptr<db::Conn> reader_;
    std::atomic<int> latest_{0};
    std::atomic<db::Conn*> running_{nullptr};
};

}  // namespace vexo::pages
