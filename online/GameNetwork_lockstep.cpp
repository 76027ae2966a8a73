// The lock-step input exchange: each side reads its pad once a frame, uses
// the word B frames later, sends words in batches of D and runs a frame only
// once the peer's word for it is there.
#include <algorithm>

#include "input/GameInput.h"
#include "online/GameNetwork.h"

namespace kdcs::net {

// Does nothing until the set-up is done and SetReady was called. Frame numbers restart at 0 on
// both rings. remoteInputAvailable_ starts at 0, so ExchangeInput uses no word before
// ApplyRemoteInputs has looked at the remote ring.
void GameNetwork::BeginBattleSync() {
    if (!setupDone_ || !ready_) return;
    readyExchange_ = 1;
    synchronised_ = 0;
    firstBatchSeen_ = 0;
    remoteInputAvailable_ = 0;
    localWordsSent_ = 0;
    lastApplied_ = 0;
    resendWait_ = 0;
    // Both sides start with delay_ zero words waiting. With a delay of 6, frames 0 to 5 run on
    // empty input, and the word read at frame 0 is used at frame 6.
    localRing_.Reset(delay_);
    remoteRing_.Reset(delay_);
    // Batches of an earlier exchange must not be taken for this one's.
    inputsQueue_.clear();
    for (DrawNote& n : localDraws_) n = DrawNote{};
    for (DrawNote& n : remoteDraws_) n = DrawNote{};
}

// The local word is queued before the stall check, so a waiting side still sends batches to its
// peer. PopForUse lowers the count behind remoteInputAvailable_ without updating the flag, so
// ApplyRemoteInputs must run again before the next exchange.
void GameNetwork::ExchangeInput(const CXDInput* device, IJVS* board) {
    GameInputs& inputs = Inputs();
    inputs.UpdateForNetplay(device, board);
    SendLocalInputs();
    if (!remoteInputAvailable_) return;
    lastLocalWord_ = localRing_.PopForUse();
    lastRemoteWord_ = remoteRing_.PopForUse();
    inputs.InjectPlayerInput(lastLocalWord_, localDevice_);
    inputs.InjectPlayerInput(lastRemoteWord_, remoteDevice_);
}

void GameNetwork::SendInputsBatch(uint32_t first, const uint32_t* words, uint32_t n, uint32_t drawCounter) {
    uint8_t p[kInputsHeaderSize + 4 * kMaxInputWords] = {};
    // The clamp comes before the length is worked out, because the receiver rejects a batch whose
    // size differs from the header plus four bytes a word.
    n = std::min(n, kMaxInputWords);
    const uint32_t length = kInputsHeaderSize + 4 * n;
    PutU16(p, static_cast<uint16_t>(length));
    PutU16(p + 2, kPacketInputs);
    PutU32(p + 4, first);
    p[8] = static_cast<uint8_t>(n);
    PutU32(p + 12, drawCounter);
    for (uint32_t i = 0; i < n; ++i) PutU32(p + kInputsHeaderSize + 4 * i, words[i]);
    SendToPeer(p, length);
}

void GameNetwork::SendLocalInputs() {
    CGameInput& record = Inputs().Record(GameInputs::kPlayerGroup, localDevice_);
    // The first D words are always empty on both sides.
    if (localWordsSent_ == 0) record.raw.held = 0;
    localRing_.Push(record.raw.held);
    // Nothing leaves until a whole batch is waiting. With batch_ 4, the fourth push sends frames 0
    // to 3 and the eighth sends 4 to 7.
    if (batch_ == 0 || localRing_.PendingSend() < batch_) return;
    uint32_t words[kMaxInputWords];
    uint32_t n = 0;
    for (uint32_t i = 0; i < batch_; ++i) {
        const uint32_t w = localRing_.PopForSend();
        if (n < kMaxInputWords) words[n++] = w;
    }
    const uint32_t counter = DrawCounter();
    // The note and the packet both carry the batch's first frame, so localWordsSent_ may only
    // advance after them.
    NoteDrawCounter(true, localWordsSent_, counter);
    SendInputsBatch(localWordsSent_, words, n, counter);
    localWordsSent_ += n;
}

// Checks an arriving batch and files it by first frame. The rings stay untouched here;
// ApplyRemoteInputs moves the words over in order.
void GameNetwork::HandleInputs(const ReceivedPacket& r) {
    const uint32_t n = r.data[8];
    const uint32_t f = GetU32(&r.data[4]);
    // Only batches of the running exchange, shaped as both sides agreed.
    const bool shaped = readyExchange_ && batch_ != 0 && r.size == kInputsHeaderSize + 4 * n && n == batch_ &&
                        f % batch_ == 0;
    // Frame 0 passes even when already applied, and ApplyRemoteInputs then skips the repeat. Other
    // batches must lie at most one ring length past lastApplied_; the 64-bit sum keeps that limit
    // from wrapping.
    const bool inWindow = f == 0 || (f > lastApplied_ && static_cast<uint64_t>(f) <= uint64_t{lastApplied_} + InputRing::kSize);
    // The division is reached only for a shaped batch, where batch_ is not 0. With batch_ 4 the
    // queue holds at most 52 batches.
    if (!shaped || !inWindow || inputsQueue_.size() >= InputRing::kSize / batch_ + 2) {
        ++counters_.inputsRejected;
        return;
    }
    // The queue stays sorted by first frame without duplicates, so late datagrams fall into place:
    // 12 arriving after 8 and 16 goes between them.
    size_t at = inputsQueue_.size();
    for (size_t i = 0; i < inputsQueue_.size(); ++i) {
        const uint32_t qf = GetU32(&inputsQueue_[i].data[4]);
        if (qf == f) {
            ++counters_.duplicatesDropped;
            return;
        }
        if (qf > f) {
            at = i;
            break;
        }
    }
    inputsQueue_.insert(inputsQueue_.begin() + static_cast<std::ptrdiff_t>(at), r);
    inputsQueue_[at].from = PeerAddress{};
    ++counters_.inputsQueued;
    counters_.maxInputsQueue = std::max(counters_.maxInputsQueue, static_cast<uint32_t>(inputsQueue_.size()));
}

// f is the first frame of the last batch the peer applied, so the answer is the batch after it.
// With batch_ 4 and f 8, it holds frames 12 to 15 and needs 16 words already sent.
void GameNetwork::AnswerResendFrom(uint32_t f) {
    if (batch_ == 0 || localWordsSent_ == 0) return;
    const uint64_t s = localWordsSent_, want = uint64_t{f} + 2 * batch_;
    if (s < want) return;
    // A lead of exactly 200 still works, since fewer than batch_ further words wait unsent. With
    // batch_ 4, f 8 and 208 sent, the newest word is at most frame 210, while frame 12's slot is
    // reused by 212.
    if (s > want && s - f > InputRing::kSize) {
        Fail(kFailResendBeyondRing);
        return;
    }
    uint32_t words[kMaxInputWords];
    const uint32_t n = std::min(batch_, kMaxInputWords);
    for (uint32_t i = 0; i < n; ++i) words[i] = localRing_.WordOfFrame(f + batch_ + i);
    ++counters_.resendAnswers;
    // A draw counter of 0 means none: the counter of that time is not kept with the words, and
    // NoteDrawCounter ignores 0.
    SendInputsBatch(f + batch_, words, n, 0);
}

void GameNetwork::AnswerResendAll() {
    if (batch_ == 0 || localWordsSent_ == 0) return;
    uint32_t words[kMaxInputWords];
    const uint32_t n = std::min(batch_, kMaxInputWords);
    for (uint32_t i = 0; i < n; ++i) words[i] = localRing_.WordOfFrame(i);
    ++counters_.resendAnswers;
    SendInputsBatch(0, words, n, 0);
}

void GameNetwork::AskForInputs() {
    ++counters_.resendRequests;
    // lastApplied_ is 0 both before and after batch 0, so firstBatchSeen_ decides whether to ask
    // for the start or for what follows lastApplied_.
    if (firstBatchSeen_) {
        uint8_t p[kResendFromSize] = {};
        PutU16(p, kResendFromSize);
        PutU16(p + 2, kPacketResendFrom);
        PutU32(p + 4, lastApplied_);
        SendToPeer(p, kResendFromSize);
    } else {
        SendHeaderOnly(kPacketResendAll);
    }
}

void GameNetwork::NoteDrawCounter(bool local, uint32_t first, uint32_t counter) {
    if (counter == 0 || batch_ == 0) return;
    // Batches share slots, so the stored first frame must match too. With batch_ 4, frames 12 and
    // 812 both land in slot 3.
    const uint32_t slot = (first / batch_) % InputRing::kSize;
    DrawNote& mine = (local ? localDraws_ : remoteDraws_)[slot];
    mine = DrawNote{first, counter, true};
    const DrawNote& other = (local ? remoteDraws_ : localDraws_)[slot];
    if (!other.valid || other.first != first) return;
    ++counters_.drawChecks;
    if (other.counter != counter) ++counters_.drawMismatches;
}

void GameNetwork::ApplyRemoteInputs() {
    if (inputsQueue_.empty()) {
        // Only an empty queue counts up this wait. With batch_ 4, five empty calls pass and the
        // sixth asks; the counter then restarts at 1, so the next request comes five calls later.
        if (resendWait_ > batch_) {
            AskForInputs();
            resendWait_ = 0;
        }
        if (resendWait_ <= batch_) ++resendWait_;
    } else {
        resendWait_ = 0;
    }
    size_t consumed = 0;
    uint32_t applied = 0;
    for (; consumed < inputsQueue_.size(); ++consumed) {
        const ReceivedPacket& p = inputsQueue_[consumed];
        const uint32_t f = GetU32(&p.data[4]);
        const uint32_t n = p.data[8];
        if (f != 0 && f <= lastApplied_) {
            ++counters_.batchesSkipped;
            continue;
        }
        // A gap ends the run and leaves the batch queued for a later call. With batches of 4 and
        // lastApplied_ 8, batch 12 fits but 16 must wait. If something was applied in this call,
        // the request is left to the next one.
        if (f != 0 && f - n != lastApplied_) {
            if (applied == 0) AskForInputs();
            break;
        }
        if (f == 0 && firstBatchSeen_) {
            ++counters_.batchesSkipped;
            continue;
        }
        // Batch 4 would pass the gap test when lastApplied_ is still 0, so this check keeps it
        // from being used ahead of batch 0.
        if (f != 0 && !firstBatchSeen_) {
            AskForInputs();
            break;
        }
        if (f == 0) firstBatchSeen_ = 1;
        // Every word of the batch: it follows R directly (or is the first).
        for (uint32_t i = 0; i < n; ++i) {
            if (!remoteRing_.Push(GetU32(&p.data[kInputsHeaderSize + 4 * i]))) {
                Fail(kFailRemoteRingFull);
                break;
            }
        }
        // This is the batch's first frame, not its last, as the gap test and the resend request
        // expect.
        lastApplied_ = f;
        NoteDrawCounter(false, f, GetU32(&p.data[12]));
        ++applied;
        ++counters_.batchesApplied;
    }
    inputsQueue_.erase(inputsQueue_.begin(), inputsQueue_.begin() + static_cast<std::ptrdiff_t>(consumed));
    // Counts the delay's zero words as well, so the first frames can run before a batch has
    // arrived.
    remoteInputAvailable_ = remoteRing_.PendingUse() > 0 ? 1 : 0;
}

}  // namespace kdcs::net
