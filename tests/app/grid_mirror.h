// What a view of a model shows when it reads the model again only where the model tells it to:
// everything on a reset, the cells a change names, the row titles whose change is announced.
// Compared with the data the model holds, it shows whether every change was announced.
#pragma once

#include <QAbstractItemModel>
#include <QBrush>
#include <QStringList>
#include <vector>

namespace kestrow::testing {

// Holds a reference to the model, so it must not outlive it. Reading through the model's own data
// and headerData, it sees exactly what a view would be given.
class TGridMirror {
  public:
    struct TCell {
        QString text;
        QString tip;
        // True when the cell's background role holds anything convertible to QBrush, a QColor for
        // one.
        bool marked = false;  // a background of its own
    };
    struct TRow {
        std::vector<TCell> cells;
        QString indicator;
        QString indicatorTip;
    };

    // `context_` receives every connection, so destroying the mirror drops them and no lambda
    // capturing `this` runs afterwards. Changes of shape reread everything; a data change rereads
    // only its rectangle.
    explicit TGridMirror(const QAbstractItemModel& model) : model_(model) {
        const auto all = [this] { ReadAll(); };
        QObject::connect(&model, &QAbstractItemModel::modelReset, &context_, all);
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &context_, all);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &context_, all);
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &context_, all);
        // The roles argument is ignored: text, tip and background of each named cell are read
        // again.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &context_,
                         [this](const QModelIndex& from, const QModelIndex& to) {
                             for (int r = from.row(); r <= to.row(); ++r) {
                                 for (int c = from.column(); c <= to.column(); ++c) ReadCell(r, c);
                             }
                         });
        QObject::connect(&model, &QAbstractItemModel::headerDataChanged, &context_,
                         [this](Qt::Orientation orientation, int first, int last) {
                             // Column titles are not stored but read live by ColumnOf, so only row
                             // titles are followed.
                             if (orientation != Qt::Vertical) return;
                             for (int r = first; r <= last; ++r) ReadIndicator(r);
                         });
        ReadAll();
    }

    const std::vector<TRow>& Rows() const { return rows_; }
    // The texts shown in the column titled `title`, row by row.
    QStringList Column(const QString& title) const {
        QStringList texts;
        const int column = ColumnOf(title);
        // at() throws if a row holds fewer cells than the column's position.
        for (const TRow& row : rows_) texts << row.cells.at(static_cast<std::size_t>(column)).text;
        return texts;
    }
    QStringList Indicators() const {
        QStringList texts;
        for (const TRow& row : rows_) texts << row.indicator;
        return texts;
    }
    // Whether every row shows its cells with a background of their own.
    QList<bool> Marked() const {
        QList<bool> marked;
        for (const TRow& row : rows_) {
            // A row without cells counts as not marked.
            bool all = !row.cells.empty();
            for (const TCell& cell : row.cells) all = all && cell.marked;
            marked << all;
        }
        return marked;
    }
    int ColumnOf(const QString& title) const {
        for (int c = 0; c < model_.columnCount(); ++c) {
            if (model_.headerData(c, Qt::Horizontal).toString() == title) return c;
        }
        // qFatal aborts the run, so the function never returns without a column.
        qFatal("no column %s", qPrintable(title));
    }
    // What the model holds now, read whole: equal to the mirror when every change was told.
    std::vector<TRow> Fresh() const {
        // Reads straight from the model, ignoring the signals, which is what Current compares
        // against.
        std::vector<TRow> rows(static_cast<std::size_t>(model_.rowCount()));
        for (int r = 0; r < model_.rowCount(); ++r) {
            TRow& row = rows[static_cast<std::size_t>(r)];
            row.cells.resize(static_cast<std::size_t>(model_.columnCount()));
            for (int c = 0; c < model_.columnCount(); ++c) {
                row.cells[static_cast<std::size_t>(c)] = CellOf(r, c);
            }
            row.indicator = model_.headerData(r, Qt::Vertical).toString();
            row.indicatorTip = model_.headerData(r, Qt::Vertical, Qt::ToolTipRole).toString();
        }
        return rows;
    }
    // False means the model changed something it never announced, or announced it without the
    // change showing.
    bool Current() const { return Same(Fresh(), rows_); }

  private:
    static bool Same(const std::vector<TRow>& a, const std::vector<TRow>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t r = 0; r < a.size(); ++r) {
            if (a[r].indicator != b[r].indicator || a[r].indicatorTip != b[r].indicatorTip ||
                a[r].cells.size() != b[r].cells.size()) {
                return false;
            }
            for (std::size_t c = 0; c < a[r].cells.size(); ++c) {
                const TCell& x = a[r].cells[c];
                const TCell& y = b[r].cells[c];
                if (x.text != y.text || x.tip != y.tip || x.marked != y.marked) return false;
            }
        }
        return true;
    }
    TCell CellOf(int r, int c) const {
        const QModelIndex index = model_.index(r, c);
        return {model_.data(index).toString(), model_.data(index, Qt::ToolTipRole).toString(),
                model_.data(index, Qt::BackgroundRole).canConvert<QBrush>()};
    }
    void ReadAll() { rows_ = Fresh(); }
    // A change naming a row or column the mirror has not got is dropped; Current then reports the
    // difference.
    void ReadCell(int r, int c) {
        if (r < 0 || r >= static_cast<int>(rows_.size())) return;
        auto& cells = rows_[static_cast<std::size_t>(r)].cells;
        if (c >= 0 && c < static_cast<int>(cells.size()))
            cells[static_cast<std::size_t>(c)] = CellOf(r, c);
    }
    void ReadIndicator(int r) {
        if (r < 0 || r >= static_cast<int>(rows_.size())) return;
        TRow& row = rows_[static_cast<std::size_t>(r)];
        row.indicator = model_.headerData(r, Qt::Vertical).toString();
        row.indicatorTip = model_.headerData(r, Qt::Vertical, Qt::ToolTipRole).toString();
    }

    const QAbstractItemModel& model_;
    // Only the receiver of the connections; it owns nothing else.
    QObject context_;
    std::vector<TRow> rows_;
};

}  // namespace kestrow::testing
