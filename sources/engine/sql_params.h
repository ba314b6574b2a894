// Parameter references in SQL text: a colon outside quotes (single, double or back quotes) that is
// not followed by a second colon starts a reference whose name runs to the next blank, line break,
// ")", "," or ";". Two colons outside quotes stand for one literal colon.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrow {

struct TSqlParamScan {
    std::string sql;                  // the text to send: "::" outside quotes made ":"
    std::vector<std::string> params;  // names of the references, in order of appearance
};

// Which quotes hide a colon.
enum class TParamQuotes {
    SingleDoubleBack,  // as a statement is prepared
    SingleDouble,      // as a script lists its parameters
};

// Scans `text`; every reference is replaced by "?" in `sql`, so the text can be prepared with
// positional parameters.
TSqlParamScan ScanSqlParams(std::string_view text,
                            TParamQuotes quotes = TParamQuotes::SingleDoubleBack);

// Whether `text` holds a reference or a "::" outside quotes, that is, whether scanning would
// change it.
bool HasParamSyntax(std::string_view text, TParamQuotes quotes = TParamQuotes::SingleDoubleBack);

// The names of the references in `text`, each once, in order of first appearance.
std::vector<std::string> ParamNames(std::string_view text, TParamQuotes quotes);

// The same list for a text given in pieces that end at line breaks (a name never runs over one),
// such as the lines of a script read piece by piece; a quote open at the end of a piece stays
// open into the next.
class TParamNameList {
  public:
    explicit TParamNameList(TParamQuotes quotes) : quotes_(quotes) {}
    void Add(std::string_view piece);
    std::vector<std::string> Take() { return std::move(names_); }

  private:
    TParamQuotes quotes_;
    char open_ = 0;
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

}  // namespace kestrow
