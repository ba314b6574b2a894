// The start-up check of the providers over a statement (SQL=): each one only reads.
#pragma once

#include <vector>

#include "appserver/config.h"
#include "appserver/server_log.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {

// Asks each statement provider's database whether its statement leaves the data as it was. One
// that may change data is an EConfigError naming the file and the provider's line. A database
// that cannot be reached now is written to the log and checked again at every read, which runs
// with no right to change anything anyway.
void CheckStatementProviders(const TServerConfig& config, const std::vector<TAlias>& aliases,
                             TServerLog& log);

}  // namespace kestrow::appserver
