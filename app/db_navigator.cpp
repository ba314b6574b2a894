/*
 * Builds a bar of tool buttons, one per TButton in enum order, that drive the data source's
 * dataset. UpdateButtons recomputes each button's enabled state after every click and whenever the
 * source reports a state, data or scroll change. It then hands the read-only reason to UpdateHints
 * for the buttons that change records. Click repeats the enabled check, asks before deleting and
 * runs the dataset operation inside hooks_.
 */
#include "db_navigator.h"

#include <QHBoxLayout>

#include "sources/engine/table.h"

namespace kestrow {

namespace {

struct TButtonLook {
    const char* name;
    const char* glyph;
    const char* hint;
};

// The array is indexed by TButton value, so its entries must keep the enum's order.
constexpr std::array<TButtonLook, TDBNavigator::kButtonCount> kLooks = {{
    {"nbFirst", "|\u25C0", "First record"},
    {"nbPrior", "\u25C0", "Prior record"},
    {"nbNext", "\u25B6", "Next record"},
    {"nbLast", "\u25B6|", "Last record"},
    {"nbInsert", "+", "Insert record"},
    {"nbDelete", "\u2212", "Delete record"},
    {"nbEdit", "\u25B2", "Edit record"},
    {"nbPost", "\u2713", "Post edit"},
    {"nbCancel", "\u2715", "Cancel edit"},
    {"nbRefresh", "\u21BB", "Refresh data"},
}};

// The buttons that change records.
bool Changes(int button) {
    // This relies on nbInsert through nbCancel being contiguous in the enum: Insert, Delete, Edit,
    // Post and Cancel, but not Refresh.
    return button >= TDBNavigator::nbInsert && button <= TDBNavigator::nbCancel;
}

}  // namespace

QString ReadOnlyNotice(const TDataSet& dataSet) {
    // A closed dataset, or one that can be changed, has no notice.
    if (!dataSet.Active() || dataSet.CanModify()) return {};
    // Only a TTable can give its own reason; any other dataset, or a table with an empty reason,
    // gets the generic text.
    if (const auto* table = dynamic_cast<const TTable*>(&dataSet);
        table != nullptr && !table->ReadOnlyReason().empty()) {
        return QString::fromStdString(table->ReadOnlyReason());
    }
    return QObject::tr("These records are read-only");
}

TDBNavigator::TDBNavigator(TDataSource& source, QWidget* parent)
    : QWidget(parent), source_(&source) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        const TButtonLook& look = kLooks[static_cast<std::size_t>(i)];
        button->setObjectName(QString::fromLatin1(look.name));
        button->setText(QString::fromUtf8(look.glyph));
        button->setToolTip(tr(look.hint));
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, i] { Click(static_cast<TButton>(i)); });
        layout->addWidget(button);
        buttons_[static_cast<std::size_t>(i)] = button;
    }
    connect(&source, &TDataSource::stateChanged, this, &TDBNavigator::UpdateButtons);
    connect(&source, &TDataSource::dataChanged, this, &TDBNavigator::UpdateButtons);
    connect(&source, &TDataSource::scrolled, this, &TDBNavigator::UpdateButtons);
    UpdateButtons();
}

void TDBNavigator::UpdateButtons() {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    const bool active = dataSet != nullptr && dataSet->Active();
    const bool editing = active && source_->Editing();
    const bool canModify = active && dataSet->CanModify();
    const bool up = active && !dataSet->AtStart();
    const bool down = active && !dataSet->AtEnd();
    // These follow TButton's order. First and Prior need a record before the current one, Next and
    // Last one after it. Delete also needs a non-empty dataset. Post and Cancel are enabled only
    // while editing, and Edit and Refresh only while not.
    const std::array<bool, kButtonCount> enabled = {
        up,
        up,
        down,
        down,
        canModify,
        canModify && !dataSet->IsEmpty(),
        canModify && !editing,
        canModify && editing,
        canModify && editing,
        active && !editing,
    };
    for (std::size_t i = 0; i < enabled.size(); ++i) buttons_[i]->setEnabled(enabled[i]);
    UpdateHints(active ? ReadOnlyNotice(*dataSet) : QString());
}

void TDBNavigator::UpdateHints(const QString& readOnly) {
    // readOnly_ starts empty and the constructor already set the plain hints, so a writable
    // dataset never rewrites them; tooltips change only when the reason does.
    if (readOnly == readOnly_) return;
    readOnly_ = readOnly;
    for (int i = 0; i < kButtonCount; ++i) {
        if (!Changes(i)) continue;
        QString hint = tr(kLooks[static_cast<std::size_t>(i)].hint);
        if (!readOnly.isEmpty()) hint += QStringLiteral("\n") + readOnly;
        buttons_[static_cast<std::size_t>(i)]->setToolTip(hint);
    }
}

void TDBNavigator::Click(TButton button) {
    TDataSet* dataSet = source_ ? source_->DataSet() : nullptr;
    // The enabled check makes a programmatic Click follow the bar's rules, so Click(nbPost) does
    // nothing unless the source is editing.
    if (dataSet == nullptr || !buttons_[button]->isEnabled()) return;
    // Declining the confirmation leaves the dataset untouched and also skips the button refresh at
    // the end.
    if (button == nbDelete && !hooks_.Confirm(tr("Delete record?"))) return;
    hooks_.Run([&] {
        switch (button) {
            case nbFirst:
                dataSet->MoveFirst();
                break;
            case nbPrior:
                dataSet->MovePrior();
                break;
            case nbNext:
                dataSet->MoveNext();
                break;
            case nbLast:
                dataSet->MoveLast();
                break;
            case nbInsert:
                dataSet->Insert();
                break;
            case nbDelete:
                dataSet->Delete();
                break;
            case nbEdit:
                dataSet->Edit();
                break;
            case nbPost:
                dataSet->Post();
                break;
            case nbCancel:
                dataSet->Cancel();
                break;
            case nbRefresh:
                dataSet->CheckBrowseMode();
                break;
        }
    });
    // A deleted record or data read again: the controls show the records anew.
    if ((button == nbDelete || button == nbRefresh) && source_) source_->NotifyDataChanged();
    // This is recomputed after every action, as AtStart, AtEnd, IsEmpty and the edit state may all
    // have changed.
    UpdateButtons();
}

}  // namespace kestrow
