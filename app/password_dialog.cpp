/*
 * Builds the password dialog and passes its buttons on to the session. Add and Remove hand over
 * the text taken from the masked edit. Remove all empties the session's list, and OK adds a
 * password that is still typed. UpdateButtons runs on every edit change and after Add; once Add
 * was used, added_ keeps OK enabled.
 */
#include "app/password_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/login_dialog.h"
#include "sources/engine/session.h"

namespace kestrow {

namespace {

QPushButton* NewButton(const QString& caption, const QString& objectName) {
    auto* button = new QPushButton(caption);
    button->setObjectName(objectName);
    return button;
}

}  // namespace

TPasswordDialog::TPasswordDialog(TSession& session, QWidget* parent)
    : QDialog(parent),
      session_(session),
      password_(CreateMaskedEdit(nullptr, QStringLiteral("password"))),
      add_(NewButton(QStringLiteral("&Add"), QStringLiteral("add"))),
      remove_(NewButton(QStringLiteral("&Remove"), QStringLiteral("remove"))) {
    setWindowTitle(QStringLiteral("Enter password"));
    auto* removeAll = NewButton(QStringLiteral("Re&move all"), QStringLiteral("removeAll"));

    auto* group = new QGroupBox(QStringLiteral("Password"));
    auto* groupButtons = new QHBoxLayout;
    groupButtons->addWidget(add_);
    groupButtons->addWidget(remove_);
    groupButtons->addWidget(removeAll);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(password_);
    groupLayout->addLayout(groupButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // CreateOkCancelRow sets ok_. It must come before UpdateButtons, which enables ok_.
    layout->addLayout(CreateOkCancelRow(*this, ok_));
    // The dialog keeps the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(password_, &QLineEdit::textChanged, this, &TPasswordDialog::UpdateButtons);
    connect(add_, &QPushButton::clicked, this, &TPasswordDialog::AddClick);
    connect(remove_, &QPushButton::clicked, this, &TPasswordDialog::RemoveClick);
    connect(removeAll, &QPushButton::clicked, this, &TPasswordDialog::RemoveAllClick);
    UpdateButtons();
    password_->setFocus();
}

TPasswordDialog::~TPasswordDialog() {
    // The typed text is taken out of the edit here as well, and the result is dropped.
    TakeMaskedText(*password_);
}

void TPasswordDialog::UpdateButtons() {
    const bool typed = !password_->text().isEmpty();
    add_->setEnabled(typed);
    remove_->setEnabled(typed);
    // OK stays enabled after an Add even when the edit is empty, since a password already went to
    // the session.
    ok_->setEnabled(typed || added_);
}

void TPasswordDialog::AddClick() {
    session_.AddPassword(TakeMaskedText(*password_));
    added_ = true;
    UpdateButtons();
    password_->setFocus();
}

void TPasswordDialog::RemoveClick() {
    session_.RemovePassword(TakeMaskedText(*password_));
    password_->setFocus();
}

void TPasswordDialog::RemoveAllClick() {
    session_.RemoveAllPasswords();
    password_->setFocus();
}

void TPasswordDialog::accept() {
    // With an empty edit OK adds nothing and only closes the dialog.
    if (!password_->text().isEmpty()) session_.AddPassword(TakeMaskedText(*password_));
    QDialog::accept();
}

void TPasswordDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show made by the application centres the dialog; a spontaneous show from the window
    // system keeps its place.
    if (event->spontaneous()) return;
    if (const QScreen* display = screen()) {
        // The frame geometry includes the window decorations, so the whole window is centred on
        // the screen's available area.
        QRect frame = frameGeometry();
        frame.moveCenter(display->availableGeometry().center());
        move(frame.topLeft());
    }
}

}  // namespace kestrow
