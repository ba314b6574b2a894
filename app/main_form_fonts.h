// The window's fonts. The design fonts are Windows bitmap and TrueType faces; here they are
// replaced by faces chosen for their widths, so that captions laid out for the design keep fitting.
#pragma once

#include <QFont>

namespace kestrow {

// The font of every control: Liberation Sans (the widths of the design's sans face) at 8 points,
// or the system's user-interface font when it is not installed.
QFont WindowFont();

// The font of the statement memos: Liberation Mono (the widths of the design's Courier) at
// 8 points, or the system's fixed-width font when it is not installed.
QFont MemoFont();

}  // namespace kestrow
