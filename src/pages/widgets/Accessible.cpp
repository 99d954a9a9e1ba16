/*
 * Exposes the catalogue's own widgets to screen readers through custom accessible interfaces. A
 * factory, installed once, maps LinkLabel, PictureView and StatusLine objects to their interfaces.
 * Section buttons get theirs by explicit registration in place of the one Qt made. The status line
 * interface presents each link target as a child StatusLink object, created on first use and
 * registered with QAccessible under a cached id. Those children are deleted when the line's
 * interface is destroyed. Every interface reads its name, state and actions from the widget at the
 * moment it is asked, so nothing goes stale as the widget changes.
 */
#include "pages/widgets/Accessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include "pages/StatusLine.h"
#include "pages/widgets/LinkLabel.h"
#include "pages/widgets/PictureView.h"

namespace vexo::pages {

namespace {

// A link label is one link: its name is the link's text, pressing it follows the link.
class AccessibleLink : public QAccessibleWidget {
public:
    explicit AccessibleLink(LinkLabel* w) : QAccessibleWidget(w, QAccessible::Link) {}
    LinkLabel* label() const { return static_cast<LinkLabel*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // The accessible name set on the label wins; only when it is empty is the link's own text
        // used. Every other kind of text comes from the base class.
        if (t == QAccessible::Name)
            return label()->accessibleName().isEmpty() ? label()->linkText()
                                                       : label()->accessibleName();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Keeps the widget's usual state, such as focus and visibility, and adds the linked flag.
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        // Press follows the link as a click would; set-focus and any other name are left to the
        // base class.
        if (name == pressAction())
            label()->follow();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A picture is named by what it shows; one that opens (the image window, or the large view)
// does so on the press action, as on a click.
class AccessiblePicture : public QAccessibleWidget {
public:
    explicit AccessiblePicture(PictureView* w) : QAccessibleWidget(w, QAccessible::Graphic) {}
    PictureView* picture() const { return static_cast<PictureView*>(widget()); }

    QStringList actionNames() const override {
        // A picture with Qt::NoFocus does not open, so it offers no press action. A focusable one
        // offers press and set-focus.
        if (picture()->focusPolicy() == Qt::NoFocus)
            return QAccessibleWidget::actionNames();
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        // The same focus test as actionNames(): a press on a picture that cannot take focus falls
        // through to the base class instead of activating it.
        if (name == pressAction() && picture()->focusPolicy() != Qt::NoFocus)
            picture()->activate();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A section button of the top menu: a toggle button that is pressed while its section is shown.
class AccessibleSectionButton : public QAccessibleWidget {
public:
    explicit AccessibleSectionButton(QAbstractButton* w)
        : QAccessibleWidget(w, QAccessible::Button) {}
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

    QString text(QAccessible::Text t) const override {
        // Falls back to the button's visible text only when no accessible name is set.
        if (t == QAccessible::Name && button()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Both checked and pressed follow isChecked(), so the shown section reads as a pressed
        // toggle button rather than a ticked check box.
        s.checked = button()->isChecked();
        s.pressed = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// One link of the status line: its own object, so that a reader says which link Tab reached.
class StatusLink : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Identified only by its line and the link's target string; no QObject stands behind a single
    // link, hence the null object().
    StatusLink(StatusLine* line, QString target) : line_(line), target_(std::move(target)) {}

    // Becomes invalid once the line is destroyed or the target drops out of its current links,
    // even though the interface stays registered.
    bool isValid() const override { return line_ && line_->linkTargets().contains(target_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return line_ ? line_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // The parent is whatever interface QAccessible holds or creates for the line; with the
        // line gone this is a query for null.
        return QAccessible::queryAccessibleInterface(line_.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        // Only a name is given, and it is empty once the line is gone.
        return t == QAccessible::Name && line_ ? line_->linkText(target_) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!line_)
            return {};
        // linkRect() is in the line's own coordinates. Its top-left is mapped to the screen so the
        // rect is comparable with the screen points childAt() receives.
        const QRect r = line_->linkRect(target_);
        return QRect(line_->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // A destroyed or hidden line leaves the link reported as invisible and nothing else.
        if (!line_ || !line_->isVisible()) {
            s.invisible = true;
            return s;
        }
        s.focusable = true;
        s.linked = true;
        // Focused only while the line itself has keyboard focus and its focused link is this
        // target.
        s.focused = line_->hasFocus() && line_->focusedLink() == target_;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Only the action interface is offered; any other interface type yields null.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Does nothing once the line is gone.
        if (name == pressAction() && line_)
            line_->followLink(target_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // QPointer becomes null when the StatusLine is destroyed, which every null check above depends
    // on.
    QPointer<StatusLine> line_;
    QString target_;
};

// The status line: the date and the links; the focus belongs to the link Tab reached, not to
// the line.
class AccessibleStatusLine : public QAccessibleWidget {
public:
    explicit AccessibleStatusLine(StatusLine* w) : QAccessibleWidget(w, QAccessible::StatusBar) {}
    // Each StatusLink registered by linkInterface() is deleted here, so no child interface
    // outlives the line's interface.
    ~AccessibleStatusLine() override {
        for (QAccessible::Id id : std::as_const(ids_))
            QAccessible::deleteAccessibleInterface(id);
    }
    StatusLine* line() const { return static_cast<StatusLine*>(widget()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return line()->plainText();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The line is never reported as focusable or focused; focus is reported on the link that
        // holds it, through focusChild().
        s.focusable = false;
        s.focused = false;
        return s;
    }
    // One child per link target, in linkTargets() order; a child's index is its position in that
    // list.
    int childCount() const override { return int(line()->linkTargets().size()); }
    QAccessibleInterface* child(int index) const override {
        const QStringList targets = line()->linkTargets();
        if (index < 0 || index >= targets.size())
            return nullptr;
        return linkInterface(targets[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // Works by comparing pointers, which holds only because linkInterface() returns the same
        // registered object for a target every time. Targets not yet seen get their interface
        // created here.
        const QStringList targets = line()->linkTargets();
        for (int i = 0; i < targets.size(); ++i) {
            if (linkInterface(targets[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* focusChild() const override {
        // An empty target, from a line without focus or with no link focused, gives null.
        const QString target = line()->hasFocus() ? line()->focusedLink() : QString();
        return target.isEmpty() ? nullptr : linkInterface(target);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (const QString& target : line()->linkTargets()) {
            QAccessibleInterface* link = linkInterface(target);
            // x and y are screen coordinates, the same space as StatusLink::rect(). The first link
            // whose rect contains the point wins.
            if (link->rect().contains(x, y))
                return link;
        }
        return nullptr;
    }

private:
    // Creates and registers one StatusLink per target on first request and keeps its id. ids_ is
    // mutable because this runs from const queries.
    QAccessibleInterface* linkInterface(const QString& target) const {
        if (!ids_.contains(target))
            ids_.insert(target,
                        QAccessible::registerAccessibleInterface(new StatusLink(line(), target)));
        return QAccessible::accessibleInterface(ids_.value(target));
    }
    mutable QHash<QString, QAccessible::Id> ids_;
};

// Qt asks this factory about objects; a null answer leaves the object to other factories or to
// Qt's own interfaces.
QAccessibleInterface* catalogueInterfaces(const QString& className, QObject* object) {
    Q_UNUSED(className);
    if (auto* link = qobject_cast<LinkLabel*>(object))
        return new AccessibleLink(link);
    if (auto* picture = qobject_cast<PictureView*>(object))
        return new AccessiblePicture(picture);
    if (auto* line = qobject_cast<StatusLine*>(object))
        return new AccessibleStatusLine(line);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    // A function-local static is initialised once, so repeated calls install the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(catalogueInterfaces);
        return true;
    }();
    Q_UNUSED(installed);
}

void markAsSectionButton(QAbstractButton* button) {
    // Qt's own factory answers for every QAbstractButton before ours is asked: the interface is
    // registered for the button directly, before anybody asks for one.
    if (QAccessibleInterface* qtOwn = QAccessible::queryAccessibleInterface(button))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(qtOwn));
    // Once registered for the button, this interface is what queries for the button return from
    // then on.
    QAccessible::registerAccessibleInterface(new AccessibleSectionButton(button));
}

}  // namespace vexo::pages
