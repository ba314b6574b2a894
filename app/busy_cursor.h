// The busy-cursor stack: one application-wide cursor over all windows of the program.
#pragma once

#include <Qt>

namespace kestrow {

// On the user-interface thread: keeps the current application-wide cursor on the stack and makes
// `shape` the application-wide cursor. On any other thread: nothing.
void PushCursor(Qt::CursorShape shape);

// On the user-interface thread: makes the cursor on top of the stack the application-wide cursor
// again and takes it off; with an empty stack each window shows its own cursor (the default).
// On any other thread: nothing.
void PopCursor();

}  // namespace kestrow
