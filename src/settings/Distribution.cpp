/*
 * Builds the distribution settings. defaults() fills every field, and loadFileOver reads a
 * key=value file over a given base, changing only the keys the file names. loadLayered applies the
 * files that exist from last to first, so earlier files win, while load and loadFile are
 * single-file shortcuts. current keeps one process-wide copy: the defaults until setCurrent
 * replaces it.
 */
#include "settings/Distribution.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "core/Paths.h"

namespace vexo::settings {

Distribution Distribution::defaults() {
    Distribution d;
    d.updateBaseUrl = QStringLiteral("http://update.vexo-auto.ru/ctlg/");
    d.supportEmail = QStringLiteral("support@vexo-auto.ru");
    d.feedbackEmail = QStringLiteral("info@vexo-auto.ru");
    d.webSite = QStringLiteral("http://www.vexo-auto.ru");
    d.packageKey = QByteArrayLiteral("mrt917qwepxb6081");
    d.packageIV = QByteArrayLiteral("71kq608w");
    d.databasePassword = QByteArrayLiteral("265qkwr71");
    d.installerPublicKey =
        QStringLiteral("5d4a1e0c7f8f8b1f7a4e0d9c3a2b6e1f0c9d8e7f6a5b4c3d2e1f0a9b8c7d6e5f");
    // The build's own: a copy without distribution.ini, or with one made from an older
    // template, still takes only the maker's packages.
    d.packagePublicKey = QStringLiteral(VEXO_BUILT_IN_PACKAGE_KEY);
    return d;
}

bool Distribution::takesUnsignedPackages() const {
    // Only the word "none", in any letter case and with surrounding blanks, makes this true; an
    // empty or any other value gives false.
    return packagePublicKey.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

Distribution Distribution::load(const QString& programDir) {
    return loadFile(QDir(programDir).filePath(QStringLiteral("distribution.ini")));
}

Distribution Distribution::loadLayered(const QStringList& files, QStringList* found) {
    Distribution d = defaults();
    if (found)
        found->clear();
    // Example: for files {A, B}, B is read over the defaults and then A over that, so a key both
    // name takes A's value and found ends as [A, B].
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        // A missing file is skipped without error and is not listed in found.
        if (!QFile::exists(*it))
            continue;
        d = loadFileOver(d, *it);
        if (found)
            found->prepend(*it);
    }
    return d;
}

namespace {
Distribution& currentDistribution() {
    // A function-local static: it is made from defaults() on the first call and later overwritten
    // by setCurrent.
    static Distribution d = Distribution::defaults();
    return d;
}
}  // namespace

const Distribution& Distribution::current() {
    return currentDistribution();
}

void Distribution::setCurrent(const Distribution& d) {
    currentDistribution() = d;
}

Distribution Distribution::loadFile(const QString& file) {
    return loadFileOver(defaults(), file);
}

Distribution Distribution::loadFileOver(const Distribution& base, const QString& file) {
    Distribution d = base;
    QFile f(file);
    // A file that cannot be opened leaves the base unchanged.
    if (!f.open(QIODevice::ReadOnly))
        return d;
    // key=value lines; sections and ";" or "#" comments are ignored. Values are taken verbatim.
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.startsWith('['))
            continue;
        const int eq = line.indexOf('=');
        // Lines without "=" or with nothing before it are skipped.
        if (eq <= 0)
            continue;
        // Key names compare in lower case, so "PackageKey" and "packagekey" are one key; when a
        // key repeats, its last line wins.
        const QString key = QString::fromUtf8(line.left(eq).trimmed()).toLower();
        // Byte fields keep the raw bytes and text fields decode them as UTF-8; an empty value
        // clears most fields.
        const QByteArray raw = line.mid(eq + 1).trimmed();
        const QString value = QString::fromUtf8(raw);
        if (key == QLatin1String("updatebaseurl"))
            d.updateBaseUrl = value;
        else if (key == QLatin1String("supportemail"))
            d.supportEmail = value;
        else if (key == QLatin1String("feedbackemail"))
            d.feedbackEmail = value;
        else if (key == QLatin1String("website"))
            d.webSite = value;
        else if (key == QLatin1String("packagekey"))
            d.packageKey = raw;
        else if (key == QLatin1String("packageiv"))
            d.packageIV = raw;
        else if (key == QLatin1String("databasepassword"))
            d.databasePassword = raw;
        else if (key == QLatin1String("installerpublickey"))
            d.installerPublicKey = value;
        else if (key == QLatin1String("packagepublickey") && !value.isEmpty())
            d.packagePublicKey = value;  // an empty value keeps the key: only "none" drops it
        else if (key == QLatin1String("installerfilename") && isUsableInstallerFileName(value))
            d.installerFileName = value;
    }
    return d;
}

bool Distribution::isPlainFileName(const QString& name) {
    // Names longer than 255 characters are refused, as are names starting with "." or "-".
    if (name.isEmpty() || name.size() > 255 || name.startsWith(u'.') || name.startsWith(u'-'))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                        (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

bool Distribution::isUsableInstallerFileName(const QString& name) {
    // Comparisons ignore case, so a name that differs from one of the program's files only in
    // letter case is still refused.
    if (!isPlainFileName(name) ||
        name.startsWith(QLatin1String(kCatalogueFileNamePrefix), Qt::CaseInsensitive))
        return false;
    for (const char* own : kProgramFileNames)
        if (name.compare(QLatin1String(own), Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

QString Distribution::webSiteCaption() const {
    const QUrl url(webSite);
    // A text without a scheme parses with no host, so the whole text is put into capitals instead.
    const QString host = url.host().isEmpty() ? webSite : url.host();
    return host.toUpper();
}

}  // namespace vexo::settings
