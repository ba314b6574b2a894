// The multi-line editors of the window in which statements are typed.
#pragma once

#include <QPlainTextEdit>
#include <string>

namespace kestrow {

// A memo in the monospaced font of 8 points that does not wrap lines and always shows
// both scroll bars, so that a long line scrolls sideways.
QPlainTextEdit* CreateMemo(QWidget* parent, const QString& objectName);

// The memo's text as typed, in UTF-8: lines are split only where the user entered a line break.
std::string MemoText(const QPlainTextEdit& memo);

}  // namespace kestrow
