// What the application server decodes from a client: the message itself (decoded whole, or
// refused with ERROR_BAD_REQUEST), the Delta's change kinds and field names, the field values of a
// Delta, for fields of every type, and the arguments of a late-bound call. A value either is
// refused with EDatabaseError or suits its field's type and travels back to the client and again
// unchanged.
#include "appserver/wire_values.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/request_checks.h"
#include "fuzz/wire_support.h"
#include "generate/errors.h"
#include "sources/remote/column_store.h"

using namespace kestrow;
using namespace kestrow::fuzz;
namespace v1 = kestrow::remote::v1;

namespace {

void CheckFieldValue(TFieldType type, const v1::FieldValue& wire) {
    TFieldValue value;
    try {
        value = appserver::EngineValue(type, wire, "F");
    } catch (const EDatabaseError&) {
        return;
    }
    CheckValueFitsType(type, value);
    v1::FieldValue back;
    ValueToProto(type, value, back);
    if (ValueKindOf(type) == TValueKind::DateTime) {
        // A moment too far from 1899 for the day count must be refused, not wrapped round.
        Check(back.integer() == wire.integer(), "a date and time arrives as the client sent it",
              std::to_string(wire.integer()));
    }
    TFieldValue again;
    try {
        again = appserver::EngineValue(type, back, "F");
    } catch (const EDatabaseError& error) {
        Check(false, "a value the server took travels back and again", error.Message());
    }
    Check(SameValue(value, again), "a value travels back and again unchanged",
          FieldTypeName(type));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuietProtobuf();
    v1::ClientMessage message;
    if (!CheckDecoding(std::string_view(reinterpret_cast<const char*>(data), size), message))
        return 0;
    if (message.has_apply_updates()) {
        const v1::Delta& delta = message.apply_updates().delta();
        CheckDeltaAcceptance(delta);
        const auto typeOf = [&](int i) {
            const int count = delta.fields_size();
            const unsigned ordinal = count == 0 ? 1u : delta.fields(i % count).field_type();
            return static_cast<TFieldType>(ordinal % kFieldTypeCount);
        };
        for (const v1::Change& change : delta.changes()) {
            for (int i = 0; i < change.old_values_size(); ++i) {
                CheckFieldValue(typeOf(i), change.old_values(i));
            }
            for (int i = 0; i < change.new_values_size(); ++i) {
                CheckFieldValue(typeOf(i), change.new_values(i));
            }
        }
    }
    if (message.has_invoke()) {
        for (const v1::Variant& argument : message.invoke().arguments()) CheckVariant(argument);
    }
    return 0;
}
