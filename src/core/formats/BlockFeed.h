// BlockFeed: the 64-byte block feed of the hashes (MD5, SHA-256). Input given in pieces
// of any size reaches the block function in whole blocks; the start of a block not yet
// complete waits here until more input or the padding closes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace quorvane {

class BlockFeed final {
public:
    // `blocks(p, n)` takes n whole 64-byte blocks starting at p.
    template <class Blocks>
    void update(std::span<const uint8_t> data, Blocks&& blocks) {
        if (data.empty()) return;  // an empty span may have no address to copy from
        const uint8_t* p = data.data();
        size_t n = data.size();
        length_ += n;
        if (buffered_ > 0) {
            const size_t take = std::min(n, 64 - buffered_);
            std::memcpy(buffer_ + buffered_, p, take);
            buffered_ += take, p += take, n -= take;
            if (buffered_ < 64) return;
            blocks(buffer_, size_t(1));
            buffered_ = 0;
        }
        blocks(p, n / 64);
        const size_t whole = n / 64 * 64;
        if (n > whole) std::memcpy(buffer_, p + whole, n - whole);
        buffered_ = n - whole;
    }

    // Closes the message: the waiting bytes, 0x80, zeros to 56 mod 64, then the length in
    // bits in eight bytes, high byte first when `bigEndian`, else low byte first.
    template <class Blocks>
    void finish(bool bigEndian, Blocks&& blocks) {
        uint8_t tail[128] = {};
        std::memcpy(tail, buffer_, buffered_);
        tail[buffered_] = 0x80;
        const size_t tailSize = buffered_ < 56 ? 64 : 128;
        const uint64_t bits = length_ * 8;
        for (size_t i = 0; i < 8; ++i) {
            tail[bigEndian ? tailSize - 1 - i : tailSize - 8 + i] = uint8_t(bits >> (8 * i));
        }
        blocks(static_cast<const uint8_t*>(tail), tailSize / 64);
        buffered_ = 0;
    }

private:
    uint64_t length_ = 0;      // bytes given so far
    uint8_t buffer_[64] = {};  // the start of a block not yet complete
    size_t buffered_ = 0;
};

}  // namespace quorvane
