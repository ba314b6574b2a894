// The literal of a field's value for a target engine, checked against the value: SQLite gives
// back the same number, truth value, bytes or moment; a PostgreSQL literal has the form its type
// asks for. Shared by the target literal fuzz target.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/target_literal_reading.h"
#include "generate/field_type.h"
#include "generate/field_value.h"
#include "generate/target_literal.h"

namespace kestrow::fuzz {

// The exact decimal text of a four-decimal value, trailing zeros of the fraction dropped.
inline std::string BcdDecimal(std::int64_t units) {
    const bool negative = units < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string fraction = std::to_string(magnitude % 10'000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10'000);
    return fraction.empty() ? text : text + "." + fraction;
}

// A bare decimal number with its trailing zeros after the point dropped ("12.50" and "12.5" are
// one value); empty when `literal` is no such number.
inline std::string NormalDecimal(std::string literal) {
    if (literal.empty()) return {};
    std::size_t at = literal.front() == '-' ? 1 : 0;
    if (at == literal.size()) return {};
    bool point = false;
    for (std::size_t i = at; i < literal.size(); ++i) {
        if (literal[i] == '.' && !point && i > at && i + 1 < literal.size()) {
            point = true;
        } else if (literal[i] < '0' || literal[i] > '9') {
            return {};
        }
    }
    if (point) {
        while (literal.back() == '0') literal.pop_back();
        if (literal.back() == '.') literal.pop_back();
    }
    return literal == "-0" ? "0" : literal;
}

// The significant digits of a decimal text: no sign, point, or zeros leading or trailing.
inline std::size_t SignificantDigits(const std::string& decimal) {
    std::string digits;
    for (const char c : decimal) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return digits.find_last_not_of('0') + 1 - first;
}

// Days of 1 January of the years 0000 and 0001, and of 31 December 9999 (day 0 is 30 December
// 1899, in the proleptic Gregorian calendar).
constexpr std::int32_t kFirstDayOfYear0 = -693'959;
constexpr std::int32_t kFirstDayOfYear1 = -693'593;
constexpr std::int32_t kLastDayOfYear9999 = 2'958'465;

// A date or time written as a quoted text names the moment: SQLite's date functions, which read
// four-digit years (from `firstDay` on), read it as the same moment; other years must not be
// written as some other date with four digits.
inline void CheckMoment(TSqliteEvaluator& sqlite, TFieldType type, const TDateTimeValue& moment,
                        std::int32_t firstDay, const std::string& literal, std::string_view text) {
    Check(!text.empty(), "a date or time is not empty", literal);
    for (const char c : text) {
        const bool iso = (c >= '0' && c <= '9') || c == '-' || c == ':' || c == ' ' || c == '.' ||
                         c == '+' || c == 'T' || c == 'B' || c == 'C';
        Check(iso, "a date or time is ISO text", literal);
    }
    std::string error;
    const auto day = sqlite.Evaluate("julianday(" + literal + ")", error);
    Check(day.has_value(), "SQLite evaluates julianday() of the date", literal + " " + error);
    const bool timeOnly = type == TFieldType::ftTime;  // its date is not written
    if (!timeOnly && (moment.days < firstDay || moment.days > kLastDayOfYear9999)) {
        Check(day->type == SQLITE_NULL, "a date out of the years the engine reads is no other date",
              literal);
        return;
    }
    // Julian day numbers: day 0 is 30 December 1899; a time alone falls on 1 January 2000.
    const double expected = timeOnly ? 2'451'544.5 + moment.msecs / 86'400'000.0
                            : type == TFieldType::ftDate
                                ? moment.days + 2'415'018.5
                                : moment.days + 2'415'018.5 + moment.msecs / 86'400'000.0;
    Check(day->type == SQLITE_FLOAT, "SQLite reads the date or time", literal);
    Check(std::fabs(day->real - expected) < 1e-8, "the text names the same moment", literal);
}

// The SQLite literal of a field holding `value`.
inline void CheckSqliteField(TFieldType type, const TFieldValue& value,
                             const std::string& literal) {
    Check(RunnerSafe(literal, "\t"), "no ';', line break, NUL or control character but TAB",
          literal);
    TSqliteEvaluator sqlite;
    std::string error;
    const auto back = sqlite.Evaluate(literal, error);
    Check(back.has_value(), "SQLite evaluates the field literal", literal + " " + error);
    if (IsNullValue(value)) {
        Check(back->type == SQLITE_NULL, "a null is NULL", literal);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        Check(back->type == SQLITE_INTEGER && back->integer == *number, "whole numbers", literal);
    } else if (const auto* truth = std::get_if<bool>(&value)) {
        Check(back->type == SQLITE_INTEGER && back->integer == (*truth ? 1 : 0), "truth as 1/0",
              literal);
    } else if (const auto* real = std::get_if<double>(&value)) {
        Check(back->type == SQLITE_FLOAT && DoubleBits(back->real) == DoubleBits(*real),
              "a double comes back bit for bit", literal);
    } else if (const auto* bcd = std::get_if<TBcdValue>(&value)) {
        // A REAL where SQLite's affinity makes one, else the exact number.
        const std::string decimal = BcdDecimal(bcd->units);
        const bool same = back->type == SQLITE_FLOAT
                              ? back->real == std::strtod(decimal.c_str(), nullptr)
                          : back->type == SQLITE_TEXT    ? NormalDecimal(back->bytes) == decimal
                          : back->type == SQLITE_INTEGER ? std::to_string(back->integer) == decimal
                                                         : false;
        Check(same, "a four-decimal value comes back as its number", literal + " " + decimal);
    } else if (const auto* moment = std::get_if<TDateTimeValue>(&value)) {
        Check(back->type == SQLITE_TEXT, "a date or time is a text", literal);
        CheckMoment(sqlite, type, *moment, kFirstDayOfYear0, literal, back->bytes);
    } else {
        const auto& bytes = std::get<std::string>(value);
        const int expectedType = IsBinaryType(type) ? SQLITE_BLOB : SQLITE_TEXT;
        Check(back->type == expectedType, "texts come back as TEXT, binary data as BLOB", literal);
        Check(back->bytes == bytes, "the bytes come back as they were", literal);
    }
}

// The PostgreSQL literal of a field holding `value`.
inline void CheckPostgresField(TFieldType type, const TFieldValue& value,
                               const std::string& literal) {
    Check(RunnerSafe(literal, "\t"), "no ';', line break, NUL or control character but TAB", literal);
    if (IsNullValue(value)) {
        Check(literal == "NULL", "a null is NULL", literal);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        Check(literal == std::to_string(*number), "whole numbers are bare", literal);
    } else if (const auto* truth = std::get_if<bool>(&value)) {
        Check(literal == (*truth ? "TRUE" : "FALSE"), "truth as TRUE/FALSE", literal);
    } else if (const auto* real = std::get_if<double>(&value)) {
        const auto back = ReadPostgresReal(literal);
        Check(back.has_value() &&
                  (std::isnan(*real) ? std::isnan(*back) : DoubleBits(*back) == DoubleBits(*real)),
              "a double reads back bit for bit", literal);
    } else if (const auto* bcd = std::get_if<TBcdValue>(&value)) {
        Check(NormalDecimal(literal) == BcdDecimal(bcd->units), "numerics bare, every digit",
              literal);
    } else if (const auto* moment = std::get_if<TDateTimeValue>(&value)) {
        const auto text = ReadPostgresText(literal);
        Check(literal.front() == '\'' && text.has_value(), "a date or time is one quoted text",
              literal);
        // PostgreSQL has no year 0: 1 BC comes before 1 AD.
        TSqliteEvaluator sqlite;
        CheckMoment(sqlite, type, *moment, kFirstDayOfYear1, literal, *text);
    } else {
        const auto& bytes = std::get<std::string>(value);
        const auto back =
            IsBinaryType(type) ? ReadPostgresBytea(literal) : ReadPostgresText(literal);
        Check(back.has_value() && *back == bytes, "the bytes read back as they were", literal);
    }
}

}  // namespace kestrow::fuzz
