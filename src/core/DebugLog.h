#pragma once

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

namespace vexo {

// The diagnostic log: dated entries of a title ("Class::Operation") and a description. It is
// bound to a file whose entries are loaded at start; the program never writes that file.
class DebugLog {
public:
    struct Entry {
        QString time;
        QString title;
        QString description;
        bool operator==(const Entry&) const = default;
    };

    DebugLog() = default;

    // Stores the name; when the file exists, the log is cleared and filled from its lines.
    void bind(const QString& fileName);
    const QString& fileName() const { return fileName_; }

    // Appends an entry stamped with the current local date and time (also sent to the
    // "vexo.log" logging category). Callers never pass secrets.
    void add(const QString& title, const QString& description);

    bool active() const { return active_; }
    void setActive(bool on) { active_ = on; }

    QList<Entry> entries() const;
    int count() const;

    // The file's line format: "[" time "]" title with ">" doubled, ">", description.
    static QString formatLine(const Entry& e);
    static std::optional<Entry> parseLine(const QString& line);
    // Local date and time as the system's short date and long time formats give it.
    static QString now();

private:
    mutable std::mutex mutex_;  // the update thread adds entries while the window may read them
    QList<Entry> entries_;
    QString fileName_;
    bool active_ = true;
};

}  // namespace vexo
