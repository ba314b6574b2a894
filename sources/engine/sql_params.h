// Parameter references in SQL text: a colon outside quotes (single, double or back quotes) that is
// not followed by a second colon starts a reference whose name runs to the next blank, line break,
// ")", "," or ";". Two colons outside quotes stand for one literal colon.
#pragma once

#include <string>
#include <vector>

namespace kestrow {

struct TSqlParamScan {
    std::string sql;                  // the text to send: "::" outside quotes made ":"
    std::vector<std::string> params;  // names of the references, in order of appearance
};

// Scans `text`; every reference is replaced by "?" in `sql`, so the text can be prepared with
// positional parameters.
TSqlParamScan ScanSqlParams(const std::string& text);

}  // namespace kestrow
