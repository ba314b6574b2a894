// Moving among the rows of a result that has no key to seek by (a free SELECT, a view, a table
// without key): the rows read so far are kept in a spill file, so that any earlier row is one seek
// away. The statement runs once.
#pragma once

#include "sources/engine/row_navigator.h"

namespace kestrow {

class TSpillNavigator : public TRowNavigator {
  public:
    // Reads from `cursor`, which has not been moved yet.
    explicit TSpillNavigator(std::unique_ptr<TResultCursor> cursor);
    ~TSpillNavigator() override;
};

}  // namespace kestrow
