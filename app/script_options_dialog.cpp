/*
 * Builds a fixed-size form, loads the given options into its controls and reads them back in
 * Options(). The toggles enable or disable the controls that depend on them. Disabled controls
 * still keep and return their values. ShapeWithOptions, not this dialog, decides which of them
 * apply.
 */
#include "app/script_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "app/login_dialog.h"

namespace kestrow {

namespace {

template <typename Widget>
Widget* Named(const char* name, Widget* widget) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox* Count(const char* name, int minimum) {
    auto* box = Named(name, new QSpinBox);
    // Accepts anything from `minimum` up to the largest int.
    box->setRange(minimum, std::numeric_limits<int>::max());
    return box;
}

int Clamped(std::int64_t value, int minimum) {
    // Fits a 64-bit stored value into the spin box's int range: 5000000000 becomes 2147483647, and
    // a rowsPerStatement of 0 becomes 1.
    return static_cast<int>(std::clamp<std::int64_t>(value, minimum, std::numeric_limits<int>::max()));
}

// A caption whose access key moves the focus to `buddy`.
QLabel* Caption(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

TScriptOptionsDialog::TScriptOptionsDialog(const TScriptOptions& options, QWidget* parent)
    : QDialog(parent),
      rowsPerStatement_(Count("spRowsPerStatement", 1)),
      transaction_(Named("chTransaction", new QCheckBox(QStringLiteral("&Transaction")))),
      commitEvery_(Count("spCommitEvery", 0)),
      createTable_(Named("chCreateTable", new QCheckBox(QStringLiteral("&Create table")))),
      dropTable_(Named("chDropTable", new QCheckBox(QStringLiteral("&Drop table first")))),
      onConflict_(Named("cbOnConflict", new QComboBox)),
      keyFields_(Named("edKeyFields", new QLineEdit)) {
    setWindowTitle(QStringLiteral("Script options"));
    // At 0 the box shows "at the end" in place of the number.
    commitEvery_->setSpecialValueText(QStringLiteral("at the end"));
    commitEvery_->setSuffix(QStringLiteral(" records"));
    // Items go in the order that the index casts below and in Options() rely on, item index equal
    // to the TOnConflict value.
    for (TOnConflict choice : {TOnConflict::Error, TOnConflict::Skip, TOnConflict::Update})
        onConflict_->addItem(OnConflictName(choice));
    keyFields_->setPlaceholderText(QStringLiteral("the primary key"));

    rowsPerStatement_->setValue(Clamped(options.rowsPerStatement, 1));
    transaction_->setChecked(options.transaction);
    commitEvery_->setValue(Clamped(options.commitEvery, 0));
    createTable_->setChecked(options.createTable);
    // The value is loaded even when Create table is off; the control is only disabled then.
    dropTable_->setChecked(options.dropTable);
    onConflict_->setCurrentIndex(static_cast<int>(options.onConflict));
    keyFields_->setText(options.keyFields);

    auto* form = new QFormLayout;
    form->addRow(Caption(QStringLiteral("&Rows per statement:"), rowsPerStatement_),
                 rowsPerStatement_);
    form->addRow(transaction_);
    form->addRow(Caption(QStringLiteral("Commit &every:"), commitEvery_), commitEvery_);
    form->addRow(createTable_);
    form->addRow(dropTable_);
    form->addRow(Caption(QStringLiteral("On co&nflict:"), onConflict_), onConflict_);
    form->addRow(Caption(QStringLiteral("&Key fields:"), keyFields_), keyFields_);
    QPushButton* ok = nullptr;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(CreateOkCancelRow(*this, ok));
    // The dialog takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each change of a controlling box re-runs UpdateControls, so enablement follows the user's
    // clicks.
    connect(transaction_, &QCheckBox::toggled, this, &TScriptOptionsDialog::UpdateControls);
    connect(createTable_, &QCheckBox::toggled, this, &TScriptOptionsDialog::UpdateControls);
    connect(onConflict_, &QComboBox::currentIndexChanged, this,
            &TScriptOptionsDialog::UpdateControls);
    // This one call makes the initial enablement match the loaded values before any toggle fires.
    UpdateControls();
}

void TScriptOptionsDialog::UpdateControls() {
    commitEvery_->setEnabled(transaction_->isChecked());
    dropTable_->setEnabled(createTable_->isChecked());
    // Key fields are enabled for skip and update, and disabled for error.
    keyFields_->setEnabled(onConflict_->currentIndex() != static_cast<int>(TOnConflict::Error));
}

TScriptOptions TScriptOptionsDialog::Options() const {
    TScriptOptions options;
    options.rowsPerStatement = rowsPerStatement_->value();
    options.transaction = transaction_->isChecked();
    options.commitEvery = commitEvery_->value();
    options.createTable = createTable_->isChecked();
    options.dropTable = dropTable_->isChecked();
    options.onConflict = static_cast<TOnConflict>(onConflict_->currentIndex());
    // Surrounding blanks are dropped, so a field of only spaces is stored as empty.
    options.keyFields = keyFields_->text().trimmed();
    return options;
}

}  // namespace kestrow
