#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace vexo::pages {

// The rows a long result shows at once, before the rest is read: more than any screen holds.
inline constexpr int kFirstScreenRows = 100;

// A result shown in part (its first screenful) while the rest is read in the background. Until
// the rest has arrived, whatever needs the whole result first makes it whole with the completion
// the page gave: a key, a click, a wheel turn or a context menu on a watched widget (sorting,
// keyboard paths, the copy and export commands), and every caller of ensureWhole().
class PartialResult : public QObject {
public:
    explicit PartialResult(QObject* parent) : QObject(parent) {}

    // Events of `w` make the result whole before `w` handles them.
    void watch(QWidget* w);
    // The result shown is a part; `complete` must leave it whole (ending it).
    void begin(std::function<void()> complete);
    // The result is whole (the rest arrived, or a new result replaced it).
    void end() { complete_ = nullptr; }
    bool partial() const { return static_cast<bool>(complete_); }
    void ensureWhole();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<void()> complete_;
};

}  // namespace vexo::pages
