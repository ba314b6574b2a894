// The "Options…" dialog of the output panel: the options of a target dialect's script.
#pragma once

#include <QDialog>

#include "app/script_options.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kestrow {

// "&Rows per statement:"; "&Transaction" with "Commit &every:" N records (0: only at the end),
// enabled with the transaction; "&Create table" with "&Drop table first", enabled with it;
// "On co&nflict:" error, skip or update with "&Key fields:", enabled for skip and update (empty:
// the table's primary key); "&OK" (default) and "Cancel".
class TScriptOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    explicit TScriptOptionsDialog(const TScriptOptions& options, QWidget* parent = nullptr);

    // The options as the controls hold them now.
    TScriptOptions Options() const;

  private:
    void UpdateControls();

    QSpinBox* rowsPerStatement_;
    QCheckBox* transaction_;
    QSpinBox* commitEvery_;
    QCheckBox* createTable_;
    QCheckBox* dropTable_;
    QComboBox* onConflict_;
    QLineEdit* keyFields_;
};

}  // namespace kestrow
