#include "app/memo.h"

#include "app/main_form_fonts.h"

namespace kestrow {

QPlainTextEdit* CreateMemo(QWidget* parent, const QString& objectName) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(objectName);
    memo->setFont(MemoFont());
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the next control, as in the other edits of the window.
    memo->setTabChangesFocus(true);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return memo;
}

std::string MemoText(const QPlainTextEdit& memo) {
    return memo.toPlainText().toStdString();
}

}  // namespace kestrow
