#pragma once

#include <QByteArray>
#include <QString>

namespace vexo::db {

// An encrypted catalogue's key, derived from its password as the encryption extension derives
// it (PBKDF2 over the file's salt) and handed to connections as a raw key. Deriving costs each
// connection tens of milliseconds; made once, off the window's thread, it costs none. Kept in
// memory only, as the password is.
class CatalogueKey {
public:
    CatalogueKey() = default;

    // The key for the file as it is now; a null key when the file is not encrypted, cannot be
    // read, or the extension's derivation is not one this knows.
    static CatalogueKey derive(const QString& path, const QByteArray& password);

    bool isNull() const { return raw_.isEmpty(); }
    // True when the file still begins with the salt the key was derived with (a catalogue
    // replaced since has another).
    bool fits(const QString& path) const;
    // The key in the form the extension takes a raw key: x'…' in hex.
    const QByteArray& raw() const { return raw_; }

private:
    QByteArray salt_;
    QByteArray raw_;
};

}  // namespace vexo::db
