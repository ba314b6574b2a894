// The engines the program knows, found by the DRIVER value of an alias. Each engine is a folder
// of its own under sources/engine/ and one line of the table in drivers.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sources/engine/driver.h"

namespace kestrow {

// The driver for a DRIVER value (upper case, as aliases keep it); nullptr when no engine answers
// to it.
std::unique_ptr<TDriver> FindDriver(std::string_view driverName);

// The driver for an alias's DRIVER value; throws EDatabaseError for an unknown one.
std::unique_ptr<TDriver> CreateDriver(const std::string& driverName);

}  // namespace kestrow
