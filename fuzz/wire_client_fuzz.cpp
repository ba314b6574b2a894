// What the client decodes from a server: the records of AS_GetRecords (a header, batches and the
// end, as a series of server messages) taken into a client dataset, and call results. The input
// is a series of messages, each preceded by its length in two bytes. A dataset that opens holds
// the rows the batches announced, and every value reads, shows and travels back unchanged.
#include <memory>

#include "fuzz/fuzz_support.h"
#include "fuzz/wire_support.h"
#include "generate/errors.h"
#include "generate/field_convert.h"
#include "generate/literal.h"
#include "sources/remote/app_server.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/column_store.h"

using namespace kestrow;
using namespace kestrow::fuzz;
namespace v1 = kestrow::remote::v1;

namespace {

// A server that answers AS_GetRecords with the messages of the input.
class TReplayServer : public TAppServer {
  public:
    explicit TReplayServer(std::vector<v1::ServerMessage> messages)
        : messages_(std::move(messages)) {}
    TVariant AS_GetProviderNames() override { return TVariant::Null(); }
    void AS_GetRecords(const std::string&, int, TRecordsSink& sink) override {
        for (v1::ServerMessage& message : messages_) {
            if (message.has_records_header()) sink.Header(message.records_header());
            if (message.has_records_batch()) sink.Batch(*message.mutable_records_batch());
            if (message.has_records_end()) {
                sink.End(message.records_end().total_rows());
                return;
            }
            if (message.has_error()) throw EDatabaseError(message.error().message());
        }
        throw EDatabaseError("The server ended the records without their end");
    }
    void AS_ApplyUpdates(const std::string&, const v1::Delta&, int,
                         v1::ApplyUpdatesReply&) override {}

  private:
    std::vector<v1::ServerMessage> messages_;
};

void CheckRecords(TvgClientDataSet& dataSet, std::uint64_t announced) {
    Check(static_cast<std::uint64_t>(dataSet.RecordCount()) == announced,
          "the dataset holds the rows the server announced");
    for (dataSet.MoveFirst(); !dataSet.AtEnd(); dataSet.MoveNext()) {
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            const TField& field = dataSet.Fields(i);
            TFieldData data;
            bool present = false;
            try {
                present = field.ReadData(data);
            } catch (const EDatabaseError& e) {
                // A date or time outside its field's range is an invalid value, never wrapped.
                Check(ValueKindOf(field.DataType()) == TValueKind::DateTime &&
                          e.Message().starts_with("Invalid value '"),
                      "only a date or time outside its field's range is refused", e.Message());
                continue;
            }
            if (present && ValueKindOf(field.DataType()) == TValueKind::DateTime) {
                const TDateTimeValue moment = data.dateTime;
                Check(moment.days >= -693'593 && moment.days <= 2'958'465 &&
                          (field.DataType() != TFieldType::ftTime || moment.days == 0) &&
                          (field.DataType() != TFieldType::ftDate || moment.msecs == 0),
                      "a date or time read lies in the years 1 to 9999 and suits its field",
                      field.FieldName());
            }
            const TFieldValue value = present ? ValueFromData(field.DataType(), data) : TFieldValue{};
            CheckValueFitsType(field.DataType(), value);
            v1::FieldValue wire;
            ValueToProto(field.DataType(), value, wire);
            Check(SameValue(ValueFromProto(field.DataType(), wire), value),
                  "a value travels back to the server unchanged", field.FieldName());
            field.TextValue();
            try {
                FieldLiteral(field);
            } catch (const EInvalidOp&) {
                // a type without a literal form
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietProtobuf();
    TFuzzInput input(data, size);
    std::vector<v1::ServerMessage> messages;
    std::uint64_t announced = 0;
    bool ended = false;
    while (!input.Empty()) {
        const auto length = input.Number<std::uint16_t>();
        const std::string_view bytes = input.Take(length);
        v1::ServerMessage message;
        if (!message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) return 0;
        if (message.has_result()) CheckVariant(message.result());
        // The records end at the first end message; what follows it is not read.
        if (message.has_records_end() && !ended) {
            announced = message.records_end().total_rows();
            ended = true;
        }
        messages.push_back(std::move(message));
    }

    TReplayServer server(std::move(messages));
    TvgClientDataSet dataSet("cdsFuzz");
    dataSet.SetRemoteServer([&]() -> TAppServer& { return server; });
    dataSet.SetProviderName("Fuzz");
    try {
        dataSet.Open();
    } catch (const EDatabaseError&) {
        return 0;
    }
    CheckRecords(dataSet, announced);
    return 0;
}
