#include "appserver/records.h"

#include <cmath>
#include <memory>

#include "appserver/server_object.h"
#include "appserver/text_util.h"
#include "sources/engine/database.h"
#include "sources/engine/query.h"
#include "sources/engine/session.h"
#include "sources/engine/table.h"

namespace kestrow::appserver {
namespace {

constexpr std::int64_t kMsecsPerDay = 86400000;

// The provider's data, open: the session, its connection and the dataset on it.
struct TOpenProvider {
    TSession session;
    TDatabase database;
    std::unique_ptr<TCursorDataSet> dataSet;
    std::vector<std::string> keyFields;

    TOpenProvider(const std::vector<TAlias>& aliases, const TProviderConfig& provider)
        : session(aliases), database(session, provider.name) {
        database.SetAliasName(provider.alias);
        // A server has nobody to ask: the alias's own settings must do.
        database.SetLoginPrompt(false);
        keyFields = provider.keyFields;
        if (!provider.table.empty()) {
            auto table = std::make_unique<TTable>(provider.name, database);
            table->SetTableName(provider.table);
            table->Open();
            if (keyFields.empty()) {
                const TTableKey key = database.Connection().TableKey(provider.table);
                if (!key.rowId) keyFields = key.fields;
            }
            dataSet = std::move(table);
        } else {
            auto query = std::make_unique<TQuery>(provider.name, database);
            query->SetSQLText(provider.sql);
            query->Open();
            dataSet = std::move(query);
        }
    }
};

bool IsKeyField(const std::vector<std::string>& keyFields, const std::string& name) {
    for (const std::string& key : keyFields) {
        if (EqualIgnoringCase(key, name)) return true;
    }
    return false;
}

v1::RecordsHeader Header(const TOpenProvider& open, const TProviderConfig& provider) {
    v1::RecordsHeader header;
    const TDataSet& dataSet = *open.dataSet;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        v1::FieldDef* def = header.add_fields();
        def->set_name(field.FieldName());
        def->set_field_type(static_cast<std::uint32_t>(field.DataType()));
        def->set_size(field.Size());
        def->set_required(field.Required());
        def->set_read_only(field.ReadOnly());
        def->set_key(IsKeyField(open.keyFields, field.FieldName()));
    }
    header.set_read_only(provider.readOnly || !dataSet.CanModify());
    return header;
}

// Builds the columns of one batch row by row.
class TBatchBuilder {
  public:
    explicit TBatchBuilder(const TDataSet& dataSet) : dataSet_(dataSet) { Reset(); }

    void AddRow() {
        TFieldData data;
        for (int i = 0; i < dataSet_.FieldCount(); ++i) {
            const TField& field = dataSet_.Fields(i);
            v1::Column& column = *batch_.mutable_columns(i);
            data = TFieldData{};
            const bool has = field.ReadData(data);
            column.mutable_nulls()->push_back(has ? '\0' : '\1');
            AddValue(field.DataType(), has, data, column);
        }
        batch_.set_row_count(batch_.row_count() + 1);
    }

    std::uint32_t Rows() const { return batch_.row_count(); }
    std::size_t Bytes() const { return bytes_; }

    v1::RecordsBatch Take() {
        v1::RecordsBatch done = std::move(batch_);
        Reset();
        return done;
    }

  private:
    void Reset() {
        batch_ = v1::RecordsBatch();
        for (int i = 0; i < dataSet_.FieldCount(); ++i) batch_.add_columns();
        bytes_ = 0;
    }

    void AddValue(TFieldType type, bool has, const TFieldData& data, v1::Column& column) {
        bytes_ += 9;  // the null flag and a number, near enough
        if (type == TFieldType::ftCurrency) {
            // Currency travels exactly, in ten-thousandths.
            column.add_integers(has ? std::llround(data.real * 10000.0) : 0);
            return;
        }
        switch (ValueKindOf(type)) {
            case TValueKind::Integer: column.add_integers(has ? data.integer : 0); break;
            case TValueKind::Real: column.add_reals(has ? data.real : 0.0); break;
            case TValueKind::DateTime:
                column.add_integers(has ? data.dateTime.days * kMsecsPerDay + data.dateTime.msecs : 0);
                break;
            case TValueKind::Bytes:
                column.add_values(has ? std::string(data.bytes) : std::string());
                bytes_ += has ? data.bytes.size() : 0;
                break;
        }
    }

    const TDataSet& dataSet_;
    v1::RecordsBatch batch_;
    std::size_t bytes_ = 0;
};

}  // namespace

void SendRecords(const std::vector<TAlias>& aliases, const TProviderConfig& provider,
                 const remote::v1::GetRecords& request, std::uint64_t callId, TReplySink& sink) {
    TOpenProvider open(aliases, provider);
    TDataSet& dataSet = *open.dataSet;

    v1::ServerMessage message = ReplyTo(callId);
    *message.mutable_records_header() = Header(open, provider);
    if (!sink.Send(message)) return;

    const std::uint32_t batchRows =
        request.batch_rows() == 0 ? kDefaultBatchRows : std::min<std::uint32_t>(request.batch_rows(), 100000);
    // -1 (or any negative count): every record; 0: the field definitions only.
    const std::int64_t limit = request.packet_records() < 0 ? -1 : request.packet_records();
    std::uint64_t total = 0;
    TBatchBuilder batch(dataSet);
    const auto flush = [&]() {
        v1::ServerMessage out = ReplyTo(callId);
        *out.mutable_records_batch() = batch.Take();
        return sink.Send(out);
    };
    for (dataSet.MoveFirst(); !dataSet.AtEnd() && (limit < 0 || static_cast<std::int64_t>(total) < limit);
         dataSet.MoveNext()) {
        batch.AddRow();
        ++total;
        if (batch.Rows() >= batchRows || batch.Bytes() >= kBatchBytes) {
            if (!flush()) return;  // the client went away
        }
    }
    if (batch.Rows() > 0 && !flush()) return;
    v1::ServerMessage end = ReplyTo(callId);
    end.mutable_records_end()->set_total_rows(total);
    sink.Send(end);
}

}  // namespace kestrow::appserver
