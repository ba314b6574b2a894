// Bound values as the binary protocol takes them: one MYSQL_BIND a value, with the storage it
// points to.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

class TMariaDbParams {
  public:
    // Converts every value; one the field type cannot send throws EDatabaseError.
    explicit TMariaDbParams(const TBoundValues& params);
    TMariaDbParams(const TMariaDbParams&) = delete;
    TMariaDbParams& operator=(const TMariaDbParams&) = delete;

    std::size_t Count() const { return binds_.size(); }
    MYSQL_BIND* Binds() { return binds_.empty() ? nullptr : binds_.data(); }

  private:
    struct TStorage {
        long long integer = 0;
        double real = 0;
        MYSQL_TIME time{};
        std::string text;
        unsigned long length = 0;
    };
    std::vector<TStorage> storage_;
    std::vector<MYSQL_BIND> binds_;
};

}  // namespace kestrow
