/*
 * Splits a ";"-separated text into trimmed, non-empty names, in order.
 */
#include "generate/field_list.h"

namespace kestrow {

std::vector<std::string> SplitFieldList(const std::string& names) {
    std::vector<std::string> list;
    std::size_t start = 0;
    // The test uses <= so that the piece after the last ";" is taken too; "city; ;id" gives "city"
    // and "id", and an empty text gives one empty piece, which is skipped.
    while (start <= names.size()) {
        std::size_t end = names.find(';', start);
        if (end == std::string::npos) end = names.size();
        const std::string name = names.substr(start, end - start);
        const auto first = name.find_first_not_of(" \t");
        if (first != std::string::npos) {
            list.push_back(name.substr(first, name.find_last_not_of(" \t") - first + 1));
        }
        start = end + 1;
    }
    return list;
}

}  // namespace kestrow
