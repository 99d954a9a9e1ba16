/*
 * Parses check responses: splits them at blanks, reads 32-bit decimal integers strictly, turns
 * version text into a number and formats sizes and exception type names for messages.
 */
#include "update/UpdateRules.h"

#include <cxxabi.h>

#include <cstdlib>

#include "core/Error.h"

namespace vexo::update {

QStringList splitTokens(const QString& body) {
    return body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool isInteger(const QString& text) {
    bool ok = false;
    // Surrounding blanks are refused, so " 12" and "12 " are not integers.
    if (text.isEmpty() || text.trimmed() != text)
        return false;
    text.toInt(&ok, 10);
    return ok;
}

int toInteger(const QString& text) {
    if (!isInteger(text))
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return text.toInt();
}

int versionNumber(const QString& version) {
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    return toInteger(digits);
}

QString megabytes(qint64 bytes) {
    return QString::asprintf("%.2f", static_cast<double>(bytes) / 1024.0 / 1024.0);
}

// Demangles the type name, falls back to the raw name when that fails, and keeps what follows the
// last "::", so vexo::update::DiskError gives "DiskError".
QString errorClassName(const std::type_info& type) {
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString s = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return s.section(QStringLiteral("::"), -1);
}

}  // namespace vexo::update
