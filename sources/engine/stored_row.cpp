/*
 * Encodes a result row into one byte string and decodes single values back out of it. Each column
 * starts with a tag byte: null, a value, a date followed by its seven calendar parts, or an
 * unreadable value followed by its error message. Bit flags on the tag announce an exact text and
 * an unheld error appended after the value. Numbers take seven bits per byte with a continuation
 * bit, signed ones zigzag-mapped first. StoreRow writes the columns in order and ReadStoredValue
 * walks them from the start, so reading column n first parses columns 0 to n-1.
 */
#include "stored_row.h"

#include <cstring>

#include "generate/field_type.h"

namespace kestrow {

namespace {

// Tags stay below 0x10, so the two flags below can be OR'd in and masked off again by ReadValue;
// kUnreadable is always written bare, without flags.
enum : char { kNull = 0, kValue = 1, kDateWithParts = 2, kUnreadable = 3 };
// Added to the tag of a value followed by the engine's exact text of it, and of one followed by
// the error of a field that cannot hold it.
constexpr char kWithExact = 0x10;
constexpr char kWithUnheld = 0x20;

// Flags for the trailing texts; ReadValue reads exact before unheld, so writers must append them
// in that order.
char ExtraTags(const TFieldData& data) {
    return static_cast<char>((data.exact.empty() ? 0 : kWithExact) |
                             (data.unheld.empty() ? 0 : kWithUnheld));
}

// Little-endian groups of seven bits, high bit set on every byte but the last. Example: 300 is
// 0b1_0010_1100, written as 0xAC (0x2C plus the continuation bit), then 0x02.
void PutNumber(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Zigzag form keeps small negatives short: 0 -> 0, -1 -> 1, 1 -> 2, -2 -> 3; value >> 63 is all
// ones for a negative value, so the XOR flips the shifted bits.
void PutSigned(std::string& out, std::int64_t value) {
    PutNumber(out, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

[[noreturn]] void RowCutShort() {
    throw EDatabaseError("A stored row is cut short");
}

// Cursor over a stored row; any read past the end throws "A stored row is cut short" instead of
// reading out of range.
class TReader {
  public:
    explicit TReader(std::string_view row) : row_(row) {}
    char Byte() {
        if (at_ >= row_.size()) RowCutShort();
        return row_[at_++];
    }
    // At most ten bytes are read (shifts 0 to 63); a tenth byte that still carries the
    // continuation bit is treated as a broken row.
    std::uint64_t Number() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto byte = static_cast<unsigned char>(Byte());
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) return value;
        }
        RowCutShort();
    }
    std::int64_t Signed() {
        const std::uint64_t value = Number();
        // Undoes PutSigned: ~(value & 1) + 1 is 0 for an even value and all ones for an odd one.
        // Example: 3 gives 1 ^ ~0 = -2.
        return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
    }
    std::string_view Bytes(std::size_t size) {
        // Written as a subtraction so that a huge size cannot wrap around; at_ never exceeds
        // row_.size().
        if (row_.size() - at_ < size) RowCutShort();
        const std::string_view bytes = row_.substr(at_, size);
        at_ += size;
        return bytes;
    }

  private:
    std::string_view row_;
    std::size_t at_ = 0;
};

void PutText(std::string& out, std::string_view exact) {
    PutNumber(out, exact.size());
    out.append(exact);
}

// Reads (or passes over) one value whose presence byte was `tag`.
void ReadValue(TReader& reader, TValueKind kind, char fullTag, TFieldData& data) {
    // Strips the flags, leaving the tag that tells whether calendar parts follow.
    const char tag = static_cast<char>(fullTag & ~(kWithExact | kWithUnheld));
    switch (kind) {
        case TValueKind::Integer:
            data.integer = reader.Signed();
            break;
        case TValueKind::Real: {
            const std::string_view bytes = reader.Bytes(sizeof data.real);
            std::memcpy(&data.real, bytes.data(), sizeof data.real);
            break;
        }
        case TValueKind::DateTime:
            data.dateTime.days = static_cast<std::int32_t>(reader.Signed());
            data.dateTime.msecs = static_cast<std::int32_t>(reader.Signed());
            data.hasParts = tag == kDateWithParts;
            if (data.hasParts) {
                TDateTimeParts& parts = data.parts;
                parts.date.year = static_cast<int>(reader.Signed());
                parts.date.month = static_cast<int>(reader.Signed());
                parts.date.day = static_cast<int>(reader.Signed());
                parts.time.hour = static_cast<int>(reader.Signed());
                parts.time.minute = static_cast<int>(reader.Signed());
                parts.time.second = static_cast<int>(reader.Signed());
                parts.time.msec = static_cast<int>(reader.Signed());
            }
            break;
        case TValueKind::Bytes:
            // The view points into the row, so the row's text must outlive data.
            data.bytes = reader.Bytes(reader.Number());
            break;
    }
    if ((fullTag & kWithExact) != 0) data.exact = reader.Bytes(reader.Number());
    if ((fullTag & kWithUnheld) != 0) data.unheld = reader.Bytes(reader.Number());
}

}  // namespace

void StoreValue(TValueKind kind, bool hasValue, const TFieldData& data, std::string& out) {
    if (!hasValue) {
        out.push_back(kNull);
        return;
    }
    TFieldData plain = data;
    plain.hasParts = false;
    // Dates written here carry no parts, whatever data.hasParts says; only StoreRow writes
    // kDateWithParts.
    out.push_back(static_cast<char>(kValue | ExtraTags(data)));
    switch (kind) {
        case TValueKind::Integer:
            PutSigned(out, plain.integer);
            break;
        case TValueKind::Real:
            out.append(reinterpret_cast<const char*>(&plain.real), sizeof plain.real);
            break;
        case TValueKind::DateTime:
            PutSigned(out, plain.dateTime.days);
            PutSigned(out, plain.dateTime.msecs);
            break;
        case TValueKind::Bytes:
            PutNumber(out, plain.bytes.size());
            out.append(plain.bytes);
            break;
    }
    if (!data.exact.empty()) PutText(out, data.exact);
    if (!data.unheld.empty()) PutText(out, data.unheld);
}

void StoreRow(TResultCursor& cursor, const std::vector<TColumnInfo>& columns, std::string& out) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        TFieldData data;
        bool hasValue = false;
        try {
            hasValue = cursor.Read(static_cast<int>(i), data);
        } catch (const EDatabaseError& error) {
            // A value the field's type cannot hold fails when it is read, not when it is kept.
            out.push_back(kUnreadable);
            PutNumber(out, error.Message().size());
            out.append(error.Message());
            continue;
        }
        const TValueKind kind = ValueKindOf(columns[i].type);
        // Nulls, non-date columns and dates read without parts take the plain form shared with
        // StoreValue.
        if (!hasValue || kind != TValueKind::DateTime || !data.hasParts) {
            StoreValue(kind, hasValue, data, out);
            continue;
        }
        // The calendar parts as the engine's text gave them go along.
        out.push_back(static_cast<char>(kDateWithParts | ExtraTags(data)));
        PutSigned(out, data.dateTime.days);
        PutSigned(out, data.dateTime.msecs);
        const TDateTimeParts& parts = data.parts;
        for (int part : {parts.date.year, parts.date.month, parts.date.day, parts.time.hour,
                         parts.time.minute, parts.time.second, parts.time.msec}) {
            PutSigned(out, part);
        }
        if (!data.exact.empty()) PutText(out, data.exact);
        if (!data.unheld.empty()) PutText(out, data.unheld);
    }
}

bool ReadStoredValue(std::string_view row, const std::vector<TColumnInfo>& columns, int column,
                     TFieldData& data) {
    TReader reader(row);
    // Unbounded: column must be below the row's column count, otherwise the walk runs off the end
    // and throws "cut short".
    for (int i = 0;; ++i) {
        const char tag = reader.Byte();
        if (tag == kUnreadable) {
            const std::string_view message = reader.Bytes(reader.Number());
            // The error kept at store time is raised only when this very column is asked for;
            // other reads pass over it.
            if (i == column) throw EDatabaseError(std::string(message));
            continue;
        }
        if (i == column) {
            if (tag == kNull) return false;
            ReadValue(reader, ValueKindOf(columns[static_cast<std::size_t>(i)].type), tag, data);
            return true;
        }
        if (tag != kNull) {
            // Skipped values are decoded into a scratch record just to move the reader past them.
            TFieldData skipped;
            ReadValue(reader, ValueKindOf(columns[static_cast<std::size_t>(i)].type), tag,
                      skipped);
        }
    }
}

}  // namespace kestrow
