#include "UpdateSite.h"

#include <QCryptographicHash>

#include "Publisher.h"
#include "db/Conn.h"
#include "settings/Distribution.h"

namespace vexo::itest {

CatalogueDocuments exportDocuments(const QString& databasePath) {
    db::Conn conn;
    admin::openCatalogueFile(conn, databasePath, {}, true);
    CatalogueDocuments d{admin::exportCatalogueXml(conn), admin::exportMediaXml(conn)};
    conn.disconnect();
    return d;
}

QByteArray makePackage(const QByteArray& xml, bool encrypt) {
    const settings::Distribution dist = settings::Distribution::defaults();
    return admin::makePackage(xml, encrypt, dist.packageKey, dist.packageIV);
}

QByteArray packageHash(const QByteArray& body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

QByteArray checkBody(const QByteArray& hash, qint64 verTs, qint64 size) {
    return hash + ' ' + QByteArray::number(verTs) + ' ' + QByteArray::number(size);
}

UpdateSite::UpdateSite() = default;

void UpdateSite::put(const QString& name, const QByteArray& body, const QString& directives) {
    dir_.write(name, body);
    bodies_[name] = body;
    directives_[name] = directives;
}

void UpdateSite::setDirectives(const QString& name, const QString& directives) {
    directives_[name] = directives;
}

void UpdateSite::putApplicationCheck(const QString& version) {
    put(QStringLiteral("vexoapp_check.php"), "00 1700000000 0 " + version.toLatin1());
}

void UpdateSite::putPackages(const QByteArray& cataloguePackage, const QByteArray& mediaPackage,
                             qint64 verTs, const QByteArray& catalogueDataState,
                             const QByteArray& mediaDataState) {
    auto header = [](const QByteArray& state) {
        return state.isEmpty() ? QString()
                               : QStringLiteral("add_header Data-state \"%1\" always;")
                                     .arg(QString::fromLatin1(state));
    };
    put(QStringLiteral("vexodb_v2.gzc"), cataloguePackage);
    put(QStringLiteral("vexodb_media_v2.gzc"), mediaPackage);
    put(QStringLiteral("vexodb_check_v2.php"),
        checkBody(packageHash(cataloguePackage), verTs, cataloguePackage.size()),
        header(catalogueDataState));
    put(QStringLiteral("vexodb_media_check_v2.php"),
        checkBody(packageHash(mediaPackage), verTs, mediaPackage.size()), header(mediaDataState));
}

void UpdateSite::publish(const QString& databasePath, qint64 verTs, bool encrypt) {
    const CatalogueDocuments d = exportDocuments(databasePath);
    const QByteArray state = encrypt ? QByteArray("encrypted") : QByteArray();
    putPackages(makePackage(d.catalogueXml, encrypt), makePackage(d.mediaXml, encrypt), verTs,
                state, state);
}

QByteArray UpdateSite::catalogueHash() const {
    return packageHash(bodies_.value(QStringLiteral("vexodb_v2.gzc")));
}
QByteArray UpdateSite::mediaHash() const {
    return packageHash(bodies_.value(QStringLiteral("vexodb_media_v2.gzc")));
}

QString UpdateSite::nginxServerBody() const {
    const QString d = dir_.path() + QLatin1Char('/');
    // Everything else under /ctlg/ is missing: nginx answers 404.
    QString s = QStringLiteral("        location /ctlg/ { return 404; }\n");
    for (auto it = directives_.cbegin(); it != directives_.cend(); ++it) {
        const bool check = it.key().endsWith(QLatin1String(".php"));
        s += QStringLiteral(
                 "        location = /ctlg/%1 {\n"
                 "            alias \"%2%1\";\n"
                 "            types { }\n"
                 "            default_type %3;\n"
                 "            %4\n"
                 "        }\n")
                 .arg(it.key(), d,
                      check ? QStringLiteral("text/plain")
                            : QStringLiteral("application/octet-stream"),
                      it.value());
    }
    return s;
}

}  // namespace vexo::itest
