// Bound values as libpq takes them: each value's text, its length and its type OID.
#pragma once

#include <libpq-fe.h>

#include <vector>

#include "sources/engine/driver.h"
#include "sources/engine/postgres/pg_types.h"

namespace kestrow {

class TPgParams {
  public:
    // Converts every value. PostgreSQL keeps no NUL byte in a text, and libpq reads a text
    // parameter only up to its first one: a value holding one would reach the server cut, and
    // could then find (or write) another row. Such a value throws EDatabaseError naming its field.
    explicit TPgParams(const TBoundValues& params);
    TPgParams(const TPgParams&) = delete;
    TPgParams& operator=(const TPgParams&) = delete;

    int Count() const { return static_cast<int>(values_.size()); }
    const Oid* Types() const { return types_.data(); }
    const char* const* Values() const { return values_.data(); }
    const int* Lengths() const { return lengths_.data(); }

  private:
    std::vector<TPgParam> texts_;
    std::vector<const char*> values_;
    std::vector<int> lengths_;
    std::vector<Oid> types_;
};

}  // namespace kestrow
