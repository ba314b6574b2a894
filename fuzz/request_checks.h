// Checks on how the application server takes a client's message: it is decoded whole or refused
// with ERROR_BAD_REQUEST (never taken for nothing), and a Delta is accepted only when the
// protocol defines every part of it.
#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/apply_updates.h"
#include "appserver/client_message.h"
#include "appserver/delta_check.h"
#include "fuzz/fuzz_support.h"

namespace kestrow::fuzz {

// Whether the bytes are UTF-8 as the Unicode standard defines it (no overlong forms, no
// surrogates, nothing past U+10FFFF).
inline bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t length = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2
                                           : b >= 0xE0 && b <= 0xEF   ? 3
                                           : b >= 0xF0 && b <= 0xF4   ? 4
                                                                      : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        const auto second = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
        if ((b == 0xE0 && second < 0xA0) || (b == 0xED && second > 0x9F) ||
            (b == 0xF0 && second < 0x90) || (b == 0xF4 && second > 0x8F)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Every text field of the message, at any depth, is valid UTF-8.
inline void CheckTextsAreUtf8(const google::protobuf::Message& message) {
    using google::protobuf::FieldDescriptor;
    const auto* reflection = message.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    reflection->ListFields(message, &fields);
    for (const FieldDescriptor* field : fields) {
        const bool repeated = field->is_repeated();
        const int count = repeated ? reflection->FieldSize(message, field) : 1;
        for (int i = 0; i < count; ++i) {
            if (field->type() == FieldDescriptor::TYPE_STRING) {
                const std::string text = repeated ? reflection->GetRepeatedString(message, field, i)
                                                  : reflection->GetString(message, field);
                Check(IsUtf8(text), "a decoded text field is valid UTF-8", field->full_name());
            } else if (field->type() == FieldDescriptor::TYPE_MESSAGE) {
                CheckTextsAreUtf8(repeated ? reflection->GetRepeatedMessage(message, field, i)
                                           : reflection->GetMessage(message, field));
            }
        }
    }
}

// The bytes decode to a message whose texts are UTF-8, or are refused for their call with
// ERROR_BAD_REQUEST. Returns whether they decoded.
inline bool CheckDecoding(std::string_view bytes, remote::v1::ClientMessage& message) {
    try {
        message = appserver::DecodeClientMessage(bytes);
    } catch (const appserver::EUnreadableMessage& error) {
        const remote::v1::ServerMessage refusal = appserver::RefusalOf(error);
        Check(refusal.error().code() == remote::v1::ERROR_BAD_REQUEST && !error.Message().empty(),
              "an unreadable message is refused with ERROR_BAD_REQUEST and a message");
        Check(refusal.call_id() == error.CallId() && (error.CallReadable() || error.CallId() == 0),
              "the refusal answers the call the message named, or none");
        return false;
    }
    CheckTextsAreUtf8(message);
    return true;
}

// A Delta is matched to a table (id, name, qty) only when each change is of a defined kind and
// each field of the Delta names a field of the table, no field twice; otherwise it is refused.
inline void CheckDeltaAcceptance(const remote::v1::Delta& delta) {
    const std::vector<std::string> table = {"id", "name", "qty"};
    bool defined = true;
    for (const remote::v1::Change& change : delta.changes()) {
        const int kind = change.kind();
        defined = defined && (kind == remote::v1::CHANGE_MODIFY ||
                              kind == remote::v1::CHANGE_INSERT || kind == remote::v1::CHANGE_DELETE);
    }
    std::set<std::string> named;
    for (const remote::v1::FieldDef& field : delta.fields()) {
        std::string lower = field.name();
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool known = lower == "id" || lower == "name" || lower == "qty";
        defined = defined && known && named.insert(lower).second;
    }
    std::vector<int> positions;
    try {
        positions = appserver::MatchDeltaFields(delta, table, "T");
    } catch (const appserver::EBadDelta& error) {
        Check(!defined, "only a Delta the protocol does not define is refused", error.Message());
        return;
    }
    Check(defined, "a Delta of unknown change kinds or fields named twice is refused");
    Check(static_cast<int>(positions.size()) == delta.fields_size(), "one table field per field");
    for (int i = 0; i < delta.fields_size(); ++i) {
        Check(table[static_cast<std::size_t>(positions[static_cast<std::size_t>(i)])].size() ==
                  delta.fields(i).name().size(),
              "each field is matched to the table's field of its name", delta.fields(i).name());
    }
}

}  // namespace kestrow::fuzz
