// The navigator bar `nvNavigator`: ten buttons that move through and change the current dataset,
// enabled from its state and position. On a dataset that cannot be changed, the hints of the
// buttons that would change it say why.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/data_source.h"

namespace kestrow {

// Why the records of an open dataset cannot be changed, said to the user who tries; empty when
// they can.
QString ReadOnlyNotice(const TDataSet& dataSet);

class TDBNavigator : public QWidget {
    Q_OBJECT

  public:
    // In the order of the bar.
    enum TButton {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh,
    };
    static constexpr int kButtonCount = nbRefresh + 1;

    explicit TDBNavigator(TDataSource& source, QWidget* parent = nullptr);

    // The button (object names "nbFirst" ... "nbRefresh").
    QToolButton* Button(TButton button) const { return buttons_[button]; }
    // Runs a button's action as a click does.
    void Click(TButton button);

    // Asked before a record is deleted: "Delete record?"; true deletes.
    void SetConfirm(TDataControlHooks::TConfirm confirm) { hooks_.confirm = std::move(confirm); }
    // Errors of the dataset's operations; by default a message box.
    void SetErrorHook(TDataControlHooks::TErrorHook hook) { hooks_.error = std::move(hook); }

  private:
    void UpdateButtons();
    void UpdateHints(const QString& readOnly);

    QPointer<TDataSource> source_;
    TDataControlHooks hooks_;
    std::array<QToolButton*, kButtonCount> buttons_{};
    QString readOnly_;  // the reason the hints give now
};

}  // namespace kestrow
