/*
 * Converts between a window's placement and the texts the settings keep, and asks Qt's screens for
 * the sizes the settings record. PlacementOf reads a window into a TWindowPlacement, and
 * NormPosText and MinMaxPosText write it as four comma-separated numbers. FourNumbers, IntegerOf
 * and ShowCmdOf read such texts back, using defaults for words that are missing or are not
 * numbers. NormalRectOf limits a rectangle read back to a given size. TitleBarOnScreen moves a
 * frame whose title bar cannot be reached on any screen so that a piece of the bar lies on the
 * nearest one.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrow {

namespace {

// The width of title bar that must show for the window to be dragged by it.
constexpr int kTitleBarGrip = 60;

// A window not yet on a screen falls back to the primary screen.
const QScreen* ScreenOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QString SizeSuffix(const QSize& screen) {
    // A 1920 by 1080 screen gives "(1920x1080)".
    return QString("(%1x%2)").arg(screen.width()).arg(screen.height());
}

QString FourNumbers(int a, int b, int c, int d) {
    return QString("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

std::array<int, 4> FourNumbers(const QString& text, const std::array<int, 4>& defaults) {
    // Blanks, commas and runs of both split alike: "10, 20 ,,30" gives 10, 20 and 30, with the
    // fourth number taken from its default.
    static const QRegularExpression separators("[ ,]+");
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    std::array<int, 4> numbers = defaults;
    // Words past the fourth are ignored, and a word that toInt rejects, such as "12px", leaves its
    // default in place.
    for (int i = 0; i < 4 && i < words.size(); ++i) {
        bool ok = false;
        const int number = words[i].toInt(&ok);
        if (ok) numbers[i] = number;
    }
    return numbers;
}

int IntegerOf(const QString& text) {
    bool ok = false;
    // Surrounding blanks are allowed: " 7" gives 7, while "7x" gives 0.
    const int number = text.trimmed().toInt(&ok);
    return ok ? number : 0;
}

TShowCmd ShowCmdOf(int stored, TShowCmd fallback) {
    switch (stored) {
        case 1: case 5: case 9: return TShowCmd::Normal;
        case 2: case 6: case 7: return TShowCmd::Minimized;
        case 3: return TShowCmd::Maximized;
        default: return fallback;
    }
}

TWindowPlacement PlacementOf(const QWidget& window) {
    TWindowPlacement placement;
    // Minimized is tested first, so a window that is both minimized and maximized is kept as
    // minimized; otherwise the state stays Normal.
    if (window.isMinimized()) {
        placement.showCmd = TShowCmd::Minimized;
    } else if (window.isMaximized()) {
        placement.showCmd = TShowCmd::Maximized;
    }
    // This is always the current screen's available corner, whatever the show state.
    placement.maxPosition = ScreenOf(window)->availableGeometry().topLeft();
    placement.normal = window.normalGeometry();
    // When Qt gives no valid normal rectangle, the current geometry is kept instead, so the
    // placement still has a size.
    if (!placement.normal.isValid()) placement.normal = window.geometry();
    // The frame's corner, as far from the inside's as it is now.
    placement.normal.translate(window.frameGeometry().topLeft() - window.geometry().topLeft());
    return placement;
}

QPoint TitleBarOnScreen(const QRect& frame, int titleHeight, const QList<QRect>& screens) {
    // A piece of the title bar this wide (or the whole bar) is enough to drag the window by.
    const int grip = std::min(frame.width(), kTitleBarGrip);
    // The bar is at least one pixel high, so a title height of 0 still leaves a bar to test
    // against the screens.
    const QRect bar(frame.topLeft(), QSize(frame.width(), std::max(titleHeight, 1)));
    const auto reachable = [&](const QRect& screen) {
        const QRect shown = bar.intersected(screen);
        return shown.height() == bar.height() && shown.width() >= grip;
    };
    // With no screens to test against, the frame keeps its own corner.
    if (screens.isEmpty() || std::any_of(screens.begin(), screens.end(), reachable)) {
        return frame.topLeft();
    }
    const auto distance = [&bar](const QRect& screen) {
        // This is the gap between two ranges on one axis, 0 when they overlap, in 64 bits so that
        // squaring it cannot overflow. A screen spanning 0 to 1919 and a bar spanning 2000 to 2500
        // are 81 apart.
        const auto apart = [](std::int64_t low, std::int64_t high, std::int64_t from,
                              std::int64_t to) {
            return std::max({std::int64_t{0}, low - to, from - high});
        };
        const std::int64_t dx = apart(screen.left(), screen.right(), bar.left(), bar.right());
        const std::int64_t dy = apart(screen.top(), screen.bottom(), bar.top(), bar.bottom());
        return dx * dx + dy * dy;
    };
    // The screen with the smallest squared gap is chosen; on a tie, the first in the list wins.
    const QRect screen = *std::min_element(
        screens.begin(), screens.end(),
        [&](const QRect& a, const QRect& b) { return distance(a) < distance(b); });
    // Clamped from the far side first: a bar higher than the screen keeps its top on it.
    const int top = std::max(std::min(bar.top(), screen.bottom() + 1 - bar.height()), screen.top());
    // The bar may hang off either side as long as grip pixels stay on the screen. On a screen
    // spanning 0 to 1919 with a grip of 60, an 800-wide bar at x 1900 moves to 1860, and one at x
    // -900 moves to -740.
    const int left = std::max(std::min(bar.left(), screen.right() + 1 - grip),
                              screen.left() + grip - bar.width());
    return {left, top};
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
    return areas;
}

int TitleBarHeightOf(const QWidget& window) {
    // Until the window system reports a frame this difference may be 0, so the style's title-bar
    // height sets the lowest value.
    const int frameTop = window.geometry().top() - window.frameGeometry().top();
    return std::max(frameTop, window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr,
                                                          &window));
}

QSize ScreenSizeOf(const QWidget& window) {
    return ScreenOf(window)->size();
}

QSize DesktopSizeOf(const QWidget& window) {
    return ScreenOf(window)->virtualSize();
}

QRect NormalRectOf(const std::array<int, 4>& sides, const QSize& largest) {
    const auto [left, top, right, bottom] = sides;
    // In 64 bits: the sides may lie as far apart as an int reaches.
    const std::int64_t width = std::int64_t{right} - left;
    const std::int64_t height = std::int64_t{bottom} - top;
    // Sides of 100, 50, 100 and 400 give a null rectangle because the width is 0.
    if (width <= 0) return {};
    // The height is also kept at 0 or more, so a bottom above the top gives a height of 0 rather
    // than a null rectangle. With a largest size of 1920 by 1080, sides of 0, 0, 5000 and -10 give
    // 1920 by 0.
    return {left, top, static_cast<int>(std::min<std::int64_t>(width, largest.width())),
            static_cast<int>(std::clamp<std::int64_t>(height, 0, largest.height()))};
}

int PixelsPerInchOf(const QWidget& window) {
    // The value is rounded to the nearest whole number: 96.4 becomes 96.
    return static_cast<int>(std::lround(ScreenOf(window)->logicalDotsPerInch()));
}

QString NormPosText(const QRect& normal) {
    // Right and bottom are written as left plus width and top plus height, one past QRect's own
    // right() and bottom(). NormalRectOf takes the width back as right minus left, so the two
    // match.
    return FourNumbers(normal.left(), normal.top(), normal.left() + normal.width(),
                       normal.top() + normal.height());
}

QString MinMaxPosText(const TWindowPlacement& placement) {
    return FourNumbers(placement.minPosition.x(), placement.minPosition.y(),
                       placement.maxPosition.x(), placement.maxPosition.y());
}

}  // namespace kestrow
