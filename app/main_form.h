// The program's one window: the connection pages, the output panel, the navigator and the grid,
// and the handlers the user's actions run.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "app/error_display.h"
#include "app/message_box.h"
#include "app/question_box.h"
#include "app/server_registry.h"
#include "app/script_options.h"
#include "app/server_wait.h"
#include "app/stored_prop.h"
#include "generate/text_formats.h"
#include "script/sql_script.h"
#include "sources/engine/database.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/midas_connection.h"
#include "sources/remote/remote_server.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QFrame;

namespace kestrow {

class TDataSource;
class TDBGrid;
class TDBNavigator;
class TTextListBox;
class TvgSplitter;
class TGroupBox;
class TRadioGroup;
class TSettingsStore;
class TAnchorLayout;
class TScriptOptionsDialog;

class TMainForm : public QWidget {
    Q_OBJECT

  public:
    // `session`: the aliases the window offers; `registry`: the application servers registered
    // on this computer, offered on the "Midas" page and reached through msRemote.
    TMainForm(TSession& session, TClassRegistry registry, QWidget* parent = nullptr);
    ~TMainForm() override;

    TDataSet* CurrentDataSet() const;
    void SetCurrentDataSet(TDataSet* dataSet);

    // The busy display around long work: the hourglass, then the elapsed time in `lbTime`.
    void BeginWork();
    void EndWork();

    TErrorDisplay& ErrorDisplay() { return errorDisplay_; }
    // The plain message box, as the refused changes of cdClient are shown.
    TMessageDisplay& MessageDisplay() { return messageDisplay_; }
    // The question whether the changes not yet applied are applied before cdClient closes.
    TQuestionDisplay& QuestionDisplay() { return questionDisplay_; }
    // The aliases could not be read: the window comes up, and shows this when first shown.
    void SetAliasFailure(std::string message) { aliasFailure_ = std::move(message); }
    // The settings kept between runs: restored before the window is first shown, saved when it
    // closes (or, failing that, while it is destroyed).
    TSettingsStore& SettingsStore() { return *fpPlacement; }
    // Called after every run of chAutoPostClick; for tests.
    void SetAutoPostClickHook(std::function<void()> hook) { autoPostClickHook_ = std::move(hook); }
    TDatabase& Database() { return database_; }
    TTable& Table() { return tbTable_; }
    TQuery& Query() { return quQuery_; }
    TDataSource& DataSource() { return *ds_; }
    TMidasConnection& MidasConnection() { return msRemote_; }
    TvgRemoteServer& RemoteServer() { return rsRemote_; }
    TvgClientDataSet& ClientDataSet() { return cdClient_; }
    // How the save dialog is shown; returns the dialog's result. Tests answer it themselves.
    void SetSaveDialogRunner(std::function<int(QFileDialog&)> runner) {
        saveDialogRunner_ = std::move(runner);
    }
    // How the "Options…" dialog is shown; returns the dialog's result. Tests answer it themselves.
    void SetOptionsDialogRunner(std::function<int(TScriptOptionsDialog&)> runner) {
        optionsDialogRunner_ = std::move(runner);
    }
    // The options of the target dialect's script, as the "Options…" dialog last left them.
    const TScriptOptions& ScriptOptions() const { return scriptOptions_; }

    // Handlers, named after their control and event.
    void FormShow();
    void pcChange();
    void pcConnChange();
    void dsStateChange();
    void lbFieldsClick();
    void lbAliasesClick();
    void CloseAlias();
    void lbTablesClick();
    void lbTablesDblClick();
    void cmApplyIndexClick();
    void cmOpenClick();
    void cmExecClick();
    void cmBrowseClick();
    void cmGenerateClick();
    void cbDialectChange();
    void cmOptionsClick();
    void chAutoPostClick();
    void cmConnectClick();
    void lbProvListDblClick();
    void cmApplyOrderClick();
    void cdClientAfterOpen();
    void cmApplyUpdatesClick();
    void cmCancelUpdatesClick();
    void cdClientReconcileError(TDataSet& dataSet, const EReconcileError& e, TUpdateKind updateKind,
                                TReconcileAction& action);
    void FormClose();

    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildControls();
    void BuildConnectionPages(QWidget* parent);
    void BuildBdePage(QWidget* page);
    void BuildMidasPage(QWidget* page);
    void BuildOutputPanel(QWidget* panel);
    void BuildBottomPanel(QWidget* panel);
    // "Script for:" and "Options…", in the free space below the Generate button's row.
    void BuildScriptTarget(QWidget* panel, TAnchorLayout& output);
    void Wire();
    // The control values the settings keep, in the order they are read and written.
    std::vector<TStoredProp> StoredProps();
    // The target dialect and the options of its script, which the settings keep too.
    std::vector<TStoredProp> ScriptProps();
    // The shape of the script for `dataSet` as the target and the options ask for it, and for a
    // target the source's columns: as the engine declares the open table's, as the provider's
    // field definitions give them. Skip and update without typed key fields take the primary key
    // of the open table or the key of the provider; a SELECT, or a table or provider without a
    // key, is refused.
    void ShapeScript(const TDataSet& dataSet, TGenerateRequest& request);
    // Runs `work` between BeginWork and EndWork; EndWork also when it fails.
    void Work(const std::function<void()>& work);
    // Runs a handler; an error that escapes it goes to the error display.
    void Guarded(const std::function<void()>& handler);
    // The application-server connection: one provider name appended to lbProvList, and the
    // registered servers' ProgIDs as the items of `target`, read anew from the registry.
    void AddProviderName(const std::string& name);
    void ListRegisteredServers(QComboBox& target);
    // Binds cdClient to rsRemote and its events to their handlers.
    void WireClientDataSet();
    // Before cdClient closes with changes not yet applied: asks whether they are applied first.
    // False when it is to stay open: the user cancelled, or a change was refused. A failed
    // apply raises its error, and cdClient stays open with its changes.
    bool SettlePendingChanges();

