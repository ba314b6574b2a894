// Literals for a target engine, of plain values and of fields: an SQLite literal, evaluated by a
// real in-memory SQLite, gives back the same bytes, bits or moment; a PostgreSQL literal reads
// back as the value when taken apart as the server reads it. Neither holds a ";", a line break or
// a NUL, and only the values the engine cannot hold (for PostgreSQL a NUL or bytes that are not
// UTF-8 in a text) are refused.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/field_values.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/target_field_checks.h"
#include "fuzz/target_literal_reading.h"
#include "generate/dialect_registry.h"
#include "generate/errors.h"
#include "generate/memory_dataset.h"
#include "generate/target_literal.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

enum class TPiece { Text, Real, Blob, Name };

constexpr std::string_view kBefore = "(1, ";

// The literal appended after other text, checked to leave that text as it was.
template <typename Append>
std::string Written(Append append) {
    std::string out(kBefore);
    append(out);
    Check(out.compare(0, kBefore.size(), kBefore) == 0, "what was there before stays");
    return out.substr(kBefore.size());
}

// Runs `append`; true when it refused the value with EValueNotHeld, with the literal in `literal`
// otherwise.
template <typename Append>
bool Refused(Append append, std::string& literal) {
    try {
        literal = Written(append);
        return false;
    } catch (const EValueNotHeld&) {
        return true;
    }
}

