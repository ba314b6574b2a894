// The remote data of the "Midas" page: opening a provider into cdClient, its order, the update
// buttons, write-through mode and the changes the server refuses.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/main_form.h"
#include "app/text_list_box.h"

namespace kestrow {

void TMainForm::WireClientDataSet() {
    // While the server is waited for, the window paints under the busy cursor.
    TTransportSettings settings = msRemote_.Settings();
    settings.whileWaiting = [this](bool waiting) { serverWait_.Step(waiting); };
    msRemote_.SetSettings(std::move(settings));
    // Asked at every request, so that a disconnected rsRemote connects again.
    cdClient_.SetRemoteServer([this]() -> TAppServer& { return rsRemote_.AppServer(); });
    cdClient_.SetAfterOpen([this](TDataSet&) { cdClientAfterOpen(); });
    cdClient_.SetAfterClose([this](TDataSet&) { cdClientAfterOpen(); });
    cdClient_.SetOnReconcileError([this](TDataSet& dataSet, const EReconcileError& e,
                                         TUpdateKind updateKind, TReconcileAction& action) {
        cdClientReconcileError(dataSet, e, updateKind, action);
    });
}

void TMainForm::lbProvListDblClick() {
    if (!SettlePendingChanges()) return;
    cdClient_.Close();
    // Every provider opens in the order the server delivers.
    cdClient_.SetIndexFieldNames("");
    const int index = lbProvList->currentRow();
    if (index < 0 || index >= lbProvList->count()) {
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    cdClient_.SetProviderName(lbProvList->item(index)->text().toStdString());
    cdClient_.Open();
}

void TMainForm::cmApplyOrderClick() {
    cdClient_.SetIndexFieldNames(edOrder->text().toStdString());
}

// For both AfterOpen and AfterClose of cdClient.
void TMainForm::cdClientAfterOpen() {
    cmApplyUpdates->setEnabled(cdClient_.Active());
    cmCancelUpdates->setEnabled(cdClient_.Active());
    chAutoPostClick();
}

void TMainForm::cmApplyUpdatesClick() {
    cdClient_.ApplyUpdates(-1);
}

void TMainForm::cmCancelUpdatesClick() {
    cdClient_.CancelUpdates();
}

// Also run when the settings restore the box, and after every open and close of cdClient.
void TMainForm::chAutoPostClick() {
    cdClient_.SetAutoPost(chAutoPost->isChecked());
    if (autoPostClickHook_) autoPostClickHook_();
}

// One box per refused change; the action stays as the dataset preset it. A failure here is shown
// as any error is and stops the reporting of further refusals.
void TMainForm::cdClientReconcileError(TDataSet& /*dataSet*/, const EReconcileError& e,
                                       TUpdateKind /*updateKind*/, TReconcileAction& action) {
    try {
        messageDisplay_.Show(QString::fromStdString(e.Message() + "\r\n" + e.Context()));
    } catch (const std::exception& error) {
        errorDisplay_.Show(error);
        action = TReconcileAction::raAbort;
    }
}

}  // namespace kestrow
