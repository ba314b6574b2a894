// Row changes written back inside an open transaction, each under a savepoint of its own, so that
// a change that fails (or touches other than the rows it should) is undone alone and the others
// stay. An engine may send later changes before earlier ones have answered; outcomes still come
// back one per change, in the order the changes were added.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sources/engine/driver.h"

namespace kestrow {

// How many rows a change must touch to be kept.
enum class TRowsExpected {
    Any,  // whatever the statement touched is kept (an insert)
    One,  // exactly one row; otherwise the change is undone
};

struct TChangeOutcome {
    std::int64_t tag = 0;
    std::int64_t rows = 0;  // rows the statement touched (0 after a failure)
    bool kept = false;      // the change stays in the transaction
    std::exception_ptr error;  // the engine's failure, when the statement failed
};

class TChangeWriter {
  public:
    virtual ~TChangeWriter() = default;
    // Writes (or sends) one change; `tag` comes back with its outcome.
    void Add(std::string sql, TBoundValues params, TRowsExpected expected, std::int64_t tag) {
        DoAdd(std::move(sql), std::move(params), expected, tag);
    }
    // The outcomes known so far, in order.
    std::vector<TChangeOutcome> TakeReady() { return DoTake(false); }
    // The outcomes of every change added and not taken yet, waiting for them.
    std::vector<TChangeOutcome> TakeAll() { return DoTake(true); }

  protected:
    virtual void DoAdd(std::string sql, TBoundValues params, TRowsExpected expected,
                       std::int64_t tag) = 0;
    virtual std::vector<TChangeOutcome> DoTake(bool wait) = 0;
};

// The plain writer: SAVEPOINT, the statement and RELEASE (or ROLLBACK TO) one after another.
class TSavepointChangeWriter : public TChangeWriter {
  public:
    explicit TSavepointChangeWriter(TConnection& connection) : connection_(connection) {}

  protected:
    void DoAdd(std::string sql, TBoundValues params, TRowsExpected expected,
               std::int64_t tag) override;
    std::vector<TChangeOutcome> DoTake(bool) override;

  private:
    TConnection& connection_;
    std::vector<TChangeOutcome> outcomes_;
};

}  // namespace kestrow
