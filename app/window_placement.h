// The window's placement as the settings keep it: text forms and what the window system offers.
#pragma once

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
    QRect normal;                // the normal (restored) rectangle
};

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
