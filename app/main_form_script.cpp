// The target of the script on the output panel: "Script for:" with the engines a script can be
// written for, and "Options…" with the options of such a script. The classic form, the first
// choice, takes no options: it is written as it always was.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "app/anchor_layout.h"
#include "app/main_form.h"
#include "app/script_options_dialog.h"
#include "generate/dialect_registry.h"
#include "generate/errors.h"
#include "sources/remote/client_dataset.h"

namespace kestrow {

namespace {

// The choices of "Script for:": the caption and the dialect's name ("classic": none).
struct TTargetChoice {
    const char* caption;
    const char* dialect;
};
// The position of each entry is never stored: the setting holds the dialect name from the item
// data, and TargetIndex finds the entry again. Index 0 must stay Classic, because cbDialectChange
// and TargetIndex both treat the first entry as the choice that has no options.
constexpr TTargetChoice kTargets[] = {
    {"Classic", "classic"},
    {"SQLite", "sqlite"},
    {"PostgreSQL", "postgres"},
    {"MySQL/MariaDB", "mysql"},
};

// A number of the options, kept at `minimum` or above.
TStoredProp Count(const char* name, std::int64_t TScriptOptions::*member, TScriptOptions& options,
                  std::int64_t minimum) {
    // Both lambdas capture `options` by reference and a pointer to its member, so the prop reads
    // and writes the live field and must not outlive the options it was built on.
    return {name, TPropKind::Integer, [&options, member] { return QVariant(qlonglong(options.*member)); },
            [&options, member, minimum](const QVariant& value) {
                // Only a lower limit is applied. A stored -5 restores as 0 for commitEvery
                // (minimum 0) and as 1 for rowsPerStatement (minimum 1). A text that is not a
                // number reads as 0 through toLongLong and is then limited the same way.
                options.*member = std::max<std::int64_t>(value.toLongLong(), minimum);
            }};
}

// Same as Count but with no limit: anything that QVariant::toBool does not read as true restores
// as false.
TStoredProp Switch(const char* name, bool TScriptOptions::*member, TScriptOptions& options) {
    return {name, TPropKind::Boolean, [&options, member] { return QVariant(options.*member); },
            [&options, member](const QVariant& value) { options.*member = value.toBool(); }};
}

// The choice that writes for the dialect named `name` (in any case, by any of its names);
// Classic for a name of none.
int TargetIndex(const QString& name) {
    // The match is by the dialect object that FindTargetDialect returns, not by the text, so two
    // names that lead to the same dialect pick the same entry.
    const TTargetDialect* dialect = FindTargetDialect(name.toLower().toStdString());
    // The loop starts at 1 because Classic is the fallback and is never matched by name. A name
    // that FindTargetDialect does not know leaves `dialect` null and ends at 0.
    for (std::size_t i = 1; i < std::size(kTargets); ++i) {
        if (dialect != nullptr && FindTargetDialect(kTargets[i].dialect) == dialect) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace

// Makes cbDialect and cmOptions on the output panel and places them with the panel's anchor
// layout. It then runs cbDialectChange once, so the button's state matches the first choice before
// any change happens.
void TMainForm::BuildScriptTarget(QWidget* panel, TAnchorLayout& output) {
    cbDialect = new QComboBox(panel);
    cbDialect->setObjectName("cbDialect");
    for (const TTargetChoice& target : kTargets)
        cbDialect->addItem(QString::fromLatin1(target.caption), QString::fromLatin1(target.dialect));
    auto* caption = new QLabel(QStringLiteral("Script &for:"), panel);
    caption->setObjectName("laScriptFor");
    caption->setBuddy(cbDialect);
    cmOptions = new QPushButton(QStringLiteral("Opt&ions…"), panel);
    cmOptions->setObjectName("cmOptions");
    output.Place(cmOptions, {292, 184, 72, 25});
    output.Place(caption, {144, 218, 0, 0});
    output.Place(cbDialect, {204, 214, 160, 21});
    cbDialectChange();
}

void TMainForm::cbDialectChange() {
    // Options are disabled for Classic (index 0) and also for -1, when nothing is chosen.
    cmOptions->setEnabled(cbDialect->currentIndex() > 0);
}

void TMainForm::cmOptionsClick() {
    TScriptOptionsDialog dialog(scriptOptions_, this);
    // When optionsDialogRunner_ is set, it runs the dialog in place of exec and must return the
    // same kind of result code.
    const int result = optionsDialogRunner_ ? optionsDialogRunner_(dialog) : dialog.exec();
    // scriptOptions_ is replaced only on Accepted, so Cancel keeps the options as they were.
    if (result == QDialog::Accepted) scriptOptions_ = dialog.Options();
}

// Fills request.shape from the chosen dialect and scriptOptions_. For cdClient or tbTable it also
// fills the source schema. When conflicts are not raised and the shape has no key of its own, it
// takes the key from the source. If no key is found it throws EInvalidOp.
void TMainForm::ShapeScript(const TDataSet& dataSet, TGenerateRequest& request) {
    const std::string name = cbDialect->currentData().toString().toStdString();
    TScriptShape& shape = request.shape;
    shape = ShapeWithOptions(FindTargetDialect(name), scriptOptions_);
    // With no dialect the shape is left as ShapeWithOptions made it; no schema is read and no key
    // is checked.
    if (shape.dialect == nullptr) return;
    // A key is needed only for a conflict mode other than Error, and only when ShapeWithOptions
    // gave none.
    const bool needKey = shape.onConflict != TOnConflict::Error && shape.conflictKey.empty();
    // This text names the source in the error. Any dataset other than cdClient or tbTable keeps "a
    // SELECT" and gets neither schema nor key.
    std::string source = "a SELECT";
    // Sources are told apart by address, not by type.
    if (&dataSet == &cdClient_) {
        request.sourceSchema = cdClient_.FieldSchema();
        if (needKey) shape.conflictKey = cdClient_.KeyFieldNames();
        source = "the provider " + cdClient_.ProviderName() + ", which has no key";
    } else if (&dataSet == &tbTable_) {
        request.sourceSchema = database_.Connection().TableSchema(tbTable_.TableName());
        if (needKey) {
            const TTableKey key = database_.Connection().TableKey(tbTable_.TableName());
            // A table keyed only by its row id gives no key fields, so it fails the check below
            // like a table with no primary key.
            if (!key.rowId) shape.conflictKey = key.fields;
        }
        source = "the table " + tbTable_.TableName() + ", which has no primary key";
    }
    // Example: with a non-Error conflict mode, no key fields set and a table T without a primary
    // key, this throws with "...need key fields for the table T, which has no primary key".
    if (needKey && shape.conflictKey.empty()) {
        throw EInvalidOp("On conflict skip and update need key fields for " + source);
    }
}

std::vector<TStoredProp> TMainForm::ScriptProps() {
    // Stored as the dialect name. Restoring it through TargetIndex turns an unknown name into
    // Classic.
    TStoredProp dialect{"cbDialect_Dialect", TPropKind::Text,
                        [this] { return cbDialect->currentData(); },
                        [this](const QVariant& value) {
                            cbDialect->setCurrentIndex(TargetIndex(value.toString()));
                        }};
    // The conflict mode is kept as its name, through OnConflictName and OnConflictNamed, not as a
    // number.
    TStoredProp onConflict{"ScriptOptions_OnConflict", TPropKind::Text,
                           [this] { return QVariant(OnConflictName(scriptOptions_.onConflict)); },
                           [this](const QVariant& value) {
                               scriptOptions_.onConflict = OnConflictNamed(value.toString());
                           }};
    TStoredProp keyFields{"ScriptOptions_KeyFields", TPropKind::Text,
                          [this] { return QVariant(scriptOptions_.keyFields); },
                          [this](const QVariant& value) { scriptOptions_.keyFields = value.toString(); }};
    // The minimums below are 1 row per statement and a commit interval of 0 or more.
    TScriptOptions& options = scriptOptions_;
    return {dialect,
            Count("ScriptOptions_RowsPerStatement", &TScriptOptions::rowsPerStatement, options, 1),
            Switch("ScriptOptions_Transaction", &TScriptOptions::transaction, options),
            Count("ScriptOptions_CommitEvery", &TScriptOptions::commitEvery, options, 0),
            Switch("ScriptOptions_CreateTable", &TScriptOptions::createTable, options),
            Switch("ScriptOptions_DropTable", &TScriptOptions::dropTable, options),
            onConflict,
            keyFields};
}

}  // namespace kestrow
