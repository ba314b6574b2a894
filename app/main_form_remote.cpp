// The "Midas" page: connecting to an application server, its login and its providers, and the
// registered servers offered in edOLE.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "app/main_form.h"
#include "app/text_list_box.h"

namespace kestrow {

namespace {

// Holds back a control's repainting while it lives, so that a list filled item by item is
// drawn once.
class TRedrawSuspended {
  public:
    explicit TRedrawSuspended(QWidget& widget) : widget_(widget), was_(widget.updatesEnabled()) {
        widget_.setUpdatesEnabled(false);
    }
    ~TRedrawSuspended() { widget_.setUpdatesEnabled(was_); }
    TRedrawSuspended(const TRedrawSuspended&) = delete;
    TRedrawSuspended& operator=(const TRedrawSuspended&) = delete;

  private:
    QWidget& widget_;
    bool was_;
};

// The port as typed: a whole number, blanks around it allowed; anything else is refused with
// the text as typed.
int PortNumber(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok, 10);
    if (!ok) throw Exception("'" + text.toStdString() + "' is not a valid integer value");
    return port;
}

}  // namespace

void TMainForm::cmConnectClick() {
    if (!SettlePendingChanges()) return;
    rsRemote_.SetConnected(false);
    cdClient_.Close();
    lbProvList->clear();
    msRemote_.SetComputerName(edComputer->text().toStdString());
    rsRemote_.SetUserName(edUser->text().toStdString());
    rsRemote_.SetPassword(edPassword->text().toStdString());
    msRemote_.SetServerName(edOLE->currentText().toStdString());
    // Converted whatever the transport: a bad port text stops the connect also for DCOM.
    msRemote_.SetServerPort(PortNumber(edPort->text()));
    // With none of the buttons checked (as restored settings may leave them) the type stays.
    if (rbDCOM->isChecked()) {
        msRemote_.SetConnectType(TConnectType::ctDCOM);
    } else if (rbSockets->isChecked()) {
        msRemote_.SetConnectType(TConnectType::ctSockets);
    } else if (rbOLE->isChecked()) {
        msRemote_.SetConnectType(TConnectType::ctOLEnterprise);
    }
    rsRemote_.SetForceAppServer(chForceAppServ->isChecked());
    rsRemote_.SetConnected(true);
    // A refused login is shown at once; the connection stays, not logged in, and the providers
    // are still listed.
    if (!rsRemote_.UserName().empty()) {
        try {
            rsRemote_.SetLogged(true);
        } catch (const std::exception& error) {
            errorDisplay_.Show(error);
        }
    }
    const TRedrawSuspended suspended(*lbProvList);
    rsRemote_.ListProviderNames([this](const std::string& name) { AddProviderName(name); });
}

void TMainForm::AddProviderName(const std::string& name) {
    lbProvList->addItem(QString::fromStdString(name));
}

// The window closes: the connection ends, without logging out.
void TMainForm::FormClose() {
    rsRemote_.SetConnected(false);
}

void TMainForm::ListRegisteredServers(QComboBox& target) {
    std::vector<std::string> names;
    // A registration that fails the listing keeps the names found before it.
    auto append = [&] {
        const TRedrawSuspended suspended(target);
        // The first item of an editable list would replace the typed text.
        const QString typed = target.currentText();
        target.clear();
        for (const std::string& name : names) target.addItem(QString::fromStdString(name));
        target.setEditText(typed);
    };
    try {
        registry_.ListRegisteredServers(names);
    } catch (...) {
        append();
        throw;
    }
    append();
}

}  // namespace kestrow
