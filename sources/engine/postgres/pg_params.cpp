#include "sources/engine/postgres/pg_params.h"

#include <limits>

#include "generate/errors.h"

namespace kestrow {

namespace {

// "The value for field 'NAME'", or "A value" for a value that belongs to no field.
std::string ValueNamed(const TBoundValue& param) {
    return param.name.empty() ? std::string("A value") : "The value for field '" + param.name + "'";
}

}  // namespace

TPgParams::TPgParams(const TBoundValues& params) {
    texts_.reserve(params.size());
    for (const TBoundValue& param : params) {
        TPgParam text = PgParamText(param.type, param.value);
        // Only texts taken from the value itself can hold one: the others are written here.
        if (!text.isNull && text.text.find('\0') != std::string::npos) {
            throw EDatabaseError(ValueNamed(param) +
                                 " holds a NUL byte, which a PostgreSQL text cannot hold");
        }
        if (text.text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
            throw EDatabaseError(ValueNamed(param) + " is too long to send to PostgreSQL");
        }
        texts_.push_back(std::move(text));
    }
    values_.reserve(texts_.size());
    lengths_.reserve(texts_.size());
    types_.reserve(texts_.size());
    for (const TPgParam& text : texts_) {
        values_.push_back(text.isNull ? nullptr : text.text.c_str());
        lengths_.push_back(static_cast<int>(text.text.size()));
        types_.push_back(text.typeOid);
    }
}

}  // namespace kestrow
