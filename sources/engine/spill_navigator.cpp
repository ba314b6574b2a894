#include "spill_navigator.h"

namespace kestrow {

TSpillNavigator::TSpillNavigator(std::unique_ptr<TResultCursor>) {}
TSpillNavigator::~TSpillNavigator() = default;

}  // namespace kestrow
