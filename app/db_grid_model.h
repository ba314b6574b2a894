// The rows of the grid: a small window of records around the dataset's current record. Only as
// many records as the grid shows are held; they are read by stepping the cursor from the current
// record and going back to it (a step when it is next to it, one seek otherwise), never by
// walking the whole dataset or counting its records. A move reads only the rows the window lacks.
// A cell holding no value shows "(null)" greyed and edits from an empty text; a cell of binary
// data shows its size, never its bytes, and is not edited in the grid.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/cell_date_text.h"
#include "app/data_source.h"

namespace kestrow {

class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // How the next move of the cursor goes, for moves the grid makes itself: a record not yet in
    // the window then joins it at that end without any reading around it; after a jump the
    // window is read around the new record without looking for the rows held next to it.
    enum class TMove { kUnknown, kForward, kBackward, kJump };

    explicit TDBGridModel(TDataSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The text a cell holding no value shows; its editor starts empty.
    static QString NullText() { return QStringLiteral("(null)"); }
    // What a cell of binary data shows instead of its bytes: "(BLOB, 2,048 bytes)".
    static QString BlobText(std::size_t size);
    // The background of a row whose change waiting to be sent was refused; its cells and its
    // indicator tell why in their tooltips.
    static QColor RefusedBackground();
    // The indicator of such a row when it is not the current one.
    static QString RefusedIndicator() { return QStringLiteral("!"); }

    // Puts the dataset into edit (when browsing) and stores the typed text in the field.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The most records the window holds; at least one.
    void SetCapacity(int rows);
    int Capacity() const { return capacity_; }
    // Row of the current record; -1 when there is none.
    int ActiveRow() const { return activeRow_; }
    // Whether the first (last) row is known to be the dataset's first (last) record.
    bool StartShown() const { return startShown_; }
    bool EndShown() const { return endShown_; }
    void ExpectMove(TMove move) { expected_ = move; }
    // The bookmark of the row's record; empty for a record being inserted or no such row.
    std::string MarkOf(int row) const {
        return row >= 0 && row < rowCount() ? rows_[static_cast<std::size_t>(row)].mark : "";
    }
    // The row of the marked record; -1 when it is not shown.
    int RowOf(const std::string& mark) const { return FindRow(mark); }

    // While suspended, the dataset's notifications cost nothing; ShowCurrentRecord then brings
    // the grid to the current record without moving the cursor. Resuming reads the window anew.
    void SetUpdatesSuspended(bool suspended);
    bool UpdatesSuspended() const { return suspended_; }
    void ShowCurrentRecord();

    // Records read for the window so far, for watching what showing the grid costs.
    std::int64_t RecordsRead() const { return recordsRead_; }
    // Whether the window is being read: the cursor's moves meanwhile are the model's own.
    bool Reading() const { return reading_; }
    // Where errors of reading go; the grid passes its own hooks.
    void SetHooks(const TDataControlHooks* hooks) {
        hooks_ = hooks != nullptr ? hooks : &ownHooks_;
    }

  signals:
    // The current record moved to another row (or the rows were read anew).
    void activeRowChanged();
    // The columns are those of another field list.
    void columnsChanged();

  private:
    struct Row {
        std::string mark;  // the record's bookmark; empty for a record being inserted
        std::vector<QString> texts;
        // Where the editor's text differs from the text shown (a date with its year in full, a
        // string shown in part): by column, null elsewhere.
        std::vector<QString> editTexts;
        // Columns whose bytes are not UTF-8 text, which the editor could not give back.
        std::vector<int> notText;
        // Columns holding no value.
        std::vector<int> nulls;
        // Why the record's change waiting to be sent was refused; empty when it was not.
        QString refused;
    };

    // Records following each other, read for the window.
    struct TWindow {
        std::vector<Row> rows;
        int active = -1;     // the row of the current record
        bool start = false;  // whether the first row is the dataset's first record
        bool end = false;    // whether the last row is the dataset's last record
    };
    // The first row shown so far, unless it was the current record (which may be gone now);
    // empty to read the window from the current record.
    struct TAnchor {
        std::string mark;
        bool atStart = false;  // whether it is the dataset's first record
    };
    class TWalk;

    TDataSet* ActiveDataSet() const;
    Row ReadCurrent();
    // The editing form of dates for the dataset's settings, made again when they change.
    const TCellDateText& CellDates(const TDataSet& dataSet);
    int FindRow(const std::string& mark) const;
    void OnStateChanged();
    void OnDataChanged();
    void OnScrolled();
    TAnchor AnchorNow() const;
    // The rows held may read differently now: reads the window anew, from the anchor when the
    // current record is still near it, so that the rows stay where they were.
    void Refill(const TAnchor& anchor);
    // The current record is not among the rows held: it joins them when it is next to them,
    // else the window is read around it. `far` when it is known not to be next to them.
    void Follow(bool far);
    // The window holds fewer rows than it may: reads those missing next to the rows held.
    void Grow();
    // Reads the window around the current record, starting from what `seed` puts in it, and
    // brings the cursor back to the current record.
    void Read(const std::function<void(TWalk&, TWindow&)>& seed);
    void SeedFromAnchor(TWalk& walk, const TAnchor& anchor, TWindow& window);
    void SeedFollowing(TWalk& walk, bool far, TWindow& window);
    // Reads records after the last row, then (near the end) before the first, up to capacity.
    void Fill(TWalk& walk, TWindow& window);
    void SetRows(std::vector<Row> rows, int active);
    void RefreshActiveRow();
    void SetActiveRow(int row);

    QPointer<TDataSource> source_;
    TDataControlHooks ownHooks_;
    const TDataControlHooks* hooks_ = &ownHooks_;
    std::optional<TCellDateText> cellDates_;
    std::vector<QString> titles_;
    std::vector<Row> rows_;
    int activeRow_ = -1;
    // Where the window stood when updates were suspended.
    TAnchor anchorBeforeSuspended_;
    int capacity_ = 1;
    bool startShown_ = false;
    bool endShown_ = false;
    bool reading_ = false;
    bool suspended_ = false;
    bool stale_ = false;
    TMove expected_ = TMove::kUnknown;
    std::int64_t recordsRead_ = 0;
};

}  // namespace kestrow
