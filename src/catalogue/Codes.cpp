#include "catalogue/Codes.h"

namespace vexo::catalogue {

namespace {

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

}  // namespace

QString trimInput(const QString& s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString normaliseCrossInput(const QString& s) {
    QString t = s;
    for (const char* c : {":", ",", "-", ".", " "})
        t.remove(QLatin1String(c));
    return trimInput(t);
}

}  // namespace vexo::catalogue
