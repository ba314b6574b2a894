/*
 * Drives one bidirectional gRPC Session call through its own completion queue, with a fixed tag
 * for each kind of operation. Open starts the call and creates the object under the connect limit.
 * Call sends a request stamped with a new call id and reads one answer, and ReadNext reads further
 * answers to that request. A timeout, a lost connection or an answer out of order stores a text in
 * `broken_`, and CheckUsable fails every later call with that text.
 */
#include "sources/remote/session_stream.h"

#include "sources/remote/connect_failure.h"
#include "sources/remote/limit_text.h"
#include "sources/remote/remote_errors.h"

namespace kestrow {

namespace v1 = remote::v1;

namespace {

// How long closing waits for the server to end the stream before cutting it.
constexpr std::chrono::milliseconds kCloseLimit{1000};
// How long a wait goes before the waiting hook is called, and then how often.
constexpr std::chrono::milliseconds kQuietWait{100};
constexpr std::chrono::milliseconds kWaitSlice{30};

// Tags are small numbers carried as pointers; WaitFor turns them back into indexes and ignores 0
// and values from kTagCount up.
void* TagPointer(std::uintptr_t tag) { return reinterpret_cast<void*>(tag); }

}  // namespace

TSessionStream::TSessionStream(std::shared_ptr<grpc::Channel> channel, std::string peer,
                               std::chrono::milliseconds callLimit)
    : peer_(std::move(peer)),
      callLimit_(callLimit),
      channel_(std::move(channel)),
      stub_(v1::Broker::NewStub(channel_)) {}

TSessionStream::~TSessionStream() { Close(); }

void TSessionStream::Start(Tag tag) {
    pending_[tag] = true;
    done_[tag] = false;
    result_[tag] = false;
}

bool TSessionStream::WaitFor(Tag tag, Clock::time_point deadline) {
    // A wait longer than a moment hands the thread to the hook between slices.
    const auto quiet = Clock::now() + kQuietWait;
    bool hooked = false;
    const auto unhook = [&] {
        if (hooked) whileWaiting_(false);
        hooked = false;
    };
    while (!done_[tag]) {
        void* got = nullptr;
        bool ok = false;
        const auto now = Clock::now();
        auto until = deadline;
        // With a hook set, the first wait lasts until `quiet` and later waits last one slice.
        // Starting at t, the first timeout comes at t+100ms and the next at t+130ms, never past
        // `deadline`.
        if (whileWaiting_) until = std::min(deadline, std::max(quiet, now + kWaitSlice));
        const auto status = queue_.AsyncNext(&got, &ok, until);
        // Only a timeout before the real deadline calls the hook; a timeout at `deadline` itself,
        // or a queue that was shut down, returns false.
        if (status == grpc::CompletionQueue::TIMEOUT && until < deadline) {
            hooked = true;
            try {
                whileWaiting_(true);
            } catch (...) {
                unhook();
                throw;
            }
            continue;
        }
        if (status != grpc::CompletionQueue::GOT_EVENT) {
            unhook();
            return false;
        }
        const auto index = reinterpret_cast<std::uintptr_t>(got);
        if (index == 0 || index >= kTagCount) continue;
        pending_[index] = false;
        done_[index] = true;
        result_[index] = ok;
    }
    unhook();
    return true;
}

// Asks for the call's final status at most once and waits up to kCloseLimit for it; `finished_`
// records that it came, so Fail, ConnectFailed and Close share one Finish.
bool TSessionStream::FinishCall() {
    if (!finished_ && !pending_[kFinish]) {
        call_->Finish(&status_, TagPointer(kFinish));
        Start(kFinish);
    }
    if (!finished_ && WaitFor(kFinish, Clock::now() + kCloseLimit)) finished_ = true;
    return finished_;
}

void TSessionStream::Fail(const std::string& what) {
    // The server's own status text is used only when the status arrived and is not OK.
    std::string reason = FinishCall() && !status_.ok() ? status_.error_message()
                                                       : "the server ended the connection";
    broken_ = what + ": " + reason;
    throw ESessionLost(broken_);
}

void TSessionStream::ConnectFailed() {
    std::vector<std::string> details;
    std::string reason = "the server ended the connection";
    if (FinishCall() && !status_.ok()) {
        details.push_back(status_.error_message());
        if (!status_.error_details().empty()) details.push_back(status_.error_details());
        // The raw status texts go into the details, while the message uses the text
        // ConnectFailureText makes of the status.
        reason = ConnectFailureText(status_);
    }
    broken_ = "Cannot connect to " + peer_ + ": " + reason + ".";
    throw ETransportError(broken_, std::move(details));
}

void TSessionStream::TimedOut(const std::string& what) {
    // Cancelling ends the call on both sides, and `broken_` then makes every later call fail with
    // the same text.
    context_.TryCancel();
    broken_ = what;
    throw ETransportError(broken_);
}

void TSessionStream::CheckUsable() const {
    if (!call_) throw ETransportError("Not connected to " + peer_);
    if (!broken_.empty()) throw ETransportError(broken_);
}

void TSessionStream::Send(const v1::ClientMessage& message, Clock::time_point deadline) {
    call_->Write(message, TagPointer(kWrite));
    Start(kWrite);
    if (!WaitFor(kWrite, deadline)) TimedOut("No answer from " + peer_ + " within " + LimitText(callLimit_));
    if (!result_[kWrite]) Fail("The connection to " + peer_ + " was lost");
}

v1::ServerMessage& TSessionStream::Receive(Clock::time_point deadline, const std::string& member) {
    call_->Read(&reply_, TagPointer(kRead));
    Start(kRead);
    if (!WaitFor(kRead, deadline)) TimedOut("No answer from " + peer_ + " within " + LimitText(callLimit_));
    if (!result_[kRead]) Fail("The connection to " + peer_ + " was lost");
    // An answer with another call id breaks the stream for good, because later answers could no
    // longer be matched to their requests.
    if (reply_.call_id() != currentCallId_) {
        context_.TryCancel();
        broken_ = peer_ + " answered out of order";
        throw ETransportError(broken_);
    }
    // Server errors leave `broken_` empty, so the stream stays usable for the next call.
    if (reply_.has_error()) {
        const auto code = static_cast<TServerErrorCode>(reply_.error().code());
        if (code == TServerErrorCode::UnknownMember) {
            throw EServerError(code, FormatMessage("Method '%s' not supported by automation object",
                                                   member));
        }
        std::string message = reply_.error().message();
        if (message.empty()) message = "The application server failed (code " + std::to_string(reply_.error().code()) + ")";
        throw EServerError(code, std::move(message));
    }
    return reply_;
}

v1::Created TSessionStream::Open(const std::string& classId, const std::string& progId,
                                 std::chrono::milliseconds connectLimit,
                                 std::chrono::milliseconds spent) {
    // `spent` is time the connect already used. With a limit of 5000ms and 1200ms spent, the three
    // steps below share 3800ms; spending more than the limit gives a deadline of now.
    const auto deadline = Clock::now() + std::max(connectLimit - spent, std::chrono::milliseconds(0));
    const std::string noAnswer =
        "Cannot connect to " + peer_ + ": no server answered within " + LimitText(connectLimit) + ".";
    call_ = stub_->PrepareAsyncSession(&context_, &queue_);
    call_->StartCall(TagPointer(kStart));
    Start(kStart);
    if (!WaitFor(kStart, deadline)) TimedOut(noAnswer);
    if (!result_[kStart]) ConnectFailed();

    v1::ClientMessage create;
    currentCallId_ = nextCallId_++;
    create.set_call_id(currentCallId_);
    create.mutable_create()->set_class_id(classId);
    create.mutable_create()->set_prog_id(progId);
    call_->Write(create, TagPointer(kWrite));
    Start(kWrite);
    if (!WaitFor(kWrite, deadline)) TimedOut(noAnswer);
    if (!result_[kWrite]) ConnectFailed();

    call_->Read(&reply_, TagPointer(kRead));
    Start(kRead);
    if (!WaitFor(kRead, deadline)) TimedOut(noAnswer);
    if (!result_[kRead]) ConnectFailed();
    if (reply_.has_error()) {
        broken_ = "The object was not created";
        throw EServerError(static_cast<TServerErrorCode>(reply_.error().code()),
                           reply_.error().message());
    }
    if (!reply_.has_created() || reply_.call_id() != currentCallId_) {
        context_.TryCancel();
        broken_ = peer_ + " does not speak the protocol of Kestrow";
        throw ETransportError(broken_);
    }
    return reply_.created();
}

v1::ServerMessage& TSessionStream::Call(v1::ClientMessage& request, const std::string& member) {
    CheckUsable();
    currentCallId_ = nextCallId_++;
    request.set_call_id(currentCallId_);
    // Write and read share one deadline, so `callLimit_` bounds the whole round trip: with 30s and
    // a write that takes 2s, the answer has 28s.
    const auto deadline = Clock::now() + callLimit_;
    Send(request, deadline);
    return Receive(deadline, member);
}

v1::ServerMessage& TSessionStream::ReadNext(const std::string& member) {
    CheckUsable();
    // Each further answer gets a fresh limit and must carry the id of the request that started it.
    return Receive(Clock::now() + callLimit_, member);
}

void TSessionStream::Close() {
    whileWaiting_ = nullptr;  // the object goes: nothing else runs meanwhile
    if (call_) {
        // End the stream politely; a server that does not follow within the limit is cut off.
        bool ended = false;
        // WritesDone and a read may not start while another write or read is still in flight.
        if (broken_.empty() && !pending_[kWrite] && !pending_[kRead]) {
            call_->WritesDone(TagPointer(kWritesDone));
            Start(kWritesDone);
            if (WaitFor(kWritesDone, Clock::now() + kCloseLimit) && result_[kWritesDone]) {
                call_->Read(&reply_, TagPointer(kRead));
                Start(kRead);
                // After WritesDone, a failed read means the server closed its side too; if a
                // message comes instead, the stream counts as not ended and the call is cancelled.
                ended = WaitFor(kRead, Clock::now() + kCloseLimit) && !result_[kRead];
            }
        }
        if (!ended) context_.TryCancel();
        if (!finished_ && !pending_[kFinish]) {
            call_->Finish(&status_, TagPointer(kFinish));
            Start(kFinish);
        }
    }
    // The queue must be shut down and drained until Next returns false before it is destroyed.
    // Finish is requested above if it was not already, so the call's status event is among the
    // events drained.
    queue_.Shutdown();
    void* tag = nullptr;
    bool ok = false;
    while (queue_.Next(&tag, &ok)) {
    }
}

}  // namespace kestrow
