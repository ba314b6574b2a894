// The data source `ds`: the one place the grid, the navigator and the field list reach the current
// dataset through. It mirrors the dataset's state and turns the dataset's notifications into Qt
// signals. The data-aware controls share its hooks for confirmations and errors.
#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>

#include "generate/dataset.h"

namespace kestrow {

class TDataSource : public QObject, private TDataSetObserver {
    Q_OBJECT

  public:
    explicit TDataSource(QObject* parent = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return dataSet_; }
    // Detaches the attached dataset (the state becomes inactive), then attaches `dataSet` (the
    // state becomes the dataset's own). Runs both steps also when `dataSet` is already attached.
    // The dataset must stay alive while it is attached: detach it before destroying it.
    void SetDataSet(TDataSet* dataSet);
    TDataSetState State() const { return state_; }
    // Whether a record is being changed or added.
    bool Editing() const {
        return state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert;
    }

    // For changes of the records that the dataset does not report (a record deleted, data read
    // again): the controls show the records anew.
    void NotifyDataChanged() { emit dataChanged(); }

    // While held, moves of the cursor are only noted; `FlushScrolled` (and letting go) then
    // tell the controls once. A long walk over the records costs the controls nothing per record.
    void SetScrollingHeld(bool held);
    void FlushScrolled();

  signals:
    // State took a value different from the one before.
    void stateChanged();
    // Record contents or the field layout changed: opened, closed, posted, cancelled, deleted,
    // changes undone or settled, another order.
    void dataChanged();
    // The dataset's current record changed.
    void scrolled();

  private:
    void DataSetStateChanged(TDataSet& dataSet) override;
    void DataSetScrolled(TDataSet& dataSet) override;
    void DataSetRecordsChanged(TDataSet& dataSet) override;
    void SetState(TDataSetState state);

    TDataSet* dataSet_ = nullptr;
    TDataSetState state_ = TDataSetState::dsInactive;
    bool scrollingHeld_ = false;
    bool scrolledWhileHeld_ = false;
};

// The confirmations and error display of the data-aware controls, replaceable for tests and for
// the window's own error display.
struct TDataControlHooks {
    // Asks the question; true to go on. The default is a box with OK and Cancel.
    using TConfirm = std::function<bool(const QString& text)>;
    using TErrorHook = std::function<void(const std::exception& error)>;

    TConfirm confirm;
    TErrorHook error;

    bool Confirm(const QString& text) const;
    // Runs a dataset operation; an error it raises goes to the error hook (by default a message
    // box) and false is returned, so that nothing escapes into the event loop.
    bool Run(const std::function<void()>& operation) const;
};

}  // namespace kestrow
