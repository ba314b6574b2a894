/*
 * Builds the login dialog: a database name shown as a label, a user name field and a masked
 * password field, each limited to 31 characters, above an OK/Cancel row. The password is read out
 * through TakeMaskedText, which empties the edit and zeroes its temporary buffers. The destructor
 * runs the same wipe, so text left in the field is not kept. LoginPromptDialog runs the dialog
 * modally and copies both values back only when it is accepted.
 */
#include "app/login_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrow {

namespace {

constexpr int kMaxLength = 31;

void AddLabeled(QGridLayout& grid, const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    // The buddy makes the caption's & mnemonic move focus to the field.
    label->setBuddy(field);
    // The database row is added first at row 0, so the user name lands on row 1 and the password
    // on row 2.
    const int row = grid.rowCount();
    grid.addWidget(label, row, 0);
    grid.addWidget(field, row, 1);
}

}  // namespace

QLineEdit* CreateMaskedEdit(QWidget* parent, const QString& objectName) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setEchoMode(QLineEdit::Password);
    // 42 is "*"; the style's own mask character differs from one style to the next.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return edit;
}

QHBoxLayout* CreateOkCancelRow(QDialog& dialog, QPushButton*& ok) {
    ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName(QStringLiteral("ok"));
    // OK is the default button, so Enter in either field accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

std::string TakeMaskedText(QLineEdit& edit) {
    QString text = edit.text();
    // Once the edit lets go of the text, `text` holds the only reference and is overwritten in
    // place rather than copied.
    edit.setText(QString());
    QByteArray utf8 = text.toUtf8();
    std::string result(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // Only the returned std::string keeps the text; both temporary buffers are zeroed before they
    // are freed.
    utf8.fill('\0');
    text.fill(QChar(0));
    return result;
}

TLoginDialog::TLoginDialog(const QString& databaseName, const QString& userName, QWidget* parent)
    : QDialog(parent),
      userName_(new QLineEdit(userName)),
      password_(CreateMaskedEdit(nullptr, QStringLiteral("password"))) {
    setWindowTitle(QStringLiteral("Database Login"));
    userName_->setObjectName(QStringLiteral("userName"));
    userName_->setMaxLength(kMaxLength);
    password_->setMaxLength(kMaxLength);

    auto* grid = new QGridLayout;
    auto* database = new QLabel(databaseName);
    database->setObjectName(QStringLiteral("databaseName"));
    grid->addWidget(new QLabel(QStringLiteral("Database:")), 0, 0);
    grid->addWidget(database, 0, 1);
    AddLabeled(*grid, QStringLiteral("&User Name:"), userName_);
    AddLabeled(*grid, QStringLiteral("&Password:"), password_);

    QPushButton* ok = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(CreateOkCancelRow(*this, ok));
    layout->setSizeConstraint(QLayout::SetFixedSize);

    (userName.isEmpty() ? userName_ : password_)->setFocus();
}

TLoginDialog::~TLoginDialog() {
    // Wipes whatever is still in the field, which after TakePassword is already empty.
    TakeMaskedText(*password_);
}

QString TLoginDialog::UserName() const {
    return userName_->text();
}

QString TLoginDialog::Password() const {
    return password_->text();
}

std::string TLoginDialog::TakePassword() {
    return TakeMaskedText(*password_);
}

bool LoginPromptDialog(QWidget* parent, const std::string& databaseName, std::string& userName,
                       std::string& password) {
    TLoginDialog dialog(QString::fromStdString(databaseName), QString::fromStdString(userName),
                        parent);
    // On cancel, both out parameters keep their earlier values.
    if (dialog.exec() != QDialog::Accepted) return false;
    userName = dialog.UserName().toStdString();
    password = dialog.TakePassword();
    return true;
}

}  // namespace kestrow
