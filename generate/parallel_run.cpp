#include "parallel_run.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "errors.h"
#include "output_file.h"
#include "statement.h"
#include "target_output.h"
#include "target_run.h"

namespace kestrow {

namespace {

// The text of each record of a share as the writer places it: with a dialect the "(...)" of its
// values, in the classic form its whole values clause.
class TRecordText {
  public:
    TRecordText(const TDataSet& share, const TGenerateRequest& request)
        : fields_(SelectedFields(share, request, columns_)), dialect_(request.shape.dialect) {}

    // Appends the current record's text. A value the target cannot hold throws EValueNotHeld, with
    // Failed() its field.
    void Append(std::string& text) {
        if (dialect_ != nullptr) {
            AppendTargetRecord(text, fields_, *dialect_, failed_);
        } else {
            BuildValuesClause(fields_, clause_);
            text.append(clause_);
        }
    }
    const TField* Failed() const { return failed_; }

  private:
    std::string columns_;
    const std::vector<const TField*> fields_;
    const TTargetDialect* dialect_;
    const TField* failed_ = nullptr;
    std::string clause_;
};

// Reads a share to its end on a thread of its own, handing its records' texts over in chunks.
void ReadShare(TDataSet& share, const TGenerateRequest& request, const TShareBuffering& buffering,
               TShareQueue& queue) {
    TChunk chunk = queue.Blank();
    const auto handOver = [&] {
        const bool taken = queue.Put(std::move(chunk));
        chunk = queue.Blank();
        return taken;
    };
    try {
        TRecordText texts(share, request);
        while (!share.AtEnd()) {
            try {
                texts.Append(chunk.text);
            } catch (const EValueNotHeld&) {
                chunk.text.resize(chunk.ends.empty() ? 0 : chunk.ends.back());
                chunk.failure = std::current_exception();
                chunk.failedField = texts.Failed()->FieldName();
                handOver();
                return;
            }
            chunk.ends.push_back(chunk.text.size());
            if (chunk.text.size() >= buffering.chunkBytes ||
                chunk.ends.size() >= buffering.chunkRecords) {
                if (!handOver()) return;
            }
            share.MoveNext();
        }
        chunk.last = true;
    } catch (...) {
        // A record half formatted when a reading failed is not handed over.
        chunk.text.resize(chunk.ends.empty() ? 0 : chunk.ends.back());
        chunk.failure = std::current_exception();
    }
    handOver();
}

// The readers' threads of every share but the first, which the writer reads itself; stopped and
// joined however the writer leaves.
class TReaders {
  public:
    TReaders(const std::vector<TDataSet*>& shares, const TGenerateRequest& request,
             const TShareBuffering& buffering)
        : shares_(shares),
          request_(request),
          buffering_(HeldBy(buffering, shares.size() - 1)),
          queues_(shares.size()) {
        for (std::size_t i = 1; i < shares.size(); ++i) {
            queues_[i] = std::make_unique<TShareQueue>(buffering_);
        }
        try {
            for (std::size_t i = 1; i < shares.size(); ++i) {
                threads_.emplace_back(ReadShare, std::ref(*shares[i]), std::cref(request),
                                      std::cref(buffering_), std::ref(*queues_[i]));
            }
        } catch (...) {
            StopAll();
            throw;
        }
    }
    ~TReaders() { StopAll(); }
    TReaders(const TReaders&) = delete;
    TReaders& operator=(const TReaders&) = delete;

    // Walks the records of every share in order; calls `record(text)` for each, `failed(chunk)`
    // when a reading failed (it must throw).
    template <typename Record, typename Failed>
    void ForEachRecord(Record&& record, Failed&& failed) {
        ReadFirstShare(record, failed);
        for (std::size_t share = 1; share < queues_.size(); ++share) {
            while (true) {
                TChunk chunk = queues_[share]->Take();
                std::size_t start = 0;
                for (const std::size_t end : chunk.ends) {
                    record(std::string_view(chunk.text).substr(start, end - start));
                    start = end;
                }
                if (chunk.failure) failed(chunk);
                if (chunk.last) break;
                queues_[share]->GiveBack(std::move(chunk));
            }
        }
    }

  private:
    // The first share, read here while the other readers run: its records as the others', a
    // failure as a chunk with no records before it.
    template <typename Record, typename Failed>
    void ReadFirstShare(Record& record, Failed& failed) {
        TDataSet& share = *shares_.front();
        TChunk failure;
        // Runs a step of the reading; false, with `failure` set, when it failed.
        const auto step = [&](auto&& run) {
            try {
                run();
                return true;
            } catch (...) {
                failure.failure = std::current_exception();
                return false;
            }
        };
        std::optional<TRecordText> texts;
        std::string text;
        bool ok = step([&] { texts.emplace(share, request_); });
        while (ok && !share.AtEnd()) {
            text.clear();
            try {
                texts->Append(text);
            } catch (const EValueNotHeld&) {
                failure.failure = std::current_exception();
                failure.failedField = texts->Failed()->FieldName();
                break;
            } catch (...) {
                failure.failure = std::current_exception();
                break;
            }
            record(std::string_view(text));
            ok = step([&] { share.MoveNext(); });
        }
        if (failure.failure) failed(failure);
    }

