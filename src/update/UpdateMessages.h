#pragma once

#include <QEvent>
#include <QString>
#include <memory>

namespace vexo::settings {
struct TProxySettings;
}

namespace vexo::update {

// The update window's messages. The thread posts them (never sends); each event carries its
// texts by value, so nothing the thread owns has to outlive the post.
enum UpdateMessage : int {
    UM_PROGRESS = QEvent::User + 4,
    UM_ASK_YESNO = QEvent::User + 10,
    UM_ANSWER = QEvent::User + 11,
    UM_PROGRESS_RANGE = QEvent::User + 12,
    UM_SHOW_WAITING = QEvent::User + 13,
    UM_STATUS_TEXT = QEvent::User + 14,
    UM_SHOW_MESSAGE = QEvent::User + 15,
    UM_BUTTON_CAPTION = QEvent::User + 18,
    UM_PROXY_AUTH_DIALOG = QEvent::User + 19,
    UM_PROXY_SETTINGS_DIALOG = QEvent::User + 20,
    UM_APPEND_INFO = QEvent::User + 21,
    UM_NETWORK_ERROR_DIALOG = QEvent::User + 22,
    // Not window messages of the run's protocol: the thread asks the window to close itself, and
    // to have the main window's pages reset on the UI thread (answered when done).
    UM_CLOSE_WINDOW = QEvent::User + 30,
    UM_RESET_PAGES = QEvent::User + 31,
};

class UpdateEvent : public QEvent {
public:
    UpdateEvent(UpdateMessage type, qint64 value = 0)
        : QEvent(static_cast<Type>(type)), value(value) {}
    UpdateEvent(UpdateMessage type, QString caption, QString text)
        : QEvent(static_cast<Type>(type)), caption(std::move(caption)), text(std::move(text)) {}
    UpdateEvent(UpdateMessage type, std::shared_ptr<settings::TProxySettings> record)
        : QEvent(static_cast<Type>(type)), record(std::move(record)) {}

    qint64 value = 0;
    QString caption;
    QString text;
    // Shared with the thread, which does not touch it until the answer has come back; shared so
    // that a run cancelled while the dialog is open leaves nothing dangling.
    std::shared_ptr<settings::TProxySettings> record;
};

// Dialog and message-box results as the run uses them.
enum Answer : int { idOK = 1, idCancel = 2, idAll = 8, idYes = 6, idNo = 7, idYesToAll = 10 };
inline bool isPositive(int answer) {
    return answer == idOK || answer == idYes || answer == idAll || answer == idYesToAll;
}

}  // namespace vexo::update
