#pragma once

class QAbstractButton;

namespace vexo::pages {

// Lets screen readers see the catalogue's own widgets for what they are: link labels as links,
// pictures as pictures that open, the status line as its links, a section button as a button
// that is pressed or not. Safe to call more than once.
void installAccessibleInterfaces();

// A checkable button that marks the section shown (the top menu): heard as a toggle button,
// pressed or not pressed, rather than as a check box.
void markAsSectionButton(QAbstractButton* button);

}  // namespace vexo::pages
