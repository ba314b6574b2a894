#include "table_shares.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "generate/errors.h"
#include "sources/engine/row_navigator.h"

namespace kestrow {

namespace {

// The rows of a cursor, once, forward.
class TForwardNavigator : public TRowNavigator {
  public:
    explicit TForwardNavigator(std::unique_ptr<TResultCursor> cursor)
        : cursor_(std::move(cursor)) {}

    const std::vector<TColumnInfo>& Columns() const override { return cursor_->Columns(); }
    bool First() override {
        if (started_) Refuse();
        started_ = true;
        return cursor_->Next();
    }
    bool Next() override { return cursor_->Next(); }
    bool Last() override { Refuse(); }
    bool Prior() override { Refuse(); }
    bool Read(int column, TFieldData& data) override { return cursor_->Read(column, data); }
    std::string Mark() override { Refuse(); }
    bool GotoMark(std::string_view) override { Refuse(); }
    std::optional<TRecordPlace> Place() override { return std::nullopt; }
    bool MoveToPlace(double) override { Refuse(); }

  private:
    [[noreturn]] static void Refuse() {
        throw EDatabaseError("A share of a table is read forward, once");
    }

    std::unique_ptr<TResultCursor> cursor_;
    bool started_ = false;
};

// One range of the key order.
class TKeyRange : public TCursorDataSet {
  public:
    TKeyRange(TDatabase& database, std::string sql)
        : TCursorDataSet("tbShare", database), sql_(std::move(sql)) {}

  protected:
    std::string SelectSql() override { return sql_; }
    std::unique_ptr<TRowNavigator> MakeNavigator(std::unique_ptr<TResultCursor> cursor) override {
        return std::make_unique<TForwardNavigator>(std::move(cursor));
    }

  private:
    std::string sql_;
};

// The statement of each range: rows after the point before it, up to and with its own point.
std::vector<std::string> RangeStatements(TConnection& connection, const std::string& table,
                                         const TTableKey& key,
                                         const std::vector<std::string>& points) {
    const auto asWritten = [&](const std::string& field) {
        return key.rowId ? field : connection.QuoteIdentifier(field);
    };
    std::string order;
    for (const std::string& field : key.fields) {
        order += order.empty() ? "" : ", ";
        order += asWritten(field);
    }
    // Ranges on the first key field alone still follow the whole key's order: rows equal on it
    // stay in one range. Key fields are never NULL.
    const std::string lead = asWritten(key.fields.front());
    const std::string from = "SELECT * FROM " + connection.QuoteTableName(table);
    std::vector<std::string> statements;
    for (std::size_t i = 0; i <= points.size(); ++i) {
        std::string where;
        if (i > 0) where = lead + " > " + points[i - 1];
        if (i < points.size()) {
            where += where.empty() ? "" : " AND ";
            where += lead + " <= " + points[i];
        }
        statements.push_back(from + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " +
                             order);
    }
    return statements;
}

// Points of the finer even cut the engine offers are taken where the ranges' weights put them:
// the first range `firstWeight` times each other one. Fine enough that the first range lands
// within a few hundredths of the table of where its weight puts it.
constexpr int kFinerCut = 16;

std::vector<std::string> WeightedPoints(const std::vector<std::string>& finer, int parts,
                                        double firstWeight) {
    const std::size_t count = finer.size();
    if (count + 1 <= static_cast<std::size_t>(parts)) return finer;
    const double total = firstWeight + (parts - 1);
    std::vector<std::string> points;
    std::size_t next = 0;  // the least index a point may take
    for (int i = 1; i < parts; ++i) {
        // Range i ends where the share (firstWeight + i - 1) / total of the finer ranges ends.
        const double end = (firstWeight + i - 1) / total * static_cast<double>(count + 1);
        auto at = static_cast<std::size_t>(std::max(0.0, std::round(end) - 1));
        const std::size_t last = count - static_cast<std::size_t>(parts - i);  // room for the rest
        at = std::min(std::max(at, next), last);
        points.push_back(finer[at]);
        next = at + 1;
    }
    return points;
}

}  // namespace

struct TTableShares::TReader {
    explicit TReader(TSession& session) : database(session) {}
    TDatabase database;
    std::unique_ptr<TKeyRange> range;
};

TTableShares::TTableShares(TSession& session, const std::function<void(TDatabase&)>& prepare,
                           const std::string& table, int parts, double firstWeight) {
    TDatabase gate(session);
    prepare(gate);
    gate.Open();
    TConnection& connection = gate.Connection();
    const TTableKey key = connection.NaturalKey(table);
    if (!key.Keyed()) {
        throw EInvalidOp("The table " + table + " has no key to divide its rows by");
    }
    const std::string state = connection.HoldState(table);
    const std::vector<std::string> points =
        firstWeight == 1.0 || parts < 2
            ? connection.KeySplitPoints(table, key, parts)
            : WeightedPoints(connection.KeySplitPoints(table, key, parts * kFinerCut), parts,
                             firstWeight);
    const std::vector<std::string> statements = RangeStatements(connection, table, key, points);
    for (const std::string& sql : statements) {
        auto reader = std::make_unique<TReader>(session);
        prepare(reader->database);
        reader->database.Open();
        reader->database.Connection().JoinState(state);
        reader->range = std::make_unique<TKeyRange>(reader->database, sql);
        readers_.push_back(std::move(reader));
    }
    connection.ReleaseState();
    gate.Close();
    // Opened once every reader holds the state, so that the gate keeps writers waiting no longer
    // than it must.
    for (const auto& reader : readers_) {
        reader->range->Open();
        shares_.push_back(reader->range.get());
    }
}

TTableShares::~TTableShares() = default;

}  // namespace kestrow
