// Records fetched over a stream for the server's tests, and their values in a comparable text
// form beside the engine's own readings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "broker_client.h"
#include "generate/dataset.h"

namespace kestrow::testing {

// A provider's records as the stream brought them.
struct TFetched {
    v1::RecordsHeader header;
    std::vector<v1::RecordsBatch> batches;
    // Set only from a records_end reply; Rows() sums the batches' own row counts, so the two can
    // be compared.
    std::uint64_t total = 0;
    v1::Error error;  // code 0 when none
    // Adds the row_count of every batch; 0 when no batch arrived.
    std::size_t Rows() const {
        std::size_t rows = 0;
        for (const auto& batch : batches) rows += batch.row_count();
        return rows;
    }
};

inline TFetched Fetch(TBrokerStream& stream, const v1::GetRecords& request) {
    v1::ClientMessage message;
    // Each reply is expected to carry this call id, which ties every read below to this request.
    message.set_call_id(stream.NextCallId());
    *message.mutable_get_records() = request;
    EXPECT_TRUE(stream.Send(message));
    TFetched fetched;
    // Reads replies until records_end or an error ends the call. Header and batch are tested
    // separately, so a message carrying both is recorded in both places; records_end is checked
    // before error.
    while (true) {
        const v1::ServerMessage reply = stream.Read();
        EXPECT_EQ(reply.call_id(), message.call_id());
        if (reply.has_records_header()) fetched.header = reply.records_header();
        if (reply.has_records_batch()) fetched.batches.push_back(reply.records_batch());
        if (reply.has_records_end()) {
            fetched.total = reply.records_end().total_rows();
            return fetched;
        }
        if (reply.has_error()) {
            fetched.error = reply.error();
            return fetched;
        }
    }
}

inline TFetched Fetch(TBrokerStream& stream, const std::string& provider,
                      std::int32_t packetRecords = -1, std::uint32_t batchRows = 0,
                      std::uint64_t object = 0, const std::string& orderFields = "") {
    v1::GetRecords request;
    request.set_provider(provider);
    request.set_object(object);
    request.set_packet_records(packetRecords);
    request.set_batch_rows(batchRows);
    request.set_order_fields(orderFields);
    // Builds the request from the arguments and passes it to the overload above.
    return Fetch(stream, request);
}

// A batch whose texts and binary values came joined, with a `values` entry per row instead.
inline v1::RecordsBatch Separated(const v1::RecordsBatch& batch) {
    v1::RecordsBatch separated = batch;
    for (v1::Column& column : *separated.mutable_columns()) {
        // A column with neither lengths nor joined bytes is left exactly as it came.
        if (column.lengths_size() == 0 && column.joined().empty()) continue;
        EXPECT_EQ(column.values_size(), 0);
        // `at` walks the joined bytes: joined "abcde" with lengths 2 and 3 gives values "ab" and
        // "cde", leaving `at` at 5, the joined size.
        std::size_t at = 0;
        for (const std::uint32_t length : column.lengths()) {
            EXPECT_LE(at + length, column.joined().size());
            // std::min keeps substr from throwing when the lengths overrun the joined bytes; the
            // EXPECT_LE above has already recorded that failure.
            column.add_values(column.joined().substr(std::min(at, column.joined().size()), length));
            at += length;
        }
        EXPECT_EQ(at, column.joined().size());
        column.clear_joined();
        column.clear_lengths();
    }
    return separated;
}

// One value in a comparable text form, from the stream's columns...
inline std::string StreamValue(const v1::FieldDef& def, const v1::Column& column, int row,
                               int& integerAt, int& realAt, int& valueAt) {
    // The three counters advance on null rows too, so a null still takes a slot in its kind's
    // list. The caller keeps them per field across rows, since each column packs its values by
    // kind.
    const bool null = column.nulls()[row] != 0;
    const auto type = static_cast<TFieldType>(def.field_type());
    std::string text;
    if (ValueKindOf(type) == TValueKind::Integer || ValueKindOf(type) == TValueKind::DateTime) {
        // Date-times travel as integers, so they read from the same list as integers.
        text = std::to_string(column.integers(integerAt++));
    } else if (ValueKindOf(type) == TValueKind::Real) {
        text = std::to_string(column.reals(realAt++));
    } else {
        text = column.values(valueAt++);
    }
    return null ? "NULL" : text;
}

// ...and from the engine's own dataset.
inline std::string EngineValue(const TField& field) {
    TFieldData data;
    // A field with no data reads as "NULL", the same text StreamValue gives a null.
    if (!field.ReadData(data)) return "NULL";
    const TFieldType type = field.DataType();
    switch (ValueKindOf(type)) {
        case TValueKind::Integer:
            return std::to_string(data.integer);
        case TValueKind::Real:
            return std::to_string(data.real);
        case TValueKind::DateTime:
            // The cast to int64 widens the product before it can overflow int: days 2 and msecs
            // 500 give 172800500.
            return std::to_string(std::int64_t{data.dateTime.days} * 86400000 +
                                  data.dateTime.msecs);
        case TValueKind::Bytes:
            return std::string(data.bytes);
    }
    return {};
}

// Every value of the fetched records, row by row.
inline std::vector<std::vector<std::string>> StreamRows(const TFetched& fetched) {
    std::vector<std::vector<std::string>> rows;
    for (const v1::RecordsBatch& joined : fetched.batches) {
        const v1::RecordsBatch batch = Separated(joined);
        const int fields = fetched.header.fields_size();
        // Counters start at zero for every batch, because each batch's columns hold their own
        // lists.
        std::vector<int> integerAt(fields), realAt(fields), valueAt(fields);
        for (std::uint32_t row = 0; row < batch.row_count(); ++row) {
            std::vector<std::string> values;
            for (int f = 0; f < fields; ++f) {
                values.push_back(StreamValue(fetched.header.fields(f), batch.columns(f),
                                             static_cast<int>(row), integerAt[f], realAt[f],
                                             valueAt[f]));
            }
            rows.push_back(values);
        }
    }
    return rows;
}

// Every value of an open dataset, from its first record on.
inline std::vector<std::vector<std::string>> EngineRows(TDataSet& dataSet) {
    std::vector<std::vector<std::string>> rows;
    // Moves the dataset's own cursor and leaves it at the end.
    for (dataSet.MoveFirst(); !dataSet.AtEnd(); dataSet.MoveNext()) {
        std::vector<std::string> values;
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            values.push_back(EngineValue(dataSet.Fields(i)));
        rows.push_back(values);
    }
    return rows;
}

}  // namespace kestrow::testing
