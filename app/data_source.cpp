/*
 * Connects one dataset at a time to the Qt side. Observer callbacks from any dataset other than
 * the attached one are ignored. SetState mirrors the dataset's state and derives the dataChanged
 * signals from its transitions. Scroll notifications can be held and collapsed into one. The hooks
 * run confirmations and dataset operations, falling back to message boxes.
 */
#include "data_source.h"

#include <QApplication>
#include <QMessageBox>

namespace kestrow {

TDataSource::TDataSource(QObject* parent) : QObject(parent) {}

TDataSource::~TDataSource() {
    // Unregisters so that the dataset never calls back into a destroyed source.
    if (dataSet_ != nullptr) dataSet_->RemoveObserver(this);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ != nullptr) {
        dataSet_->RemoveObserver(this);
        dataSet_ = nullptr;
        // Detaching passes through inactive, so the controls see a close before the new dataset's
        // state.
        SetState(TDataSetState::dsInactive);
    }
    if (dataSet != nullptr) {
        dataSet_ = dataSet;
        dataSet_->AddObserver(this);
        SetState(dataSet_->State());
    }
    emit dataChanged();
}

void TDataSource::SetState(TDataSetState state) {
    if (state_ == state) return;
    const bool wasEditing = Editing();
    const bool wasActive = state_ != TDataSetState::dsInactive;
    state_ = state;
    emit stateChanged();
    // Opened, closed, posted or cancelled: the records may read differently now.
    const bool active = state_ != TDataSetState::dsInactive;
    // Going between edit and insert keeps Editing() true and emits no dataChanged.
    if (wasActive != active || (wasEditing && !Editing())) emit dataChanged();
}

void TDataSource::DataSetStateChanged(TDataSet& dataSet) {
    if (&dataSet == dataSet_) SetState(dataSet.State());
}

void TDataSource::DataSetScrolled(TDataSet& dataSet) {
    if (&dataSet != dataSet_) return;
    // Any number of moves while held leave one flag set.
    if (scrollingHeld_) {
        scrolledWhileHeld_ = true;
        return;
    }
    emit scrolled();
}

void TDataSource::DataSetRecordsChanged(TDataSet& dataSet) {
    if (&dataSet == dataSet_) emit dataChanged();
}

void TDataSource::SetScrollingHeld(bool held) {
    // Letting go emits scrolled at most once, and only when a move was noted.
    scrollingHeld_ = held;
    if (!held) FlushScrolled();
}

void TDataSource::FlushScrolled() {
    if (!scrolledWhileHeld_) return;
    scrolledWhileHeld_ = false;
    emit scrolled();
}

bool TDataControlHooks::Confirm(const QString& text) const {
    if (confirm) return confirm(text);
    return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                                 text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

bool TDataControlHooks::Run(const std::function<void()>& operation) const {
    try {
        operation();
        return true;
    } catch (const std::exception& failure) {
        if (error) {
            error(failure);
        } else {
            QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                                  QString::fromStdString(failure.what()));
        }
        return false;
    }
}

}  // namespace kestrow
