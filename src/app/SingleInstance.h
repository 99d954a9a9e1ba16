#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vexo::app {

// Keeps one running instance per user: the first instance listens under the key, a later one
// asks it to come to the front and then ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The key: the upper-cased executable file name, made per user so that another account's
    // process can neither take nor answer it.
    static QString keyFor(const QString& executableFileName);

    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when another instance answered and was asked to activate itself.
    bool handOverToRunning();
    // Starts listening (the first instance). False when the key cannot be served.
    bool listen();

signals:
    void activationRequested();

private:
    QString key_;
    QLocalServer server_;
};

}  // namespace vexo::app
