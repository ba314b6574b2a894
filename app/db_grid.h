// The record grid `dgGrid`: one column per field of the current dataset, titled with the field
// name, a record indicator in the row headers, editing in place. The current row is the dataset's
// current record; moving in the grid moves the cursor.
//
// Each column is as wide as its field's display width in characters of the grid's font, at least
// as wide as its title and at most kMostCharacters wide, and grows to the widest text of the rows
// shown within that bound; the user may resize it, and a width he gave stays. Only rows shown
// whole are held. Typing into a dataset that cannot be changed says why, once for each field list
// shown.
#pragma once

#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <vector>

#include "app/data_source.h"
#include "app/db_grid_model.h"

namespace kestrow {

class TDBGrid : public QTableView {
    Q_OBJECT

  public:
    explicit TDBGrid(TDataSource& source, QWidget* parent = nullptr);
    // Stops following the application's focus before the widget is taken apart: destroying a
    // focused widget moves the focus, which would otherwise reach a grid half destroyed.
    ~TDBGrid() override;

    TDBGridModel& Model() const { return *model_; }
    // Asked before a record is deleted (Ctrl+Del): "Delete record?"; true deletes.
    void SetConfirm(TDataControlHooks::TConfirm confirm) { hooks_.confirm = std::move(confirm); }
    // Errors of the dataset's operations started from the grid; by default a message box.
    void SetErrorHook(TDataControlHooks::TErrorHook hook) { hooks_.error = std::move(hook); }

    // During a run over all records: the grid does no work per record while suspended, and
    // ShowCurrentRecord brings it to the current record without moving the cursor. Resuming
    // reads the rows around the current record again.
    void SetUpdatesSuspended(bool suspended) { model_->SetUpdatesSuspended(suspended); }
    void ShowCurrentRecord() { model_->ShowCurrentRecord(); }

    // The vertical bar `recordBar` tells where the cursor stands, without counting records: at
    // the place the dataset gives (0 to kBarRange), or, from a dataset that cannot tell, at the
    // first record, between, or at the end. Its arrows, pages and ends move the cursor; its thumb
    // follows the mouse while dragged, and where it is let go the cursor goes in one move.
    static constexpr int kBarRange = 1000;
    QScrollBar& RecordBar() const { return *recordBar_; }

    // The widest a column opens, in characters, so that a memo cannot fill the screen.
    static constexpr int kMostCharacters = 40;
    // The width a column of the field opens with, in pixels of the grid's font.
    int ColumnWidthFor(const TField& field, int column) const;

  signals:
    // Typing was refused, with the reason; also shown as a tip at the current cell.
    void notice(const QString& text);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // The wheel over the bar moves records as over the rows.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void changeEvent(QEvent* event) override;

  private:
    TDataSet* ActiveDataSet() const;
    // Makes the current row the one of the dataset's current record.
    void FollowCursor();
    // Steps the cursor `count` records on (back when negative).
    void MoveBy(int count);
    // Makes the record of the row current, the one the user picked also when posting first
    // moves the rows.
    void MoveToRow(int row);
    void MoveToEnd(bool last);
    void DeleteRecord();
    void CloseEditor();
    // Leaving the grid cancels a new record that was left unchanged.
    void FocusChanged(QWidget* old, QWidget* now);
    int VisibleRows() const;
    void UpdateRecordBar();
    // Where the bar stands for the current record; notes whether the dataset tells places.
    int RecordBarValue();
    void RecordBarAction(int action);
    // The thumb let go at `position`.
    void MoveToBarPosition(int position);
    // Gives every column the width it opens with.
    void SizeColumns();
    // Widens the columns the user has not sized to the widest text of the rows shown, at most
    // kMostCharacters wide: a number cut short would read as another one.
    void FitColumnsToRows();
    // A character of the grid's font, as wide as a digit at least.
    int CharacterWidth() const;
    // What a cell takes beside its text.
    int CellMargins() const;
    // A key that would start editing in a cell that cannot be edited: says why, once.
    void NoteRefusedTyping(const QKeyEvent& event);

    QPointer<TDataSource> source_;
    TDataControlHooks hooks_;
    TDBGridModel* model_;
    QScrollBar* recordBar_;
    bool following_ = false;
    // The column of the current cell the user last had; kept while the rows are read anew.
    int column_ = 0;
    // The dataset last seen not to tell where a record between the ends stands.
    const TDataSet* placeless_ = nullptr;
    // By column, whether the user has given it a width of his own; those stay as they are.
    std::vector<bool> userSized_;
    // The grid sizes columns itself.
    bool sizing_ = false;
    // Whether the refusal of typing was told for the field list shown.
    bool refusalTold_ = false;
};

}  // namespace kestrow
