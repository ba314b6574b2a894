// QuoteText: the literal of any text reads back as that text, and is a single literal.
#include "fuzz/fuzz_support.h"
#include "fuzz/quoted_text.h"
#include "generate/literal.h"

using namespace kestrow;
using namespace kestrow::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    // Bytes up to the first 0xFF are existing text for the append check, and the rest, which may
    // hold more 0xFF bytes, is the text to quote; input without 0xFF leaves the text empty.
    const std::string_view prefix = input.Until('\xff');
    const std::string_view text = input.Rest();

    const std::string quoted = QuoteText(text);
    // An empty text writes nothing at all, not a pair of quotes.
    if (text.empty()) {
        Check(quoted.empty(), "the empty text gives empty output");
        return 0;
    }
    const auto back = UnquoteText(quoted);
    Check(back.has_value(), "the literal is well formed", quoted);
    Check(*back == text, "the literal reads back as the text", quoted);

    // Appending must keep the prefix and add exactly the literal that QuoteText gives.
    std::string appended(prefix);
    AppendQuotedText(appended, text);
    Check(appended == std::string(prefix) + quoted, "appending writes the same literal");
    return 0;
}
