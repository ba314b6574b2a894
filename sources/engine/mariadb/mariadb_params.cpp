/*
 * Converts bound values into MYSQL_BIND entries for a prepared statement. Each value's converted
 * form sits in a storage slot at the same index, and its bind points into that slot. Both vectors
 * are sized in the initializer and never resized, so those pointers stay valid for the object's
 * life.
 */
#include "sources/engine/mariadb/mariadb_params.h"

#include <cstring>
#include <variant>

#include "generate/datetime_text.h"
#include "generate/errors.h"

namespace kestrow {

namespace {

using enum TFieldType;

[[noreturn]] void InvalidBindValue(const TBoundValue& param) {
    throw EDatabaseError((param.name.empty() ? std::string("A value")
                                             : "The value for field '" + param.name + "'") +
                         " cannot be sent as a field of type " +
                         std::string(FieldTypeName(param.type)));
}

// Exact: "12.5", "-0.0001", "7".
std::string BcdText(std::int64_t units) {
    // Units are ten-thousandths: 125000 gives "12" and "5000", trimmed to "12.5"; -1 gives
    // "-0.0001". Negating in unsigned keeps the lowest int64 from overflowing.
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string text = units < 0 ? "-" : "";
    text += std::to_string(magnitude / 10'000);
    std::string decimals = std::to_string(magnitude % 10'000);
    decimals.insert(0, 4 - decimals.size(), '0');
    while (!decimals.empty() && decimals.back() == '0') decimals.pop_back();
    if (!decimals.empty()) text += "." + decimals;
    return text;
}

MYSQL_TIME TimeOf(TFieldType type, TDateTimeValue value) {
    MYSQL_TIME time{};
    // A time value keeps year, month and day at zero; dates and date-times decode their days into
    // a calendar date.
    if (type != ftTime) {
        const TCivilDate date = DecodeDate(value.days);
        time.year = static_cast<unsigned>(date.year);
        time.month = static_cast<unsigned>(date.month);
        time.day = static_cast<unsigned>(date.day);
    }
    const TDateTimeParts parts = DecodeDateTime(value, type != ftTime);
    time.hour = static_cast<unsigned>(parts.time.hour);
    time.minute = static_cast<unsigned>(parts.time.minute);
    time.second = static_cast<unsigned>(parts.time.second);
    // second_part counts microseconds, so 250 ms gives 250000.
    time.second_part = static_cast<unsigned long>(parts.time.msec) * 1000;
    time.time_type = type == ftDate   ? MYSQL_TIMESTAMP_DATE
                     : type == ftTime ? MYSQL_TIMESTAMP_TIME
                                      : MYSQL_TIMESTAMP_DATETIME;
    return time;
}

}  // namespace

TMariaDbParams::TMariaDbParams(const TBoundValues& params)
    : storage_(params.size()), binds_(params.size()) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const TBoundValue& param = params[i];
        TStorage& store = storage_[i];
        MYSQL_BIND& bind = binds_[i];
        std::memset(&bind, 0, sizeof bind);
        const TFieldValue& value = param.value;
        // A null value goes with no buffer, since the memset left every other member zero.
        if (IsNullValue(value)) {
            bind.buffer_type = MYSQL_TYPE_NULL;
            continue;
        }
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            store.integer = *integer;
            // A boolean field bound from an integer is reduced to 0 or 1, so 5 goes as 1.
            if (param.type == ftBoolean) store.integer = *integer != 0;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &store.integer;
        } else if (const auto* truth = std::get_if<bool>(&value)) {
            store.integer = *truth ? 1 : 0;
            bind.buffer_type = MYSQL_TYPE_LONGLONG;
            bind.buffer = &store.integer;
        } else if (const auto* real = std::get_if<double>(&value)) {
            store.real = *real;
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &store.real;
        } else if (const auto* bcd = std::get_if<TBcdValue>(&value)) {
            store.text = BcdText(bcd->units);
            bind.buffer_type = MYSQL_TYPE_NEWDECIMAL;
        } else if (const auto* dateTime = std::get_if<TDateTimeValue>(&value)) {
            // A date-time value is only accepted for a date, time or date-time field.
            if (param.type != ftDate && param.type != ftTime && param.type != ftDateTime)
                InvalidBindValue(param);
            store.time = TimeOf(param.type, *dateTime);
            bind.buffer_type = param.type == ftDate   ? MYSQL_TYPE_DATE
                               : param.type == ftTime ? MYSQL_TYPE_TIME
                                                      : MYSQL_TYPE_DATETIME;
            bind.buffer = &store.time;
        } else if (const auto* bytes = std::get_if<std::string>(&value)) {
            store.text = *bytes;
            bind.buffer_type = IsBinaryType(param.type) ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
        } else {
            InvalidBindValue(param);
        }
        // Only decimals and strings reach here with a null buffer; they send the stored text
        // together with its length.
        if (bind.buffer == nullptr) {
            store.length = static_cast<unsigned long>(store.text.size());
            bind.buffer = store.text.data();
            bind.buffer_length = store.length;
            bind.length = &store.length;
        }
    }
}

}  // namespace kestrow
