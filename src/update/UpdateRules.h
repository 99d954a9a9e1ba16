#pragma once

#include <QString>
#include <QStringList>
#include <typeinfo>

namespace vexo::update {

// Dialog and message-box results as the update run sees them; a question that a cancel ended
// answers kCancelledAnswer, which is neither Yes nor No.
enum Answer : int { idOK = 1, idCancel = 2, idAll = 8, idYes = 6, idNo = 7, idYesToAll = 10 };
inline constexpr int kCancelledAnswer = -1;
inline bool isPositive(int answer) {
    return answer == idOK || answer == idYes || answer == idAll || answer == idYesToAll;
}

// Splits a check response at blanks only: runs of blanks give no empty tokens, line breaks stay
// inside tokens.
QStringList splitTokens(const QString& body);
// True when the text is a 32-bit signed decimal integer; never throws.
bool isInteger(const QString& text);
// A 32-bit decimal integer, or vexo::Error with the conversion message.
int toInteger(const QString& text);
// Version text with its points removed, as a decimal integer; throws vexo::Error when it is not.
int versionNumber(const QString& version);
// "%.2f" of bytes in megabytes with a point, as the questions print sizes.
QString megabytes(qint64 bytes);
// The name written after "Exception class=": the error's own type, without its namespace.
QString errorClassName(const std::type_info& type);

}  // namespace vexo::update
