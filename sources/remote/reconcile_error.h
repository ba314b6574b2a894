// A change the application server refused, and what the client dataset does about it.
#pragma once

#include <string>

#include "generate/errors.h"

namespace kestrow {

// The kind of a change in the change log.
enum class TUpdateKind { ukModify, ukInsert, ukDelete };

// What becomes of a refused change once it has been reported:
//  raSkip    the change stays in the log, to be sent again later;
//  raAbort   it stays in the log, and so do all refused changes not yet reported;
//  raCancel  the change is undone: the row gets back the values it had when last fetched;
//  raMerge   the change is taken into the rows as if the server had accepted it;
//  raCorrect, raRefresh  taken as raSkip (the rows stay as the user left them).
enum class TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

// One refused change: the server's message, a context text, the error code and the previous
// error code.
class EReconcileError : public EDatabaseError {
  public:
    EReconcileError(std::string message, std::string context, int errorCode, int previousError)
        : EDatabaseError(std::move(message)),
          context_(std::move(context)),
          errorCode_(errorCode),
          previousError_(previousError) {}
    const std::string& Context() const { return context_; }
    int ErrorCode() const { return errorCode_; }
    int PreviousError() const { return previousError_; }

  private:
    std::string context_;
    int errorCode_;
    int previousError_;
};

}  // namespace kestrow
