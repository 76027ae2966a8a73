/*
 * Builds and takes apart the framed messages that pass between client and hub. Writer appends
 * fields behind a length slot that Finish fills in last; NextMessage cuts one frame from the front
 * of the received bytes and leaves its body for a Reader. Reader checks bounds before it reads and
 * remembers a failure, so a caller can read all the fields in the order they were written and ask
 * Ok or AtEnd once.
 */
#include "store/HubWire.h"

#include <cstring>

#include "store/StoreWorld.h"

namespace plat::store::wire {

Writer::Writer(uint16_t type, uint32_t request) {
    bytes_.reserve(64);
    // Four bytes are held for the length, which is unknown until Finish overwrites them.
    U32(0);
    U16(type);
    U32(request);
}

void Writer::U16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void Writer::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Writer::Str(const std::string& s) {
    const size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    U16(static_cast<uint16_t>(n));
    Bytes(s.data(), n);
}

void Writer::Bytes(const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (size) bytes_.insert(bytes_.end(), p, p + size);
}

void Writer::Lobby(const LobbySnapshot& lobby) {
    U64(lobby.id);
    U64(lobby.owner);
    U8(lobby.members);
    const size_t n = lobby.data.size() > kMaxLobbyKeys ? kMaxLobbyKeys : lobby.data.size();
    U8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        Str(lobby.data[i].first);
        Str(lobby.data[i].second);
    }
}

const std::vector<uint8_t>& Writer::Finish() {
    const size_t len = bytes_.size() - 4;
    // An oversized message is emptied rather than cut short, so callers must check for an empty
    // result.
    if (len > kMaxMessage) {
        bytes_.clear();
        return bytes_;
    }
    for (int i = 0; i < 4; ++i) bytes_[static_cast<size_t>(i)] = static_cast<uint8_t>(len >> (8 * i));
    return bytes_;
}

bool Reader::Need(size_t k) {
    // at_ never passes n_, so this subtraction cannot wrap, while at_ + k could for a huge k.
    if (!ok_ || n_ - at_ < k) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t Reader::U8() { return Need(1) ? p_[at_++] : 0; }

uint16_t Reader::U16() {
    if (!Need(2)) return 0;
    const uint16_t v = static_cast<uint16_t>(p_[at_] | (p_[at_ + 1] << 8));
    at_ += 2;
    return v;
}

uint32_t Reader::U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p_[at_ + static_cast<size_t>(i)];
    at_ += 4;
    return v;
}

uint64_t Reader::U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p_[at_ + static_cast<size_t>(i)];
    at_ += 8;
    return v;
}

std::string Reader::Str(size_t maxBytes) {
    const uint16_t n = U16();
    if (!ok_ || n > maxBytes || !Need(n)) {
        ok_ = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(p_ + at_), n);
    at_ += n;
    return s;
}

bool Reader::Lobby(LobbySnapshot* out) {
    out->id = U64();
    out->owner = U64();
    out->members = U8();
    const uint8_t n = U8();
    out->data.clear();
    if (n > kMaxLobbyKeys) ok_ = false;
    for (uint8_t i = 0; ok_ && i < n; ++i) {
        std::string k = Str(kMaxKeyBytes);
        std::string v = Str(kMaxValueBytes);
        // A pair cut off halfway is not added, but pairs read before it stay in out, so use out
        // only when this returns true.
        if (ok_) out->data.emplace_back(std::move(k), std::move(v));
    }
    return ok_;
}

bool Reader::Fixed(uint8_t* out, size_t size) {
    if (!Need(size)) return false;
    std::memcpy(out, p_ + at_, size);
    at_ += size;
    return true;
}

const uint8_t* Reader::Rest(size_t* size) {
    if (!ok_) {
        *size = 0;
        return nullptr;
    }
    *size = n_ - at_;
    const uint8_t* r = p_ + at_;
    at_ = n_;
    return r;
}

Split NextMessage(const uint8_t* data, size_t size, Message* out, size_t* used) {
    *used = 0;
    if (size < 4) return Split::kNeedMore;
    const uint32_t len = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
    // The length does not count itself, so the least is 6: type and request id with no body.
    // Checking before the wait for more bytes keeps a huge length from making the caller buffer
    // for it.
    if (len < kHeader - 4 || len > kMaxMessage) return Split::kBad;
    if (size - 4 < len) return Split::kNeedMore;
    Reader r(data + 4, len);
    out->type = r.U16();
    out->request = r.U32();
    // body points into data without a copy and lasts only as long as that buffer; with 3 body
    // bytes, len is 9 and used becomes 13.
    out->body = r.Rest(&out->size);
    *used = 4 + static_cast<size_t>(len);
    return Split::kMessage;
}

}  // namespace plat::store::wire
