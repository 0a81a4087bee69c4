#pragma once
// Windows that fit the screen. Every window of the application must be usable on the smallest
// screen we support (1366x768, less a title bar and a panel); a window whose layout asks for
// more gets its contents in a scroll area. Every placement ("right of the launcher", "5 px
// right of the editor") goes through PlaceOnScreen, one rule for all windows: the window's
// frame (title bar and borders included) lies whole inside the screen's available area. The
// window manager frames a window only after it is shown, so the rule is applied again once
// the frame is known (KeepFramedOnScreen).
#include <QMargins>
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

// The window manager's frame around top-level window w: its own once it has been framed,
// else the frame of the last window that was (a guess of a title bar before any).
QMargins FrameMargins(const QWidget* w);

// Moves top-level window w so its frame's top-left is at want, clamped so the whole frame
// lies in the available area of the screen under want; a window larger than that area is
// made smaller first.
void PlaceOnScreen(QWidget* w, QPoint want);

// From now on, each time w is shown, its frame is brought whole onto the screen once the
// window manager has framed it (the frame is known only then).
void KeepFramedOnScreen(QWidget* w);

}  // namespace vekui
