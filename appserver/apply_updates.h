// Changes of a client's Delta written to a table provider: every change in its own savepoint
// inside one transaction, refused changes reported in the packet of refused changes.
//
// Statements are built only from the provider's table name and the table's own field names,
// quoted by the engine; every value is a bound parameter. Rows are found by the provider's
// UPDATE MODE: the key fields (key), the key and the changed fields (changed) or every field the
// Delta carries (all, the default), each with its value before the change, a null by IS NULL.
#pragma once

#include <functional>
#include <vector>

#include "appserver/config.h"
#include "generate/errors.h"
#include "kestrow_remote.pb.h"
#include "sources/engine/aliases.h"

namespace kestrow::appserver {

// A Delta that does not fit the provider (unknown field, values missing); nothing was applied.
class EBadDelta : public Exception {
  public:
    using Exception::Exception;
};

// The client left before the changes were committed; they were undone.
class EClientGone : public Exception {
  public:
    using Exception::Exception;
};

// Positions of the columns of a refused-change row.
enum TErrorColumn {
    kErrorChangeIndex = 0,
    kErrorPreviousCode = 1,
    kErrorMessage = 2,
    kErrorContext = 3,
    kErrorAction = 4,
    kErrorCode = 5,
};
// The actions a refused-change row suggests.
enum TErrorAction { kActionSkip = 0, kActionAbort = 1 };

// Applies the Delta. With max_errors >= 0, more refusals than max_errors stop the run and undo
// every change (each refusal then suggests abort); otherwise the accepted changes are committed.
// Connection failures are thrown as engine errors, a malformed Delta as EBadDelta.
//
// `clientGone` is asked between changes and once more just before the commit: a client that has
// left gets nothing committed (the transaction is rolled back and EClientGone thrown), since it
// could never learn which of its changes were taken and would keep them all in its log.
remote::v1::ApplyUpdatesReply ApplyDelta(const std::vector<TAlias>& aliases,
                                         const TProviderConfig& provider,
                                         const remote::v1::ApplyUpdates& request,
                                         const std::function<bool()>& clientGone);

}  // namespace kestrow::appserver
