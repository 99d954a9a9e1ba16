#pragma once

class QAbstractItemView;

namespace vexo::pages {

// A grid the keyboard passes through: Tab and Shift+Tab leave it (instead of moving from cell to
// cell), and a grid tabbed into shows its current row selected, the first row when it had none,
// so that the first Down goes on from a row the user can see.
void keyboardFriendlyGrid(QAbstractItemView* view);

}  // namespace vexo::pages
