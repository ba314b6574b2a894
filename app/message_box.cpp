/*
 * Shows a text through the hook when one is set, or otherwise in a modal plain-text box titled
 * with the application's name, over the active window.
 */
#include "app/message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrow {

void TMessageDisplay::Show(const QString& text) const {
    const QString title = QCoreApplication::applicationName();
    if (hook_) {
        hook_(title, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace kestrow
