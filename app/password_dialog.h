// The "Enter password" dialog for tables that need a password: the passwords typed here join the
// session's list, which the engine tries when it opens a table or prepares a statement.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kestrow {

class TSession;

// A group "Password" with a masked edit (with the focus) and "&Add", "&Remove", "Re&move all";
// below it "&OK" (default) and "Cancel". "&Add" and "&Remove" need text in the edit; "&OK" needs
// text or a password added in this dialog. "&OK" adds the typed password too. Shown centred on
// the screen.
class TPasswordDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TPasswordDialog(TSession& session, QWidget* parent = nullptr);
    ~TPasswordDialog() override;

    void accept() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void AddClick();
    void RemoveClick();
    void RemoveAllClick();
    void UpdateButtons();

    TSession& session_;
    QLineEdit* password_;
    QPushButton* add_;
    QPushButton* remove_;
    QPushButton* ok_ = nullptr;
    bool added_ = false;
};

}  // namespace kestrow
