// The changes of cdClient not yet applied, when the window closes or cdClient is about to close.
#include "app/main_form.h"

namespace kestrow {

bool TMainForm::SettlePendingChanges() {
    if (!cdClient_.Active()) return true;
    // A record being changed joins the log first, so that it is counted and can be applied.
    cdClient_.CheckBrowseMode();
    const int count = cdClient_.ChangeCount();
    if (count == 0) return true;
    switch (questionDisplay_.Ask(QString("Apply %1 pending changes before closing?").arg(count))) {
        case TAnswer::No:
            return true;
        case TAnswer::Cancel:
            return false;
        case TAnswer::Yes:
            break;
    }
    // The refused changes are reported by the reconcile box and stay in the log.
    cdClient_.ApplyUpdates(-1);
    return cdClient_.ChangeCount() == 0;
}

}  // namespace kestrow
