// The statement cutter and the parameter scan. The statements of a script, joined again, hold
// every non-blank character of its lines but the ";" and the terminator lines, in the same order;
// the scan of each statement replaces exactly its references.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "generate/errors.h"
#include "script/statement_cutter.h"
#include "sources/engine/sql_params.h"

using namespace kestrow;
using namespace kestrow::fuzz;

namespace {

bool IsBlank(char c) {
    // Space and every control byte count as blank; bytes above 127 become 128 to 255 through the
    // cast, so they are never blank.
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    return line;
}

// The characters that must survive cutting: everything but blanks and ";", from every line but
// the terminator lines. Lines end at CR LF, LF or a CR alone.
std::string Substance(std::string_view script, const TCutRules& rules) {
    std::string kept;
    while (!script.empty()) {
        const std::size_t end = script.find_first_of("\r\n");
        const std::string_view line = script.substr(0, end);
        // A last line without a break takes the rest of the script.
        std::size_t skip = script.size();
        if (end != std::string_view::npos) {
            // For example, "a\r\nb" gives end 1 and skip 3, while "a\rb" gives skip 2.
            skip = end + (script[end] == '\r' && end + 1 < script.size() && script[end + 1] == '\n'
                              ? 2
                              : 1);
        }
        script.remove_prefix(skip);
        const bool cutBySemicolon =
            rules.semicolonTerm && line.find(';') != std::string_view::npos;
        // An empty term means there are no terminator lines; without the emptiness test, every
        // blank line would match it.
        if (!cutBySemicolon && !rules.term.empty() && Trimmed(line) == rules.term) continue;
        for (const char c : line) {
            if (!IsBlank(c) && c != ';') kept.push_back(c);
        }
    }
    return kept;
}

// The same filter as Substance, applied to the joined statements so that the two can be compared.
std::string WithoutBlanks(std::string_view text) {
    std::string kept;
    for (const char c : text) {
        if (!IsBlank(c) && c != ';') kept.push_back(c);
    }
    return kept;
}

void CheckParamScan(const std::string& text, TParamQuotes quotes) {
    const TSqlParamScan scan = ScanSqlParams(text, quotes);
    const bool syntax = HasParamSyntax(text, quotes);
    if (!syntax) {
        Check(scan.sql == text && scan.params.empty(), "text without references is unchanged",
              text);
    } else {
        // "::" alone also counts as syntax the scan must change.
        Check(scan.sql != text, "text with references or \"::\" is changed", text);
    }
    const auto count = [](std::string_view s, char c) { return std::count(s.begin(), s.end(), c); };
    long questionMarksInNames = 0;
    for (const std::string& name : scan.params) questionMarksInNames += count(name, '?');
    // For example, a text holding one '?' with one reference whose name has no '?' must give a
    // statement holding 2.
    Check(count(scan.sql, '?') ==
              count(text, '?') - questionMarksInNames + static_cast<long>(scan.params.size()),
          "every reference becomes one \"?\"", text);
    // Each reference may grow by at most one character, its "?".
    Check(scan.sql.size() <= text.size() + scan.params.size(), "the scan only shortens", text);
    std::vector<std::string> distinct;
    for (const std::string& name : scan.params) {
        Check(name.find_first_of(" \t\r\n),;") == std::string::npos,
              "a name stops at a blank, line break, \")\", \",\" or \";\"", name);
        if (std::find(distinct.begin(), distinct.end(), name) == distinct.end()) {
            distinct.push_back(name);
        }
    }
    // ParamNames must list the names in order of their first reference, with duplicates dropped.
    Check(ParamNames(text, quotes) == distinct, "the name list is the scan's names, each once",
          text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TFuzzInput input(data, size);
    // The first byte picks the rules. For example, 0x0B sets semicolonTerm (bit 0), selects term
    // index 5 % 4 = 1, the empty term, and sets bit 3, which chooses SingleDouble quotes.
    const std::uint8_t choice = input.Byte();
    TCutRules rules;
    rules.semicolonTerm = (choice & 1) != 0;
    static const char* const kTerms[] = {"/", "", "GO", "@@"};
    rules.term = kTerms[(choice >> 1) % 4];
    const std::string script(input.Rest());

    TStatementCutter cutter(script, rules);
    std::string joined;
    // Starting at -1 lets the first statement's line pass the check.
    std::int64_t lastLine = -1;
    try {
        while (cutter.Next()) {
            const std::string& text = cutter.Text();
            Check(!text.empty(), "no empty statement", script);
            // Several statements may start on the same line, so the check allows equal numbers.
            Check(cutter.Line() >= lastLine, "the line number never goes back", script);
            Check(cutter.Offset() <= script.size(), "the offset stays within the script");
            lastLine = cutter.Line();
            joined += text;
            CheckParamScan(text, (choice & 8) ? TParamQuotes::SingleDouble
                                              : TParamQuotes::SingleDoubleBack);
        }
    } catch (const EDatabaseError&) {
        // Only a NUL byte may stop the cutting.
        Check(script.find('\0') != std::string::npos, "the cutter refuses only a NUL byte", script);
        return 0;
    }
    // Both sides drop blanks and ";", so the test compares only the characters that carry content.
    Check(WithoutBlanks(joined) == Substance(script, rules),
          "the statements hold every non-blank line of the script", script);
    return 0;
}
