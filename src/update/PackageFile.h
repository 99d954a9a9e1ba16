#pragma once

#include <QString>
#include <QTemporaryFile>

#include "core/Error.h"
#include "update/HttpTransport.h"
#include "update/PackageSignature.h"

namespace vexo::update {

// A folder that cannot take a package: the disk is full, or the file cannot be made or written.
// The message names the folder.
class DiskError : public vexo::Error {
public:
    using Error::Error;
};

// A package on its way from the server: written to a hidden temporary file in the download folder
// as it arrives, hashed on the way and never past its announced size. The file is removed when
// this goes, whatever ended the update.
class PackageFile : public BodySink {
public:
    // Throws DiskError when the file cannot be made.
    PackageFile(const QString& folder, qint64 announcedSize);
    ~PackageFile() override;
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    void restart() override;
    // Throws DiskError on a write that fails, HttpBodyTooLarge past the announced size.
    void write(const char* data, qint64 size) override;

    qint64 size() const { return size_; }
    // SHA-256 of what arrived (raw); once, after the transfer.
    QByteArray digest() { return hash_.result(); }
    QString path() const { return file_.fileName(); }

    // The name pattern of these files, so that what a killed program left is found again.
    static QString namePattern();
    // Removes what earlier runs that never ended left in `folder`.
    static void removeLeftovers(const QString& folder);

private:
    [[noreturn]] void fail(int error);

    QString folder_;
    QTemporaryFile file_;
    qint64 announced_;
    qint64 size_ = 0;
    Sha256 hash_;
};

}  // namespace vexo::update
