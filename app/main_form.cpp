/*
 * Builds and runs the main window. The constructor creates the database, table, query, remote
 * connection, client dataset, script and shared text formats, then calls BuildControls, Wire and
 * the settings store in that order: Wire connects controls that BuildControls creates, and the
 * store's properties refer to those controls. Handlers connected in Wire run inside Guarded, so a
 * std::exception they throw goes to the error display instead of out of the event loop. The single
 * data source ds_ points at whichever dataset the tab pages select, and the field list follows its
 * state. SQL work runs inside Work, which shows the hourglass and then the elapsed milliseconds.
 */
#include "app/main_form.h"

#include <QApplication>
#include <chrono>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "app/busy_cursor.h"
#include "app/data_source.h"
#include "app/db_grid.h"
#include "app/db_navigator.h"
#include "app/login_dialog.h"
#include "app/main_form_fonts.h"
#include "app/memo.h"
#include "app/radio_group.h"
#include "app/settings_store.h"
#include "app/text_list_box.h"
#include "app/window_generate_host.h"
#include "generate/elapsed_text.h"
#include "generate/generate_run.h"
#include "generate/locale_settings.h"

namespace kestrow {

namespace {

// QString::toStdString yields UTF-8 bytes.
std::string Utf8(const QString& text) {
    return text.toStdString();
}

// Clears first, so each call replaces the whole list and leaves nothing stale; an empty vector
// leaves the list empty.
void SetItems(TTextListBox& list, const std::vector<std::string>& items) {
    list.clear();
    for (const std::string& item : items) list.addItem(QString::fromStdString(item));
}

}  // namespace

// main calls this before the window is built, so every widget created afterwards starts from this
// font.
void UseWindowFont() {
    QApplication::setFont(WindowFont());
}

namespace {

// Milliseconds of a clock that only moves forward, as a 32-bit count.
unsigned TickCount() {
    // The cast keeps the low 32 bits of the millisecond count, so the value wraps about every 49.7
    // days.
    return static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// Example: "/opt/bin/KESTROW.bin" gives "KESTROW.bin" after the last "/", then "KESTROW" before
// the first ".", then "Kestrow". A path ending in "/" gives an empty name, which is returned as it
// is.
QString ApplicationTitle(const QString& programFileName) {
    QString name = programFileName.section('/', -1);
    name = name.section('.', 0, 0);
    if (name.isEmpty()) return name;
    return name.left(1) + name.mid(1).toLower();
}

// Members are initialised in their declaration order in the header, which puts registry_ before
// msRemote_ and database_ before the table, query and script that take it; reordering the header
// would hand them objects not yet built.
TMainForm::TMainForm(TSession& session, TClassRegistry registry, QWidget* parent)
    : QWidget(parent),
      session_(session),
      registry_(std::move(registry)),
      database_(session, "G"),
      tbTable_("tbTable", database_),
      quQuery_("quQuery", database_),
      msRemote_("msRemote", registry_),
      rsRemote_("rsRemote", msRemote_),
      cdClient_("cdClient"),
      sqScript_(database_),
      ds_(std::make_unique<TDataSource>()),
      formats_(std::make_shared<TTextFormats>(ReadUserFormatSettings())) {
    setObjectName("MainForm");
    setWindowTitle("Kestrow 2.6");
    resize(708, 461);
    // All three datasets share one formats object, and EndWork reads its decimal separator too.
    tbTable_.SetTextFormats(formats_);
    quQuery_.SetTextFormats(formats_);
    cdClient_.SetTextFormats(formats_);
    // The prompt's dialog gets this window as its parent; its true or false is the answer for
    // "&OK" or "Cancel".
    database_.SetOnLogin([this](const std::string& databaseName, std::string& userName,
                                std::string& password) {
        return LoginPromptDialog(this, databaseName, userName, password);
    });
    BuildControls();
    Wire();
    fpPlacement = std::make_unique<TSettingsStore>(*this, "TMainForm", StoredProps());
}

TMainForm::~TMainForm() {
    // Guarded keeps a failing save from throwing out of the destructor.
    Guarded([this] { fpPlacement->SaveAtDestruction(); });
    // The grid and navigator let go of the datasets before these go.
    ds_->SetDataSet(nullptr);
}

// Only std::exception is caught; any other exception passes on to the caller.
void TMainForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        errorDisplay_.Show(error);
    }
}

void TMainForm::Wire() {
    // Each connection drops the signal's arguments (tab index, item, checked state), so every
    // handler reads the controls itself.
    auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    bind(pcConn, &QTabWidget::currentChanged, &TMainForm::pcConnChange);
    bind(pc, &QTabWidget::currentChanged, &TMainForm::pcChange);
    bind(lbAliases, &QListWidget::itemDoubleClicked, &TMainForm::lbAliasesClick);
    bind(lbTables, &QListWidget::itemClicked, &TMainForm::lbTablesClick);
    bind(lbTables, &QListWidget::itemDoubleClicked, &TMainForm::lbTablesDblClick);
    bind(cmApplyIndex, &QPushButton::clicked, &TMainForm::cmApplyIndexClick);
    bind(cmOpen, &QPushButton::clicked, &TMainForm::cmOpenClick);
    bind(cmExec, &QPushButton::clicked, &TMainForm::cmExecClick);
    bind(cmConnect, &QPushButton::clicked, &TMainForm::cmConnectClick);
    bind(lbProvList, &TTextListBox::DblClick, &TMainForm::lbProvListDblClick);
    bind(cmApplyOrder, &QPushButton::clicked, &TMainForm::cmApplyOrderClick);
    bind(cmApplyUpdates, &QPushButton::clicked, &TMainForm::cmApplyUpdatesClick);
    bind(cmCancelUpdates, &QPushButton::clicked, &TMainForm::cmCancelUpdatesClick);
    bind(lbFields, &QListWidget::itemClicked, &TMainForm::lbFieldsClick);
    bind(cmBrowse, &QPushButton::clicked, &TMainForm::cmBrowseClick);
    bind(cmGenerate, &QPushButton::clicked, &TMainForm::cmGenerateClick);
    bind(cmOptions, &QPushButton::clicked, &TMainForm::cmOptionsClick);
    bind(cbDialect, &QComboBox::currentIndexChanged, &TMainForm::cbDialectChange);
    bind(chAutoPost, &QCheckBox::clicked, &TMainForm::chAutoPostClick);
    bind(ds_.get(), &TDataSource::stateChanged, &TMainForm::dsStateChange);
    const auto showError = [this](const std::exception& error) { errorDisplay_.Show(error); };
    dgGrid->SetErrorHook(showError);
    nvNavigator->SetErrorHook(showError);
    WireClientDataSet();
}

// settingsRead_ is set before the restore, so a restore that throws is not tried again on the next
// show. Restoring here runs before QWidget::setVisible, so the window appears with the restored
// values.
void TMainForm::setVisible(bool visible) {
    if (visible && !settingsRead_) {
        settingsRead_ = true;
        Guarded([this] { fpPlacement->RestoreSettings(); });
    }
    QWidget::setVisible(visible);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    bool settled = false;
    // If SettlePendingChanges throws, settled stays false and the close is refused, keeping
    // cdClient open with its changes.
    Guarded([&] { settled = SettlePendingChanges(); });
    if (!settled) {
        event->ignore();
        return;
    }
    // Each step is guarded on its own, so a failed save still lets FormClose run.
    Guarded([this] { fpPlacement->SaveSettings(); });
    Guarded([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // FormShow runs only on the first show; later shows skip it.
    if (shown_) return;
    shown_ = true;
    Guarded([this] { FormShow(); });
}

void TMainForm::FormShow() {
    // Painting now puts the window on screen before the alias and server listing below.
    repaint();
    // Without the aliases the window shows the failure and leaves the rest of the start-up.
    if (!aliasFailure_.empty()) throw EDatabaseError(aliasFailure_);
    std::vector<std::string> names;
    session_.GetAliasNames(names);
    SetItems(*lbAliases, names);
    ListRegisteredServers(*edOLE);
    // Points ds_ at the table or the query, as the inner pages stand.
    pcChange();
}

// The current dataset --------------------------------------------------------------------------

TDataSet* TMainForm::CurrentDataSet() const {
    return ds_->DataSet();
}

void TMainForm::SetCurrentDataSet(TDataSet* dataSet) {
    ds_->SetDataSet(dataSet);
}

// Any page other than tsTable, tsExec included, selects quQuery_.
void TMainForm::pcChange() {
    SetCurrentDataSet(pc->currentWidget() == tsTable ? static_cast<TDataSet*>(&tbTable_)
                                                     : static_cast<TDataSet*>(&quQuery_));
}

void TMainForm::pcConnChange() {
    if (pcConn->currentWidget() == tsBDE) {
        pcChange();
    } else {
        SetCurrentDataSet(&cdClient_);
    }
}

void TMainForm::dsStateChange() {
    switch (ds_->State()) {
        case TDataSetState::dsBrowse:
            // The field list fills only while empty: dsInactive clears it and the next dsBrowse
            // refills it, so other changes of state keep the user's selection.
            if (lbFields->count() == 0 && CurrentDataSet() != nullptr) {
                std::vector<std::string> names;
                CurrentDataSet()->ListFieldNames(names);
                SetItems(*lbFields, names);
            }
            break;
        case TDataSetState::dsInactive:
            lbFields->clear();
            break;
        default:
            break;
    }
}

void TMainForm::lbFieldsClick() {
    if (QListWidgetItem* item = lbFields->currentItem()) edField->setText(item->text());
}

// Local browsing -------------------------------------------------------------------------------

void TMainForm::lbAliasesClick() {
    // With no row selected, the first alias is taken. Double-clicking the alias that is already
    // connected closes it; any other alias closes the current one first.
    if (lbAliases->count() == 0) return;
    if (lbAliases->currentRow() < 0) lbAliases->setCurrentRow(0);
    const std::string name = Utf8(lbAliases->currentItem()->text());
    if (database_.AliasName() == name && database_.Connected()) {
        CloseAlias();
        return;
    }
    CloseAlias();
    database_.SetAliasName(name);
    database_.Open();
    std::vector<std::string> tables;
    session_.GetTableNames(database_, "*.*", false, true, tables);
    SetItems(*lbTables, tables);
}

void TMainForm::CloseAlias() {
    if (database_.Connected()) database_.Close();
    lbTables->clear();
}

void TMainForm::lbTablesClick() {
    if (QListWidgetItem* item = lbTables->currentItem()) edTable->setText(item->text());
}

void TMainForm::lbTablesDblClick() {
    if (lbTables->count() == 0) return;
    if (lbTables->currentRow() < 0) lbTables->setCurrentRow(0);
    // The index is cleared before the new name is set, so the previous table's index fields are
    // not applied to a different table.
    tbTable_.Close();
    tbTable_.SetIndexFieldNames("");
    tbTable_.SetTableName(Utf8(lbTables->currentItem()->text()));
    tbTable_.Open();
    // Fields exist only once the table is open, so the required flags are cleared after Open, for
    // every field.
    for (int i = 0; i < tbTable_.FieldCount(); ++i) tbTable_.Fields(i).SetRequired(false);
}

void TMainForm::cmApplyIndexClick() {
    tbTable_.SetIndexFieldNames(Utf8(edIndex->text()));
}

void TMainForm::cmOpenClick() {
    Work([this] {
        // The query is closed before its SQL text changes; Work shows the hourglass and the time
        // even when Open throws.
        quQuery_.Close();
        quQuery_.SetSQLText(MemoText(*meSQL));
        quQuery_.Open();
    });
}

// The script -----------------------------------------------------------------------------------

void TMainForm::cmExecClick() {
    Work([this] {
        sqScript_.SetSQL(TScriptText(MemoText(*meExec)));
        // The checkbox is read anew on every run.
        sqScript_.SetTransaction(chTrans->isChecked());
        sqScript_.ExecSQL();
    });
}

// Output ---------------------------------------------------------------------------------------

void TMainForm::cmBrowseClick() {
    QFileDialog dlSave(this);
    dlSave.setObjectName("dlSave");
    dlSave.setAcceptMode(QFileDialog::AcceptSave);
    dlSave.setFileMode(QFileDialog::AnyFile);
    const QStringList filters{"SQL scripts (*.sql)", "Text files (*.txt)", "All files (*)"};
    dlSave.setNameFilters(filters);
    if (!saveFilter_.isEmpty()) dlSave.selectNameFilter(saveFilter_);
    dlSave.setDefaultSuffix("sql");
    const QFileInfo current(edFile->text());
    dlSave.setDirectory(current.absolutePath());
    dlSave.selectFile(current.fileName());
    const int result = saveDialogRunner_ ? saveDialogRunner_(dlSave) : dlSave.exec();
    // The filter is remembered before the result is checked, so it survives a cancelled dialog.
    // saveDialogRunner_ lets tests answer without showing the dialog.
    saveFilter_ = dlSave.selectedNameFilter();
    if (result != QDialog::Accepted || dlSave.selectedFiles().isEmpty()) return;
    edFile->setText(QFileInfo(dlSave.selectedFiles().front()).absoluteFilePath());
}

void TMainForm::cmGenerateClick() {
    TDataSet* dataSet = CurrentDataSet();
    // Without a current dataset there is nothing to generate from.
    if (dataSet == nullptr) return;
    TGenerateRequest request;
    request.tableName = Utf8(edTable->text());
    request.fileName = Utf8(edFile->text());
    // Every listed field is sent with its selected flag, not only the selected ones.
    for (int i = 0; i < lbFields->count(); ++i) {
        request.fields.push_back({Utf8(lbFields->item(i)->text()), lbFields->item(i)->isSelected()});
    }
    // Item 0 ("First record") starts from the first record; any other item starts from the current
    // one.
    request.origin = rbOrigin->ItemIndex() == 0 ? TOrigin::FirstRecord : TOrigin::CurrentRecord;
    // When the shape is refused, the error goes through Guarded and RunGeneration never runs.
    ShapeScript(*dataSet, request);
    TWindowGenerateHost host(*this, *laDone, *dgGrid, *ds_);
    RunGeneration(*dataSet, request, host);
}

// Busy display ---------------------------------------------------------------------------------

void TMainForm::Work(const std::function<void()>& work) {
    BeginWork();
    try {
        work();
    } catch (...) {
        EndWork();
        throw;
    }
    EndWork();
}

void TMainForm::BeginWork() {
    PushCursor(Qt::WaitCursor);
    startTick_ = TickCount();
}

void TMainForm::EndWork() {
    // The 32-bit tick wraps; the difference is right across the wrap.
    const unsigned elapsed = TickCount() - startTick_;
    lbTime->setText(
        QString::fromStdString(ElapsedText(elapsed, formats_->Settings().DecimalSeparator)));
    PopCursor();
}

}  // namespace kestrow
