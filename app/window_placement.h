// The window's placement as the settings keep it: text forms and what the window system offers.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>

class QWidget;

namespace kestrow {

// Show states as the settings number them.
enum class TShowCmd { Normal = 1, Minimized = 2, Maximized = 3 };

struct TWindowPlacement {
    int flags = 0;  // the window system offers none: always 0
    TShowCmd showCmd = TShowCmd::Normal;
    QPoint minPosition{-1, -1};  // the window system offers none
    QPoint maxPosition;          // the top left corner of the screen's available area
    // The normal (restored) rectangle: the frame's top left corner and the inside's size. The
    // window system puts the frame around the inside size it is given and tells how thick the
    // frame is only once the window is shown, so the size kept is the inside's: a window placed
    // again comes back where and as large as it was.
    QRect normal;
};

// Where a window of the normal rectangle `frame` goes so that its title bar, `titleHeight` high
// along the top of the frame, can be reached: the frame's own corner when the bar lies on one of
// the `screens` (their available areas) with a piece wide enough to take hold of, else the
// nearest corner that puts it on the screen nearest to it.
QPoint TitleBarOnScreen(const QRect& frame, int titleHeight, const QList<QRect>& screens);
// The available areas of all screens.
QList<QRect> AvailableScreenAreas();
// How high the window's title bar is, or would be when the window system does not tell yet.
int TitleBarHeightOf(const QWidget& window);

// The screen-size suffix appended to placement value names: "(%dx%d)".
QString SizeSuffix(const QSize& screen);

// "%d,%d,%d,%d".
QString FourNumbers(int a, int b, int c, int d);
// Words 1 to 4 of a text split at blanks and commas (runs count as one); a word that is missing
// or no number takes its default.
std::array<int, 4> FourNumbers(const QString& text, const std::array<int, 4>& defaults);

// A decimal integer; a text that is none gives 0.
int IntegerOf(const QString& text);

// The stored show state: 1, 5 and 9 normal; 2, 6 and 7 minimized; 3 maximized; others `fallback`.
TShowCmd ShowCmdOf(int stored, TShowCmd fallback);

TWindowPlacement PlacementOf(const QWidget& window);
QSize ScreenSizeOf(const QWidget& window);
// The size of all screens together.
QSize DesktopSizeOf(const QWidget& window);
int PixelsPerInchOf(const QWidget& window);

// The rectangle of left, top, right and bottom, at most `largest` in size: a window larger than
// the screens could not be drawn (its backing store would not fit in memory). Null when right is
// not beyond left.
QRect NormalRectOf(const std::array<int, 4>& sides, const QSize& largest);

// Left, top, right, bottom of the normal rectangle.
QString NormPosText(const QRect& normal);
// Min x, min y, max x, max y.
QString MinMaxPosText(const TWindowPlacement& placement);

}  // namespace kestrow
