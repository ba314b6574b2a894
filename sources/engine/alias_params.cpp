// An alias's parameters, as the drivers read them. The alias file itself is aliases.cpp's.
#include <algorithm>
#include <string_view>

#include "sources/engine/aliases.h"

namespace kestrow {
namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool SameAliasKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperAscii(x) == UpperAscii(y);
           });
}

std::string TAlias::Param(const std::string& key) const {
    for (const auto& [name, value] : params) {
        if (SameAliasKey(name, key)) return value;
    }
    return {};
}

bool TAlias::HasParam(const std::string& key) const {
    return std::any_of(params.begin(), params.end(),
                       [&](const auto& param) { return SameAliasKey(param.first, key); });
}

}  // namespace kestrow
