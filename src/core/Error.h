#pragma once

#include <QString>
#include <stdexcept>

namespace vexo {

// An error that carries a message text for the user (the program's general error object).
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

}  // namespace vexo
