/*
 * Step is the transport's repeated hook while a server call runs. The first waiting call pushes
 * the wait cursor and installs an application-wide filter that swallows user input. Each waiting
 * call then processes pending events for up to 20 ms. A non-waiting call removes the filter and
 * pops the cursor, and the destructor does the same if still waiting.
 */
#include "app/server_wait.h"

#include <QCoreApplication>
#include <QEvent>

#include "app/busy_cursor.h"

namespace kestrow {

namespace {

bool IsInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
        // Close counts as input, so the window cannot be closed in mid-wait.
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

TServerWait::~TServerWait() {
    // This keeps the pushed cursor and the filter from outliving the object.
    if (waiting_) Step(false);
}

void TServerWait::Step(bool waiting) {
    if (waiting && !waiting_) {
        waiting_ = true;
        PushCursor(Qt::WaitCursor);
        QCoreApplication::instance()->installEventFilter(this);
    } else if (!waiting && waiting_) {
        waiting_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
        PopCursor();
        return;
    }
    // Events are processed for at most 20 ms per call, so painting and timers keep running between
    // the transport's steps.
    if (waiting_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool TServerWait::eventFilter(QObject* watched, QEvent* event) {
    if (waiting_ && IsInput(event->type())) return true;
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrow
