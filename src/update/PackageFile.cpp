/*
 * Writes a package download into a hidden temporary file in the download folder, adding each chunk
 * to a running SHA-256 and refusing bytes past the announced size. The constructor creates the
 * file, write() goes straight to its descriptor, and restart() empties both the file and the hash
 * when a transfer begins again. Failing system calls become DiskError: a full disk, quota or size
 * limit gets its own message, and anything else carries the system's text. The destructor closes
 * and deletes the file, and removeLeftovers clears files of the same pattern that a killed run
 * never deleted.
 */
#include "update/PackageFile.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vexo::update {

namespace {

QString noRoomText(const QString& folder) {
    return QStringLiteral(
               "Недостаточно места на диске для загрузки обновления в папку «%1». "
               "Освободите место на диске и повторите загрузку. База данных не "
               "изменена.")
        .arg(QDir::toNativeSeparators(folder));
}

QString cannotWriteText(const QString& folder, const QString& reason) {
    return QStringLiteral(
               "Не удалось записать загружаемое обновление в папку «%1»: %2. База "
               "данных не изменена.")
        .arg(QDir::toNativeSeparators(folder), reason);
}

}  // namespace

// file_ is built from folder_, which only works because folder_ is declared before file_ in the
// class.
PackageFile::PackageFile(const QString& folder, qint64 announcedSize)
    : folder_(QDir(folder).absolutePath()),
      file_(QDir(folder_).filePath(namePattern())),
      announced_(announcedSize) {
    if (!file_.open())
        throw DiskError(cannotWriteText(folder_, file_.errorString()));
}

PackageFile::~PackageFile() {
    file_.close();
    file_.remove();
}

QString PackageFile::namePattern() {
    return QStringLiteral(".vexo-package-XXXXXX");
}

void PackageFile::removeLeftovers(const QString& folder) {
    const QDir dir(folder);
    const QFileInfoList left = dir.entryInfoList({QStringLiteral(".vexo-package-*")},
                                                 QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& f : left)
        QFile::remove(f.absoluteFilePath());
}

// ENOSPC, EDQUOT and EFBIG all count as no room; any other error number is reported with its
// strerror text.
void PackageFile::fail(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EFBIG)
        throw DiskError(noRoomText(folder_));
    throw DiskError(cannotWriteText(folder_, QString::fromLocal8Bit(std::strerror(error))));
}

void PackageFile::restart() {
    // Truncating does not move the offset, so without the seek the next write would land past the
    // old end and leave a hole at the start.
    if (::ftruncate(file_.handle(), 0) != 0 || ::lseek(file_.handle(), 0, SEEK_SET) != 0)
        fail(errno);
    size_ = 0;
    hash_.reset();
}

void PackageFile::write(const char* data, qint64 size) {
    // For example, with 100 announced and 90 stored, an 11-byte chunk gives 11 > 10 and throws
    // before any of it is written or hashed.
    if (size > announced_ - size_)
        throw HttpBodyTooLarge(QStringLiteral("The package is larger than announced"));
    // Straight to the descriptor, so that a full disk is seen at the write that met it.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(file_.handle(), data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 is treated as a full disk.
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    hash_.add(data, size);
    size_ += size;
}

}  // namespace vexo::update
