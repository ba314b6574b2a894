#include "appserver/records.h"

#include "appserver/provider_data.h"
#include "appserver/server_object.h"
#include "appserver/wire_values.h"

namespace kestrow::appserver {
namespace {

v1::RecordsHeader Header(TProviderData& open, const TProviderConfig& provider) {
    v1::RecordsHeader header;
    const TDataSet& dataSet = open.DataSet();
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const TField& field = dataSet.Fields(i);
        v1::FieldDef* def = header.add_fields();
        def->set_name(field.FieldName());
        def->set_field_type(static_cast<std::uint32_t>(field.DataType()));
        def->set_size(field.Size());
        def->set_required(field.Required());
        def->set_read_only(field.ReadOnly());
        def->set_key(open.IsKeyField(field.FieldName()));
    }
    header.set_read_only(provider.readOnly || !dataSet.CanModify());
    return header;
}

// Builds the columns of one batch row by row, in one answer message that every batch of the call
// reuses: a sent batch is cleared, keeping the room its columns took for the next one.
class TBatchBuilder {
  public:
    TBatchBuilder(const TDataSet& dataSet, std::uint64_t callId, TBytesForm form)
        : message_(ReplyTo(callId)), batch_(*message_.mutable_records_batch()) {
        columns_.reserve(static_cast<std::size_t>(dataSet.FieldCount()));
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            fields_.push_back(&dataSet.Fields(i));
            columns_.emplace_back(dataSet.Fields(i).DataType(), form, *batch_.add_columns());
        }
    }

    void AddRow() {
        TFieldData data;
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            data = TFieldData{};
            const bool has = fields_[i]->ReadData(data);
            bytes_ += columns_[i].Append(has, data);
        }
        batch_.set_row_count(batch_.row_count() + 1);
    }

    std::uint32_t Rows() const { return batch_.row_count(); }
    std::size_t Bytes() const { return bytes_; }

    // Sends the batch and starts the next; false when the client went away.
    bool Flush(TReplySink& sink) {
        const bool sent = sink.Send(message_);
        for (TColumnWriter& column : columns_) column.Clear();
        batch_.set_row_count(0);
        bytes_ = 0;
        return sent;
    }

  private:
    v1::ServerMessage message_;
    v1::RecordsBatch& batch_;
    std::vector<const TField*> fields_;
    std::vector<TColumnWriter> columns_;
    std::size_t bytes_ = 0;
};

}  // namespace

void SendRecords(const std::vector<TAlias>& aliases, const TProviderConfig& provider,
                 const remote::v1::GetRecords& request, std::uint64_t callId, TReplySink& sink) {
    TProviderData open(aliases, provider);

    v1::ServerMessage message = ReplyTo(callId);
    *message.mutable_records_header() = Header(open, provider);
    // The header describes the provider's own fields; an ordered reading has the same ones.
    if (!request.order_fields().empty()) {
        message.mutable_records_header()->set_ordered(open.ReadInOrder(request.order_fields()));
    }
    TDataSet& dataSet = open.DataSet();
    if (!sink.Send(message)) return;

    const std::uint32_t batchRows = request.batch_rows() == 0
                                        ? kDefaultBatchRows
                                        : std::min<std::uint32_t>(request.batch_rows(), 100000);
    // -1 (or any negative count): every record; 0: the field definitions only.
    const std::int64_t limit = request.packet_records() < 0 ? -1 : request.packet_records();
    std::uint64_t total = 0;
    TBatchBuilder batch(dataSet, callId,
                        request.joined_values() ? TBytesForm::Joined : TBytesForm::Values);
    for (dataSet.MoveFirst();
         !dataSet.AtEnd() && (limit < 0 || static_cast<std::int64_t>(total) < limit);
         dataSet.MoveNext()) {
        batch.AddRow();
        ++total;
        if (batch.Rows() >= batchRows || batch.Bytes() >= kBatchBytes) {
            if (!batch.Flush(sink)) return;  // the client went away
        }
    }
    if (batch.Rows() > 0 && !batch.Flush(sink)) return;
    v1::ServerMessage end = ReplyTo(callId);
    end.mutable_records_end()->set_total_rows(total);
    sink.Send(end);
}

}  // namespace kestrow::appserver