    void StopAll() {
        for (auto& queue : queues_) {
            if (queue) queue->Stop();
        }
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    const std::vector<TDataSet*>& shares_;
    const TGenerateRequest& request_;
    const TShareBuffering buffering_;
    std::vector<std::unique_ptr<TShareQueue>> queues_;  // [0] stays empty
    std::vector<std::thread> threads_;
};

// `columns`: the classic form's column list; `prepared`: a dialect's statements (made, and so
// checked, before any reader started).
void WriteInOrder(TReaders& readers, const TGenerateRequest& request, TGenerateHost& host,
                  const std::string& columns, const std::optional<TTableStatements>& prepared,
                  std::int64_t& count) {
    std::string progress;
    const auto showProgress = [&](std::int64_t records) {
        if (records % 10 != 0) return;
        FormatProgressText(progress, records);
        host.ShowProgressText(progress);
        host.ProcessMessages();
    };

    if (request.shape.dialect == nullptr) {
        const std::string lead =
            StatementLead("INSERT INTO " + request.tableName + " ", "(" + columns + ")");
        TOutputFile file(request.fileName);
        readers.ForEachRecord(
            [&](std::string_view clause) {
                if (host.CancelRequested()) {
                    file.Close();
                    throw EGenerationCancelled(count);
                }
                WriteStatement(file, lead, clause);
                ++count;
                showProgress(count);
            },
            [](const TChunk& chunk) { std::rethrow_exception(chunk.failure); });
        file.Close();
        return;
    }

    std::string before, after;
    AppendSchemaAround(request, *prepared, before, after);
    TScriptOutput output(request.fileName, request.shape);
    output.WriteSchema(before);
    TStatementAssembler statements(output, prepared->lead, prepared->end);
    std::int64_t record = request.firstRecordNumber;
    readers.ForEachRecord(
        [&](std::string_view text) {
            if (host.CancelRequested()) {
                count = output.GoBack();
                throw EGenerationCancelled(count, CancelMessage(request.sourceLabel, output));
            }
            statements.AddRecord(text);
            ++record;
            showProgress(record - request.firstRecordNumber);
        },
        [&](const TChunk& chunk) {
            count = output.GoBack();
            if (chunk.failedField.empty()) std::rethrow_exception(chunk.failure);
            try {
                std::rethrow_exception(chunk.failure);
            } catch (const EValueNotHeld& error) {
                throw EValueNotHeld(MessageOfValue(request.sourceLabel, record, chunk.failedField,
                                                   error.Reason()) +
                                    output.PartsNote());
            }
        });
    statements.Finish();
    output.Finish(after);
    count = output.Kept();
}

}  // namespace

std::int64_t SkipSharedRecords(const std::vector<TDataSet*>& shares, std::int64_t count) {
    std::int64_t skipped = 0;
    for (TDataSet* share : shares) {
        while (skipped < count && !share->AtEnd()) {
            share->MoveNext();
            ++skipped;
        }
    }
    return skipped;
}

std::int64_t GenerateInsertsInParallel(const std::vector<TDataSet*>& shares,
                                       const TGenerateRequest& request, TGenerateHost& host,
                                       const TShareBuffering& buffering) {
    // As with one reader: no records at all leave the output alone, records all skipped give an
    // output without any.
    TDataSet* first = nullptr;
    bool empty = true;
    for (TDataSet* share : shares) {
        empty = empty && share->AtEnd() && share->AtStart();
        if (first == nullptr && !share->AtEnd()) first = share;
    }
    const bool createsTable =
        request.shape.dialect != nullptr && request.shape.schema.createTable;
    if ((empty && !createsTable) || shares.empty()) return 0;
    if (first == nullptr) first = shares.front();
    return RunWithWindowDisabled(request, host, [&](std::int64_t& count) {
        // Names the writer checks (the columns, the conflict key) are checked before any reader
        // starts.
        std::string columns;
        std::optional<TTableStatements> prepared;
        if (request.shape.dialect == nullptr) {
            SelectedFields(*first, request, columns);
        } else {
            prepared = PrepareStatements(*first, request);
        }
        TReaders readers(shares, request, buffering);
        WriteInOrder(readers, request, host, columns, prepared, count);
    });
}

}  // namespace kestrow