// Whether the bytes are UTF-8 as PostgreSQL takes it, decoded code point by code point: each
// sequence the shortest for its code point, no surrogate halves, nothing past U+10FFFF.
bool PostgresTakesUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        const int length = lead < 0x80    ? 1
                           : lead >= 0xF8 ? 0
                           : lead >= 0xF0 ? 4
                           : lead >= 0xE0 ? 3
                           : lead >= 0xC0 ? 2
                                          : 0;
        if (length == 0 || at + length > bytes.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

const TTargetDialect& Sqlite() {
    return *FindTargetDialect("sqlite");
}

const TTargetDialect& Postgres() {
    return *FindTargetDialect("postgres");
}

void CheckSqlite(TPiece piece, std::string_view bytes, double real) {
    TSqliteEvaluator sqlite;
    std::string error;
    std::string literal;
    if (piece == TPiece::Name) {
        if (bytes.empty() || bytes.find('\0') != std::string_view::npos) return;
        literal = Sqlite().ColumnName(bytes);
        const auto name = sqlite.ColumnName(literal, error);
        Check(name.has_value(), "SQLite reads the column name", literal + " " + error);
        Check(*name == bytes, "the column name reads back as the name", literal);
        return;
    }
    if (piece == TPiece::Real) {
        const bool refused =
            Refused([&](std::string& out) { Sqlite().AppendReal(out, real); }, literal);
        const bool notHeld = std::isnan(real) || (real == 0 && std::signbit(real));
        Check(refused == notHeld, "only NaN and -0 are refused for SQLite", literal);
        if (refused) return;
    } else if (piece == TPiece::Text) {
        literal = Written([&](std::string& out) { Sqlite().AppendText(out, bytes); });
    } else {
        literal = Written([&](std::string& out) { Sqlite().AppendBlob(out, bytes); });
    }
    Check(RunnerSafe(literal, "\t"), "no ';', line break, NUL or control character but TAB",
          literal);
    const auto value = sqlite.Evaluate(literal, error);
    Check(value.has_value(), "SQLite evaluates the literal", literal + " " + error);
    if (piece == TPiece::Real) {
        Check(value->type == SQLITE_FLOAT, "a double comes back as a REAL", literal);
        Check(DoubleBits(value->real) == DoubleBits(real), "a double comes back bit for bit",
              literal);
    } else {
        const int type = piece == TPiece::Text ? SQLITE_TEXT : SQLITE_BLOB;
        Check(value->type == type, "a text comes back as TEXT, bytes as a BLOB", literal);
        Check(value->bytes == bytes, "the bytes come back as they were", literal);
    }
}

void CheckPostgres(TPiece piece, std::string_view bytes, double real) {
    std::string literal;
    switch (piece) {
        case TPiece::Name: {
            if (bytes.empty() || bytes.find('\0') != std::string_view::npos) return;
            literal = Postgres().ColumnName(bytes);
            const auto name = ReadPostgresName(literal);
            Check(name.has_value() && *name == bytes, "the column name reads back as the name",
                  literal);
            return;
        }
        case TPiece::Real: {
            literal = Written([&](std::string& out) { Postgres().AppendReal(out, real); });
            const auto back = ReadPostgresReal(literal);
            Check(back.has_value(), "a float8 literal is a number or a quoted special", literal);
            Check(std::isnan(real) ? std::isnan(*back) : DoubleBits(*back) == DoubleBits(real),
                  "a double reads back bit for bit", literal);
            return;
        }
        case TPiece::Text: {
            const bool refused =
                Refused([&](std::string& out) { Postgres().AppendText(out, bytes); }, literal);
            Check(refused ==
                      (bytes.find('\0') != std::string_view::npos || !PostgresTakesUtf8(bytes)),
                  "a text is refused for PostgreSQL only for a NUL or bytes that are not UTF-8",
                  literal);
            if (refused) return;
            int depth = 0;
            const auto back = ReadPostgresText(literal, &depth);
            Check(back.has_value(), "a text literal is quoted pieces and chr(n) joined with ||",
                  literal);
            Check(*back == bytes, "a text reads back as the text", literal);
            Check(depth < kMaxExpressionDepth, "the server's parser takes the expression", literal);
            return;
        }
        case TPiece::Blob: {
            literal = Written([&](std::string& out) { Postgres().AppendBlob(out, bytes); });
            const auto back = ReadPostgresBytea(literal);
            Check(back.has_value() && *back == bytes, "bytes read back from '\\x..'", literal);
            return;
        }
    }
}

// Whether a field of the type may be refused as having no literal form at all.
bool MayHaveNoLiteral(TFieldType type) {
    using enum TFieldType;
    return ValueKindOf(type) == TValueKind::Bytes && type != ftString && type != ftMemo &&
           type != ftBlob;
}

void CheckField(TFuzzInput& input, const TTargetDialect& dialect) {
    const auto type = static_cast<TFieldType>(input.Byte() % kFieldTypeCount);
    const TFieldValue value = ValueFor(type, input);
    TMemoryDataSet dataSet("mdFuzz");
    dataSet.DefineField("F", type);
    try {
        dataSet.AppendRecord({value});
    } catch (const Exception&) {
        return;  // the dataset does not hold such a value
    }
    const auto* text = std::get_if<std::string>(&value);
    const auto* moment = std::get_if<TDateTimeValue>(&value);
    const bool wideYear = moment != nullptr && type != TFieldType::ftTime &&
                          (moment->days < kFirstDayOfYear1 || moment->days > kLastDayOfYear9999);
    dataSet.Open();
    std::string literal;
    try {
        literal = Written(
            [&](std::string& out) { AppendTargetFieldLiteral(out, dataSet.Fields(0), dialect); });
    } catch (const EValueNotHeld& e) {
        // SQLite keeps numbers as doubles: NaN and -0 are lost, and so are decimals of more
        // than 15 digits. PostgreSQL keeps no NUL in a text, and only UTF-8.
        const auto* real = std::get_if<double>(&value);
        const auto* bcd = std::get_if<TBcdValue>(&value);
        const bool notHeld =
            &dialect == &Sqlite()
                ? (real != nullptr && (std::isnan(*real) || (*real == 0 && std::signbit(*real)))) ||
                      (bcd != nullptr && SignificantDigits(BcdDecimal(bcd->units)) > 15)
                : text != nullptr && !IsBinaryType(type) &&
                      (text->find('\0') != std::string::npos || !PostgresTakesUtf8(*text));
        Check(notHeld || wideYear, "only values the engine cannot hold are refused", e.Reason());
        return;
    } catch (const EInvalidOp&) {
        Check(MayHaveNoLiteral(type), "only types without a literal form are refused");
        return;
    }
    if (&dialect == &Sqlite()) {
        CheckSqliteField(type, value, literal);
    } else {
        CheckPostgresField(type, value, literal);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    const std::uint8_t choice = input.Byte();
    const bool postgres = (choice & 4) != 0;
    if ((choice & 8) != 0) {
        CheckField(input, postgres ? Postgres() : Sqlite());
        return 0;
    }
    const auto piece = static_cast<TPiece>(choice % 4);
    const double real = piece == TPiece::Real ? input.Number<double>() : 0.0;
    const std::string_view bytes = input.Rest();
    if (postgres) {
        CheckPostgres(piece, bytes, real);
    } else {
        CheckSqlite(piece, bytes, real);
    }
    return 0;
}
