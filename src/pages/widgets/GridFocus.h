#pragma once

class QAbstractItemView;

namespace vexo::pages {

// A grid the keyboard passes through: Tab and Shift+Tab leave it (instead of moving from cell to
// cell). The row Qt makes current as a grid takes the focus without one is nobody's choice and
// shows nothing: the first Up or Down takes that row (the first) instead of moving past it. Home
// and End go to the first and last row.
void keyboardFriendlyGrid(QAbstractItemView* view);

// The frame of a grid that has the focus, in a style sheet's colour.
inline constexpr const char* kFocusFrameColour = "#2F6FAE";

}  // namespace vexo::pages
