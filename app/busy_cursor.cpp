#include "app/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace kestrow {

namespace {

// The override-cursor stack of QGuiApplication is the program's one stack; only the thread of
// the application object may touch it.
bool OnUserInterfaceThread() {
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application != nullptr && QThread::currentThread() == application->thread();
}

}  // namespace

void PushCursor(Qt::CursorShape shape) {
    if (OnUserInterfaceThread()) QGuiApplication::setOverrideCursor(QCursor(shape));
}

void PopCursor() {
    if (OnUserInterfaceThread()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace kestrow
