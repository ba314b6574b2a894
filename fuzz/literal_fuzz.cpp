// Value literals: a field of any type holding any value gives the literal its type promises, or
// is refused with EInvalidOp; texts read back whole, numbers read back as the value.
#include <cmath>
#include <cstdlib>
#include <memory>

#include "fuzz/field_values.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/quoted_text.h"
#include "generate/errors.h"
#include "generate/literal.h"
#include "generate/memory_dataset.h"
#include "generate/text_formats.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

// The number a literal of a BCD value stands for, in ten-thousandths; false when malformed.
bool BcdUnits(const std::string& literal, std::int64_t expected) {
    // Compare as decimal texts, so that the extreme values need no arithmetic.
    const bool negative = expected < 0;
    // Negating in unsigned arithmetic gives the magnitude of the most negative int64 without
    // signed overflow.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(expected) : static_cast<std::uint64_t>(expected);
    // For example, -12345 becomes "1" and "2345", so the literal is "-1.2345"; 1200 becomes "0"
    // and "1200", which is trimmed to "0.12"; 50000 loses its whole fraction and is "5".
    std::string digits = std::to_string(magnitude / 10'000);
    std::string fraction = std::to_string(magnitude % 10'000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string text = (negative ? "-" : "") + digits;
    if (!fraction.empty()) text += "." + fraction;
    return literal == text;
}

// Judges the literal by the field type, with the same type tests that ValueFor used to build the
// value.
void CheckLiteral(TFieldType type, const TFieldValue& value, const std::string& literal) {
    using enum TFieldType;
    if (IsNullValue(value)) {
        Check(literal == "Null", "a null is Null", literal);
        return;
    }
    if (type == ftString || type == ftMemo) {
        const std::string& text = std::get<std::string>(value);
        if (text.empty()) {
            // An empty text is expected as "" rather than as a quoted literal.
            Check(literal == "\"\"", "the empty text is two double quotes", literal);
            return;
        }
        const auto back = UnquoteText(literal);
        Check(back.has_value(), "a text gives a well-formed literal", literal);
        // Reads back with the rules of UnquoteText: quotes and # doubled, and # followed by 48 + c
        // for a control character c.
        Check(*back == text, "the literal of a text reads back as the whole text", literal);
    } else if (type == ftBoolean) {
        Check(literal == (std::get<bool>(value) ? "\"T\"" : "\"F\""), "truth literal", literal);
    } else if (type == ftBCD) {
        Check(BcdUnits(literal, std::get<TBcdValue>(value).units), "BCD literal", literal);
    } else if (ValueKindOf(type) == TValueKind::Integer) {
        const auto number = std::get<std::int64_t>(value);
        Check(literal == std::to_string(number), "whole number literal", literal);
    } else if (ValueKindOf(type) == TValueKind::Real) {
        const double number = std::get<double>(value);
        if (std::isnan(number)) {
            Check(literal == "NAN", "NaN literal", literal);
        } else if (std::isinf(number)) {
            Check(literal == (number > 0 ? "INF" : "-INF"), "infinite literal", literal);
        } else {
            char* end = nullptr;
            // The literal counts as a number only if strtod consumes all of it.
            const double back = std::strtod(literal.c_str(), &end);
            Check(end == literal.c_str() + literal.size(), "a real literal is a number", literal);
            // Fifteen significant digits are written.
            Check(std::fabs(back - number) <= std::fabs(number) * 1e-14 ||
                      std::fabs(back - number) < 1e-300,
                  "a real literal reads back close to the value", literal);
        }
    } else {
        // Only the shape of date and time literals is checked, not the date they give.
        Check(literal.size() >= 2 && literal.front() == '"' && literal.back() == '"',
              "a date or time literal is in double quotes", literal);
        // Searching from index 1 finds the last character only when no double quote appears in
        // between.
        Check(literal.find('"', 1) == literal.size() - 1, "one double-quoted text", literal);
        for (const char c : literal) {
            Check(static_cast<unsigned char>(c) >= 32, "no control character in a date", literal);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    // Any byte maps to a field type through the modulo.
    const auto type = static_cast<TFieldType>(input.Byte() % kFieldTypeCount);
    const std::uint8_t settingsChoice = input.Byte();
    const TFieldValue value = ValueFor(type, input);

    TMemoryDataSet dataSet("mdFuzz");
    dataSet.DefineField("F", type);
    try {
        // A value the dataset will not store ends the run without a check.
        dataSet.AppendRecord({value});
    } catch (const Exception&) {
        return 0;  // the dataset does not hold such a value: nothing to write
    }
    // An odd byte installs text formats that differ from the defaults, so literals are also
    // checked under other date settings.
    if (settingsChoice & 1) {
        TFormatSettings settings;
        settings.DateSeparator = "-";
        settings.ShortDatePattern = "yyyy/mm/dd";
        settings.TwelveHourClock = false;
        dataSet.SetTextFormats(std::make_shared<TTextFormats>(settings));
    }
    dataSet.Open();
    std::string literal;
    try {
        literal = FieldLiteral(dataSet.Fields(0));
    } catch (const EInvalidOp&) {
        const TValueKind kind = ValueKindOf(type);
        // FieldLiteral may refuse only types of the byte kind, and never string or memo.
        Check(
            kind == TValueKind::Bytes && type != TFieldType::ftString && type != TFieldType::ftMemo,
            "only types without a literal form are refused");
        return 0;
    }
    CheckLiteral(type, value, literal);
    // Appending after "(" checks that the existing text stays in front and the literal follows it
    // unchanged.
    std::string appended = "(";
    AppendFieldLiteral(appended, dataSet.Fields(0));
    Check(appended == "(" + literal, "appending writes the same literal", appended);
    return 0;
}
