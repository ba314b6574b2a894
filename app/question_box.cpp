/*
 * Asks the user a Yes, No or Cancel question titled with the application's name. A set hook
 * answers in place of the modal box and gets the same title and text.
 */
#include "app/question_box.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrow {

TAnswer TQuestionDisplay::Ask(const QString& text) const {
    const QString title = QCoreApplication::applicationName();
    if (hook_) return hook_(title, text);
    QMessageBox box(QMessageBox::Question, title, text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    QApplication::activeWindow());
    // Plain text, so markup or entities in the question are shown as typed.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return TAnswer::Yes;
        case QMessageBox::No:
            return TAnswer::No;
        // Any other result, such as closing the box by Escape, answers Cancel.
        default:
            return TAnswer::Cancel;
    }
}

}  // namespace kestrow
