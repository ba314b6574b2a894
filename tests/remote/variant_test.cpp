// The late-bound value: its text form and its protocol form.
#include "sources/remote/variant.h"

#include <gtest/gtest.h>

#include "generate/errors.h"
#include "sources/remote/variant_proto.h"

namespace kestrow {
namespace {

// ToText takes the decimal separator, so 2.5 with "," gives 2,5, and 1e20 uses an E exponent;
// empty and null both give the empty text, and bytes keep an embedded NUL.
TEST(VariantTest, TextForms) {
    const std::pair<TVariant, std::string> cases[] = {
        {TVariant(), ""},
        {TVariant::Null(), ""},
        {TVariant::Integer(-42), "-42"},
        {TVariant::Float(2.5), "2,5"},
        {TVariant::Float(1e20), "1E20"},
        {TVariant::Boolean(true), "True"},
        {TVariant::Boolean(false), "False"},
        {TVariant::Text("Customers"), "Customers"},
        {TVariant::Bytes(std::string("a\0b", 3)), std::string("a\0b", 3)},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(value.ToText(","), text);
    }
    // Arrays and objects have no text form and throw instead.
    for (const TVariant& value : {TVariant::Array(0, {}), TVariant::Object(7)}) {
        EXPECT_THROW(value.ToText(), Exception);
    }
}

TEST(VariantTest, ArraysKeepTheirBoundsThroughTheProtocol) {
    // Nine items from low bound 5 give high bound 13 (5 + 9 - 1); the inner array with low bound
    // -1 checks that nested bounds come back too.
    const TVariant value = TVariant::Array(
        5, {TVariant::Text("a"), TVariant::Null(), TVariant(), TVariant::Integer(1),
            TVariant::Float(0.5), TVariant::Boolean(true), TVariant::Bytes("xy"),
            TVariant::Object(9), TVariant::Array(-1, {TVariant::Text("inner")})});
    remote::v1::Variant message;
    VariantToProto(value, message);
    const TVariant back = VariantFromProto(message);
    EXPECT_EQ(back, value);
    EXPECT_EQ(back.LowBound(), 5);
    EXPECT_EQ(back.HighBound(), 13);
    // Empty and null must stay apart after the protocol: item 2 was built empty, item 1 null.
    EXPECT_TRUE(back.Items()[2].IsEmpty());
    EXPECT_TRUE(back.Items()[1].IsNull());
}

TEST(VariantTest, WrongKindIsAConversionError) {
    try {
        TVariant::Text("x").AsInteger();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Invalid variant type conversion");
    }
    // Asking a non-array for its items is the same kind of error.
    EXPECT_THROW(TVariant::Integer(1).Items(), Exception);
}

}  // namespace
}  // namespace kestrow
