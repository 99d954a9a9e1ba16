#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vexo::settings {

// An INI file read and written the way the Windows profile-string functions treat it: section
// and key names compare without case, blanks around names and values are dropped, a value in
// matching quotes loses them, text values are read up to 2047 characters, a key is looked up
// in the first section of its name. Writing rewrites only the key's own line (or adds it, and
// the section, when missing); every other line is kept. QSettings is not used: it would rewrite
// backslashes, commas and quotes of the other lines.
//
// Read as UTF-8 (a BOM is skipped); a line that is not valid UTF-8 is read as Windows-1251, the
// code page of files written by earlier versions. Written as UTF-8, atomically.
class IniFile {
public:
    static constexpr int kMaxValueLength = 2047;

    // Loads the file; a missing or unreadable file reads as empty.
    explicit IniFile(const QString& path);

    const QString& path() const { return path_; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = {}) const;
    // The whole value must be an integer (see parseInteger); otherwise the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer; any non-zero value is true.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Changes the loaded lines; save() writes them.
    void writeString(const QString& section, const QString& key, const QString& value);
    // Writes the file (creating it). Throws vexo::Error naming the file on failure.
    void save() const;

private:
    struct Found {
        int sectionLine = -1;      // header line of the first section of that name
        int keyLine = -1;          // line of the key within it
        int lastContentLine = -1;  // last non-blank line of the section
    };
    Found find(const QString& section, const QString& key) const;

    QString path_;
    QStringList lines_;
    bool bom_ = false;
    bool crlf_ = true;
};

// An integer as the settings file and the port field hold it: optional leading blanks, an
// optional sign, then decimal digits, or hexadecimal digits after "$" or "0x", and nothing
// after them. Decimal must fit in 32 bits signed; hexadecimal in 32 bits ("$FFFFFFFF" is -1).
std::optional<int> parseInteger(const QString& text);

}  // namespace vexo::settings
