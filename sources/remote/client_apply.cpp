// The client dataset's named applies: each apply is sent under a name of its own, and one whose
// answer was lost is kept, exactly as sent, until an answer settles it.
#include <algorithm>
#include <random>

#include "kestrow_remote.pb.h"
#include "sources/remote/client_dataset.h"
#include "sources/remote/remote_errors.h"
#include "sources/remote/unsettled_apply.h"

namespace kestrow {

namespace {

// A failed transport under an apply, with the news that the changes are still in the log.
ETransportError EApplyNotAnswered(const ETransportError& e, int changes) {
    const std::string kept = changes == 1 ? "The change is kept" : "The changes are kept";
    return ETransportError(e.Message() + "\n" + kept +
                               "; Apply Updates sends them again when the server can be reached.",
                           e.Details());
}

// 128 random bits as 32 hexadecimal digits.
std::string NewApplyId() {
    std::random_device random;
    std::string id;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t bits = random();
        static constexpr char kDigits[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4) id += kDigits[(bits >> shift) & 0xF];
    }
    return id;
}

}  // namespace

std::string TvgClientDataSet::UnsettledApplyId() const {
    return unsettled_ ? unsettled_->id : std::string();
}

void TvgClientDataSet::NameApply(const std::vector<std::uint32_t>& rows, int maxErrors) {
    auto apply = std::make_unique<TUnsettledApply>();
    apply->id = NewApplyId();
    apply->delta = NewDelta();
    apply->maxErrors = maxErrors;
    for (std::uint32_t row : rows) {
        AddChange(apply->delta, row, status_[row], nullptr);
        apply->rows.push_back(row);
        apply->statuses.push_back(status_[row]);
        apply->values.push_back(status_[row] == TRowStatus::Deleted ? std::vector<TFieldValue>()
                                                                    : store_.RowValues(row));
    }
    unsettled_ = std::move(apply);
}

const std::string& TvgClientDataSet::NameWriteThrough(const remote::v1::Delta& delta) {
    if (!unsettled_ || !unsettled_->writeThrough ||
        unsettled_->delta.SerializeAsString() != delta.SerializeAsString()) {
        unsettled_ = std::make_unique<TUnsettledApply>();
        unsettled_->id = NewApplyId();
        unsettled_->delta = delta;
        unsettled_->maxErrors = 0;
        unsettled_->writeThrough = true;
    }
    return unsettled_->id;
}

int TvgClientDataSet::SendNamedApply(std::vector<std::uint32_t>& refusedRows, bool& rolledBack) {
    // A write-through change is no part of the log: its post was given up.
    if (unsettled_->writeThrough) {
        unsettled_.reset();
        return 0;
    }
    remote::v1::ApplyUpdatesReply reply;
    const auto send = [this, &reply] {
        Server().AS_ApplyUpdatesNamed(providerName_, unsettled_->id, unsettled_->delta,
                                      unsettled_->maxErrors, reply);
    };
    try {
        try {
            send();
        } catch (const ESessionLost&) {
            // The session broke under the call: once more on a new one. Its name makes sending
            // it again safe.
            send();
        }
    } catch (const ETransportError& e) {
        // No answer: the apply stays unsettled, to be sent again under its name.
        throw EApplyNotAnswered(e, ChangeCount());
    } catch (...) {
        unsettled_.reset();  // the server answered: nothing of it was applied
        throw;
    }
    const std::unique_ptr<TUnsettledApply> apply = std::move(unsettled_);
    std::vector<bool> refused(apply->rows.size(), false);
    for (const auto& error : reply.errors()) {
        const auto index = error.columns_size() > 0 ? error.columns(0).integer() : -1;
        if (index >= 0 && index < static_cast<std::int64_t>(refused.size())) {
            refused[static_cast<std::size_t>(index)] = true;
            refusedRows.push_back(apply->rows[static_cast<std::size_t>(index)]);
        }
    }
    rolledBack = reply.rolled_back();
    std::vector<std::uint32_t> sent = apply->rows;
    for (std::size_t i = 0; i < sent.size() && !rolledBack; ++i) {
        const std::uint32_t row = sent[i];
        if (refused[i] || apply->statuses[i] == TRowStatus::Deleted) continue;
        const bool same = status_[row] == apply->statuses[i] && store_.RowValues(row) == apply->values[i];
        if (same || status_[row] == TRowStatus::Dead) continue;
        // The server took the row as it was sent; what was changed here since stays in the log,
        // as a change of that row.
        originals_[row] = apply->values[i];
        if (status_[row] == TRowStatus::Inserted) status_[row] = TRowStatus::Modified;
        sent[i] = kNoRow;
    }
    Settle(sent, reply);
    return reply.error_count();
}

}  // namespace kestrow
