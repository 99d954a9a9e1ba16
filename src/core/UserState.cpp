#include "core/UserState.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vexo {

namespace {
const QString kSeenKey = QStringLiteral("Updates/SeenCatalogueUpdate");
}

UserState::UserState(QString file) : file_(std::move(file)) {
    if (file_.isEmpty()) {
        const QString base =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        file_ = QDir(base).filePath(QStringLiteral("VexoCatalog/state.ini"));
    }
}

QString UserState::seenCatalogueUpdate() const {
    return QSettings(file_, QSettings::IniFormat).value(kSeenKey).toString();
}

void UserState::setSeenCatalogueUpdate(const QString& key) {
    setValue(kSeenKey, key);
}

QStringList UserState::recent(const QString& list) const {
    return QSettings(file_, QSettings::IniFormat)
        .value(QStringLiteral("Recent/") + list)
        .toStringList();
}

void UserState::setRecent(const QString& list, const QStringList& entries) {
    setValue(QStringLiteral("Recent/") + list, entries);
}

void UserState::setValue(const QString& key, const QVariant& value) {
    QDir().mkpath(QFileInfo(file_).absolutePath());
    QSettings s(file_, QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

}  // namespace vexo
