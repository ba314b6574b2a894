// The records and statements that the tests of target runs write and expect: an id and a double
// for each record, and the statements of the records from..to.
#pragma once

#include <cmath>
#include <limits>
#include <string>

#include "generate/generate_run.h"
#include "generate/memory_dataset.h"

namespace kestrow::testing {

// Asks to stop before record `stopAt` (counted from 1) is written.
class CancellingHost : public TGenerateHost {
  public:
    explicit CancellingHost(int stopAt) : stopAt_(stopAt) {}
    bool CancelRequested() override { return ++asked_ >= stopAt_; }

  private:
    int stopAt_;
    int asked_ = 0;
};

// ID and R (a double) for `count` records; record `nanAt` holds NaN.
inline void Fill(TMemoryDataSet& data, int count, int nanAt = 0) {
    data.DefineField("id", TFieldType::ftInteger);
    data.DefineField("r", TFieldType::ftFloat);
    for (int i = 1; i <= count; ++i) {
        const double r = i == nanAt ? std::numeric_limits<double>::quiet_NaN() : i + 0.5;
        data.AppendRecord({std::int64_t{i}, r});
    }
}

// The rows of records from..to as one statement.
inline std::string Statement(int from, int to, const std::string& table = "T") {
    std::string text = "INSERT INTO " + table + " \r\n(id, r)\r\nVALUES \r\n";
    for (int i = from; i <= to; ++i) {
        if (i > from) text += ",\r\n";
        text += "(" + std::to_string(i) + ", " + std::to_string(i) + ".5)";
    }
    return text + ";\r\n\r\n";
}

inline const std::string kBegin = "BEGIN;\r\n\r\n", kCommit = "COMMIT;\r\n\r\n";

}  // namespace kestrow::testing
