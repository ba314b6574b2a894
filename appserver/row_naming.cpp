#include "appserver/row_naming.h"

#include <charconv>
#include <cstdio>
#include <variant>

#include "appserver/wire_values.h"
#include "generate/datetime_text.h"

namespace kestrow::appserver {
namespace {

namespace v1 = remote::v1;

constexpr std::size_t kShownBytes = 40;

std::string QuotedText(const std::string& text) {
    std::size_t end = text.size() <= kShownBytes ? text.size() : kShownBytes;
    // Never cut inside a UTF-8 sequence.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    std::string shown = "'";
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    return shown + (end < text.size() ? "'..." : "'");
}

std::string DecimalText(std::int64_t units) {
    const std::uint64_t magnitude =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, "%04u", static_cast<unsigned>(magnitude % 10000));
    std::string text = (units < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    std::string digits = fraction;
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits.empty() ? text : text + "." + digits;
}

std::string DateTimeText(TFieldType type, TDateTimeValue value) {
    const TDateTimeParts parts = DecodeDateTime(value);
    char text[40];
    if (type == TFieldType::ftDate) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.date.year, parts.date.month,
                      parts.date.day);
    } else if (type == TFieldType::ftTime) {
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", parts.time.hour, parts.time.minute,
                      parts.time.second, parts.time.msec);
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.date.year,
                      parts.date.month, parts.date.day, parts.time.hour, parts.time.minute,
                      parts.time.second, parts.time.msec);
    }
    return text;
}

}  // namespace

std::string ValueForPeople(TFieldType type, const v1::FieldValue& value) {
    TFieldValue engine;
    try {
        engine = EngineValue(type, value, {});
    } catch (const std::exception&) {
        return "?";
    }
    if (IsNullValue(engine)) return "NULL";
    if (const auto* truth = std::get_if<bool>(&engine)) return *truth ? "true" : "false";
    if (const auto* integer = std::get_if<std::int64_t>(&engine)) return std::to_string(*integer);
    if (const auto* bcd = std::get_if<TBcdValue>(&engine)) return DecimalText(bcd->units);
    if (const auto* real = std::get_if<double>(&engine)) {
        char text[32];
        return std::string(text, std::to_chars(text, text + sizeof text, *real).ptr);
    }
    if (const auto* dateTime = std::get_if<TDateTimeValue>(&engine))
        return DateTimeText(type, *dateTime);
    if (const auto* bytes = std::get_if<std::string>(&engine)) {
        if (IsBinaryType(type)) return "(" + std::to_string(bytes->size()) + " bytes)";
        return QuotedText(*bytes);
    }
    return "?";
}

}  // namespace kestrow::appserver
