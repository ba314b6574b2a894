// The late-bound value of the application-server calls: what a call by member name takes and
// gives back. A default-constructed value is empty (unassigned), as opposed to null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow {

enum class TVariantKind { Empty, Null, Integer, Float, Boolean, Text, Bytes, Array, Object };

class TVariant {
  public:
    TVariant() = default;

    static TVariant Null();
    static TVariant Integer(std::int64_t value);
    static TVariant Float(double value);
    static TVariant Boolean(bool value);
    static TVariant Text(std::string value);
    static TVariant Bytes(std::string value);
    // A one-dimensional array whose first item has the index `lowerBound`.
    static TVariant Array(int lowerBound, std::vector<TVariant> items);
    // An object living on the server object's stream (a provider object of an older server).
    static TVariant Object(std::uint64_t handle);

    TVariantKind Kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == TVariantKind::Empty; }
    bool IsNull() const { return kind_ == TVariantKind::Null; }
    bool IsArray() const { return kind_ == TVariantKind::Array; }
    bool IsObject() const { return kind_ == TVariantKind::Object; }

    // The typed contents; asking for another kind than the value holds throws
    // kestrow::Exception "Invalid variant type conversion".
    std::int64_t AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    const std::string& AsText() const;   // Text
    const std::string& AsBytes() const;  // Bytes
    std::uint64_t AsObject() const;

    // Arrays: bounds and items (items()[0] has the index LowBound()).
    int LowBound() const;
    int HighBound() const;
    const std::vector<TVariant>& Items() const;

    // The value as text: empty and null give "", integers their digits, floats their general
    // form with the given decimal separator, booleans "True"/"False", texts and bytes
    // themselves. Arrays and objects throw "Invalid variant type conversion".
    std::string ToText(std::string_view decimalSeparator = ".") const;

    bool operator==(const TVariant& other) const = default;

  private:
    explicit TVariant(TVariantKind kind) : kind_(kind) {}
    [[noreturn]] static void ConversionError();

    TVariantKind kind_ = TVariantKind::Empty;
    std::int64_t integer_ = 0;  // Integer, Boolean (0/1), Object (the handle), Array (lower bound)
    double float_ = 0;
    std::string text_;             // Text, Bytes
    std::vector<TVariant> items_;  // Array
};

}  // namespace kestrow
