#include "app/window_placement.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kestrow {

namespace {

const QScreen* ScreenOf(const QWidget& window) {
    const QScreen* screen = window.screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

QString SizeSuffix(const QSize& screen) {
    return QString("(%1x%2)").arg(screen.width()).arg(screen.height());
}

QString FourNumbers(int a, int b, int c, int d) {
    return QString("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

std::array<int, 4> FourNumbers(const QString& text, const std::array<int, 4>& defaults) {
    static const QRegularExpression separators("[ ,]+");
    const QStringList words = text.split(separators, Qt::SkipEmptyParts);
    std::array<int, 4> numbers = defaults;
    for (int i = 0; i < 4 && i < words.size(); ++i) {
        bool ok = false;
        const int number = words[i].toInt(&ok);
        if (ok) numbers[i] = number;
    }
    return numbers;
}

int IntegerOf(const QString& text) {
    bool ok = false;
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
    if (window.isMinimized()) {
        placement.showCmd = TShowCmd::Minimized;
    } else if (window.isMaximized()) {
        placement.showCmd = TShowCmd::Maximized;
    }
    placement.maxPosition = ScreenOf(window)->availableGeometry().topLeft();
    placement.normal = window.normalGeometry();
    if (!placement.normal.isValid()) placement.normal = window.geometry();
    return placement;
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
    if (width <= 0) return {};
    return {left, top, static_cast<int>(std::min<std::int64_t>(width, largest.width())),
            static_cast<int>(std::clamp<std::int64_t>(height, 0, largest.height()))};
}

int PixelsPerInchOf(const QWidget& window) {
    return static_cast<int>(std::lround(ScreenOf(window)->logicalDotsPerInch()));
}

QString NormPosText(const QRect& normal) {
    return FourNumbers(normal.left(), normal.top(), normal.left() + normal.width(),
                       normal.top() + normal.height());
}

QString MinMaxPosText(const TWindowPlacement& placement) {
    return FourNumbers(placement.minPosition.x(), placement.minPosition.y(),
                       placement.maxPosition.x(), placement.maxPosition.y());
}

}  // namespace kestrow
