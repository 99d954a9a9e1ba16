/*
 * Holds the process-wide decimal separator, set lazily from the system locale, and uses it to
 * format reals and stored values for display.
 */
#include "db/Text.h"

#include <QLocale>
#include <atomic>

namespace vexo::db {

namespace {
std::atomic<char16_t> g_separator{0};
}

QChar decimalSeparator() {
    char16_t c = g_separator.load(std::memory_order_relaxed);
    // Zero means unset; compare_exchange keeps a separator stored meanwhile by another thread or
    // by setDecimalSeparator, and the reload returns whichever won.
    if (c == 0) {
        const QString dp = QLocale::system().decimalPoint();
        c = dp.isEmpty() ? u'.' : dp.at(0).unicode();
        char16_t expected = 0;
        g_separator.compare_exchange_strong(expected, c);
        c = g_separator.load();
    }
    return QChar(c);
}

void setDecimalSeparator(QChar c) {
    g_separator.store(c.unicode());
}

QString formatFloat(double v) {
    // QString::number always writes '.', which is then swapped, e.g. 2.5 with ',' gives "2,5".
    QString s = QString::number(v, 'g', 15);
    const QChar sep = decimalSeparator();
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

QString displayText(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
            return formatFloat(v.toDouble());
        case QMetaType::QByteArray:
            return QString::fromLatin1(v.toByteArray());
        default:
            return v.toString();
    }
}

}  // namespace vexo::db
