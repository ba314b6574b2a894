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

// Reads a share to its end, formatting each record as the writer places it: with a dialect the
// "(...)" of its values, in the classic form its whole values clause.
void ReadShare(TDataSet& share, const TGenerateRequest& request, const TShareBuffering& buffering,
               TShareQueue& queue) {
    TChunk chunk;
    const auto handOver = [&] {
        const bool taken = queue.Put(std::move(chunk));
        chunk = TChunk();
        chunk.text.reserve(buffering.chunkBytes + buffering.chunkBytes / 4);
        return taken;
    };
    chunk.text.reserve(buffering.chunkBytes + buffering.chunkBytes / 4);
    try {
        std::string columns;
        const std::vector<const TField*> fields = SelectedFields(share, request, columns);
        const TTargetDialect* dialect = request.shape.dialect;
        std::string clause;
        while (!share.AtEnd()) {
            if (dialect != nullptr) {
                const TField* failed = nullptr;
                try {
                    AppendTargetRecord(chunk.text, fields, *dialect, failed);
                } catch (const EValueNotHeld&) {
                    chunk.failure = std::current_exception();
                    chunk.failedField = failed->FieldName();
                    handOver();
                    return;
                }
            } else {
                BuildValuesClause(fields, clause);
                chunk.text.append(clause);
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
        if (!chunk.ends.empty() && chunk.text.size() > chunk.ends.back()) {
            chunk.text.resize(chunk.ends.back());
        }
        chunk.failure = std::current_exception();
    }
    handOver();
}

// The readers' threads, stopped and joined however the writer leaves.
class TReaders {
  public:
    TReaders(const std::vector<TDataSet*>& shares, const TGenerateRequest& request,
             const TShareBuffering& buffering)
        : queues_(shares.size()) {
        for (auto& queue : queues_) queue = std::make_unique<TShareQueue>(buffering);
        try {
            for (std::size_t i = 0; i < shares.size(); ++i) {
                threads_.emplace_back(ReadShare, std::ref(*shares[i]), std::cref(request),
                                      std::cref(buffering), std::ref(*queues_[i]));
            }
        } catch (...) {
            StopAll();
            throw;
        }
    }
    ~TReaders() { StopAll(); }
    TReaders(const TReaders&) = delete;
    TReaders& operator=(const TReaders&) = delete;

    std::size_t Count() const { return queues_.size(); }
    TShareQueue& Queue(std::size_t share) { return *queues_[share]; }

  private:
    void StopAll() {
        for (auto& queue : queues_) queue->Stop();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

    std::vector<std::unique_ptr<TShareQueue>> queues_;
    std::vector<std::thread> threads_;
};

// Walks the records of every share in order; calls `record(text)` for each, `failed(chunk)` when
// a reader failed (it must throw).
template <typename Record, typename Failed>
void ForEachRecord(TReaders& readers, Record&& record, Failed&& failed) {
    for (std::size_t share = 0; share < readers.Count(); ++share) {
        while (true) {
            TChunk chunk = readers.Queue(share).Take();
            std::size_t start = 0;
            for (const std::size_t end : chunk.ends) {
                record(std::string_view(chunk.text).substr(start, end - start));
                start = end;
            }
            if (chunk.failure) failed(chunk);
            if (chunk.last) break;
        }
    }
}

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
        ForEachRecord(
            readers,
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
    ForEachRecord(
        readers,
        [&](std::string_view text) {
            if (host.CancelRequested()) {
                count = output.GoBack();
                throw EGenerationCancelled(count, CancelMessage(request.sourceLabel, output));
            }
            statements.OpenRecord().append(text);
            statements.CloseRecord();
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
