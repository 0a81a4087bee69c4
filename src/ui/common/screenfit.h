#pragma once
// Windows that fit the screen. Every window of the application must be usable on the smallest
// screen we support (1366x768, less a title bar and a panel); a window whose layout asks for
// more gets its contents in a scroll area. Every placement ("right of the launcher", "5 px
// right of the editor") goes through PlaceOnScreen, which keeps the whole window inside the
// screen's available area.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vekui {

// The smallest screen every window must fit.
inline constexpr QSize cSmallestScreen{1366, 768};
// What a window may take of it: the window manager's title bar and frame and a desktop panel
// take the rest.
inline constexpr QSize cWindowBudget{1366 - 16, 768 - 88};

// The top-left corner nearest to want at which a window of size frame lies inside avail. A
// window larger than avail keeps its top-left corner (title bar) on the screen.
QPoint ClampTopLeft(QPoint want, QSize frame, const QRect& avail);

// The smallest size the window can be given (its layout's minimum and its own minimum).
QSize EffectiveMinimum(const QWidget* w);

// When w's contents need more than cWindowBudget, moves them into a scroll area so the window
// itself can be made as small as the budget. Returns true when it did.
bool FitSmallScreen(QWidget* w);

// Moves top-level window w so its frame's top-left is at want, clamped to the available area
// of the screen under want; a window larger than that area is made smaller first.
void PlaceOnScreen(QWidget* w, QPoint want);

}  // namespace vekui
