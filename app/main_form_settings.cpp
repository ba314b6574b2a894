// The window's part in the settings kept between runs: the control values and the auto-post
// switch that restoring may click.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "app/main_form.h"
#include "app/radio_group.h"

namespace kestrow {

namespace {

// Binds a line edit's text to a stored name. `kind` lets the password edit be stored as
// ProtectedText while the others stay plain Text.
TStoredProp Text(const char* name, QLineEdit* edit, TPropKind kind = TPropKind::Text) {
    return {name, kind, [edit] { return QVariant(edit->text()); },
            [edit](const QVariant& value) { edit->setText(value.toString()); }};
}

// Binds a check box's state. Setting it goes through setChecked like any change of the box.
TStoredProp Checked(const char* name, QCheckBox* box) {
    return {name, TPropKind::Boolean, [box] { return QVariant(box->isChecked()); },
            [box](const QVariant& value) { box->setChecked(value.toBool()); }};
}

// Checking clears the other buttons of the group; unchecking leaves none checked.
TStoredProp Checked(const char* name, QRadioButton* button) {
    return {name, TPropKind::Boolean, [button] { return QVariant(button->isChecked()); },
            [button](const QVariant& value) {
                // Qt ignores unchecking an auto-exclusive button that is checked. So for false,
                // exclusivity is switched off first, the button is unchecked, and exclusivity is
                // turned back on. For true the button stays exclusive, so its checking clears the
                // others.
                button->setAutoExclusive(value.toBool());
                button->setChecked(value.toBool());
                button->setAutoExclusive(true);
            }};
}

// A size as it is stored, without the splitters' limits; `fixed` sets it for the layout to keep.
TStoredProp Size(const char* name, QWidget* widget, Qt::Orientation along, bool fixed) {
    // Example: paRight with a stored width of 300 is resized to 300 by its current height. pcConn
    // with a stored 300 gets a fixed width of 300 that the layout keeps.
    const bool width = along == Qt::Horizontal;
    return {name, TPropKind::Integer,
            [widget, width] { return QVariant(width ? widget->width() : widget->height()); },
            [widget, width, fixed](const QVariant& value) {
                // A negative stored size restores as 0.
                const int size = std::max(0, value.toInt());
                if (fixed && width) widget->setFixedWidth(size);
                if (fixed && !width) widget->setFixedHeight(size);
                if (!fixed) widget->resize(width ? size : widget->width(), width ? widget->height() : size);
            }};
}

}  // namespace

// Every getter and setter captures `this` or the widget pointers, so the list is valid only while
// the form and its controls exist.
std::vector<TStoredProp> TMainForm::StoredProps() {
    TStoredProp origin{"rbOrigin_ItemIndex", TPropKind::Integer,
                       [this] { return QVariant(rbOrigin->ItemIndex()); },
                       [this](const QVariant& value) {
                           // Clamped to -1..1, so a stored 5 restores as 1 and -3 as -1.
                           rbOrigin->SetItemIndex(std::clamp(value.toInt(), -1, 1));
                       }};
    // Only the edit text is set; the list items stay, so a server name that is not in the list
    // restores as well.
    TStoredProp ole{"edOLE_Text", TPropKind::Text, [this] { return QVariant(edOLE->currentText()); },
                    [this](const QVariant& value) { edOLE->setEditText(value.toString()); }};
    TStoredProp autoPost{"chAutoPost_Checked", TPropKind::Boolean,
                         [this] { return QVariant(chAutoPost->isChecked()); },
                         [this](const QVariant& value) {
                             // setChecked alone does not run chAutoPostClick here. So the click is
                             // called by hand, but only when the value changes; an equal value
                             // leaves cdClient and autoPostClickHook_ untouched.
                             if (chAutoPost->isChecked() == value.toBool()) return;
                             chAutoPost->setChecked(value.toBool());
                             chAutoPostClick();
                         }};
    std::vector<TStoredProp> props{origin,
            ole,
            Checked("chTrans_Checked", chTrans),
            Size("paLeft_Width", paLeft, Qt::Horizontal, true),
            Size("paRight_Width", paRight, Qt::Horizontal, false),
            Size("paExtended_Width", paExtended, Qt::Horizontal, false),
            Text("edFile_Text", edFile),
            Text("edComputer_Text", edComputer),
            Text("edUser_Text", edUser),
            Text("edPassword_Text", edPassword, TPropKind::ProtectedText),
            Text("edPort_Text", edPort),
            Size("pcConn_Width", pcConn, Qt::Horizontal, true),
            Size("paExtended_Height", paExtended, Qt::Vertical, true),
            Checked("rbDCOM_Checked", rbDCOM),
            Checked("rbOLE_Checked", rbOLE),
            Checked("rbSockets_Checked", rbSockets),
            Checked("chForceAppServ_Checked", chForceAppServ),
            autoPost};
    // Added later: a file written before them reads as the defaults.
    for (TStoredProp& prop : ScriptProps()) props.push_back(std::move(prop));
    return props;
}

}  // namespace kestrow