    TSession& session_;
    TClassRegistry registry_;
    TErrorDisplay errorDisplay_;
    TMessageDisplay messageDisplay_;
    TQuestionDisplay questionDisplay_;
    TDatabase database_;
    TTable tbTable_;
    TQuery quQuery_;
    TServerWait serverWait_;
    TMidasConnection msRemote_;
    TvgRemoteServer rsRemote_;
    TvgClientDataSet cdClient_;
    TSQLScript sqScript_;
    std::unique_ptr<TDataSource> ds_;
    std::shared_ptr<const TTextFormats> formats_;
    std::function<int(QFileDialog&)> saveDialogRunner_;
    std::function<int(TScriptOptionsDialog&)> optionsDialogRunner_;
    TScriptOptions scriptOptions_;
    QString saveFilter_;
    bool shown_ = false;
    std::string aliasFailure_;
    bool settingsRead_ = false;
    std::unique_ptr<TSettingsStore> fpPlacement;
    std::function<void()> autoPostClickHook_;
    unsigned startTick_ = 0;

    // Controls, owned by the window through Qt's parent chain.
    QWidget* paExtended = nullptr;
    TvgSplitter* sp2 = nullptr;
    QFrame* paBottom = nullptr;
    QTabWidget* pcConn = nullptr;
    TvgSplitter* vgSplitter1 = nullptr;
    QWidget* paRight = nullptr;
    QWidget* tsBDE = nullptr;
    QWidget* tsMidas = nullptr;
    QFrame* paLeft = nullptr;
    TvgSplitter* sp1 = nullptr;
    QTabWidget* pc = nullptr;
    QWidget* tsTable = nullptr;
    QWidget* tsQuery = nullptr;
    QWidget* tsExec = nullptr;
    TTextListBox* lbAliases = nullptr;
    TTextListBox* lbTables = nullptr;
    QLineEdit* edIndex = nullptr;
    QPushButton* cmApplyIndex = nullptr;
    QPlainTextEdit* meSQL = nullptr;
    QPushButton* cmOpen = nullptr;
    QPlainTextEdit* meExec = nullptr;
    QPushButton* cmExec = nullptr;
    QCheckBox* chTrans = nullptr;
    QLineEdit* edComputer = nullptr;
    QLineEdit* edUser = nullptr;
    QLineEdit* edPassword = nullptr;
    TGroupBox* gbConn = nullptr;
    QRadioButton* rbDCOM = nullptr;
    QRadioButton* rbSockets = nullptr;
    QLineEdit* edPort = nullptr;
    QRadioButton* rbOLE = nullptr;
    QCheckBox* chForceAppServ = nullptr;
    QPushButton* cmConnect = nullptr;
    TTextListBox* lbProvList = nullptr;
    QLineEdit* edOrder = nullptr;
    QPushButton* cmApplyOrder = nullptr;
    QComboBox* edOLE = nullptr;
    TTextListBox* lbFields = nullptr;
    QLineEdit* edField = nullptr;
    QLineEdit* edTable = nullptr;
    QLineEdit* edFile = nullptr;
    QPushButton* cmBrowse = nullptr;
    QLabel* laDone = nullptr;
    TRadioGroup* rbOrigin = nullptr;
    QPushButton* cmGenerate = nullptr;
    QComboBox* cbDialect = nullptr;
    QPushButton* cmOptions = nullptr;
    QLabel* lbTime = nullptr;
    QFrame* paSpeedBar = nullptr;
    TDBNavigator* nvNavigator = nullptr;
    QPushButton* cmApplyUpdates = nullptr;
    QPushButton* cmCancelUpdates = nullptr;
    QCheckBox* chAutoPost = nullptr;
    TDBGrid* dgGrid = nullptr;
};

// The window's font for every control of the application (see WindowFont).
void UseWindowFont();

// The title the program shows in its taskbar button and error boxes: the program file's name up
// to its first ".", the first character as it is and the rest in lower case.
QString ApplicationTitle(const QString& programFileName);

}  // namespace kestrow
