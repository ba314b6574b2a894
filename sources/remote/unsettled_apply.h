// The client dataset's apply that waits for its answer: named, and kept exactly as sent until an
// answer settles it.
#pragma once

#include <string>
#include <vector>

#include "kestrow_remote.pb.h"
#include "sources/remote/client_dataset.h"

namespace kestrow {

struct TvgClientDataSet::TUnsettledApply {
    std::string id;
    remote::v1::Delta delta;
    int maxErrors = -1;
    bool writeThrough = false;
    // Per change of the delta: its row, the row's status and its values when sent.
    std::vector<std::uint32_t> rows;
    std::vector<TRowStatus> statuses;
    std::vector<std::vector<TFieldValue>> values;
};

}  // namespace kestrow
