// The "Database Login" dialog asked for when a connection needs a user name and password.
#pragma once

#include <QDialog>
#include <string>

class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace kestrow {

// A line edit that shows every character as "*".
QLineEdit* CreateMaskedEdit(QWidget* parent, const QString& objectName);

// The edit's text in UTF-8; the edit is emptied and the copies made on the way are overwritten.
std::string TakeMaskedText(QLineEdit& edit);

// The row of "&OK" (the default button, which accepts the dialog; handed back in `ok`) and
// "Cancel" (which rejects it) at the foot of the login dialogs.
QHBoxLayout* CreateOkCancelRow(QDialog& dialog, QPushButton*& ok);

// "Database:" with the database name, "&User Name:" holding the proposed name, "&Password:"
// masked and empty (both at most 31 characters), "&OK" (default) and "Cancel". The password
// edit has the focus, the user-name edit when no name is proposed.
class TLoginDialog : public QDialog {
    Q_OBJECT

  public:
    TLoginDialog(const QString& databaseName, const QString& userName, QWidget* parent = nullptr);
    ~TLoginDialog() override;

    QString UserName() const;
    QString Password() const;
    // The password in UTF-8; the dialog keeps no copy of it afterwards.
    std::string TakePassword();

  private:
    QLineEdit* userName_;
    QLineEdit* password_;
};

// Asks for a login with the dialog; fills the user name and password and returns true on "&OK",
// returns false on "Cancel". Bind the parent to make a TLoginPrompt for TDatabase::SetOnLogin.
bool LoginPromptDialog(QWidget* parent, const std::string& databaseName, std::string& userName,
                       std::string& password);

}  // namespace kestrow
