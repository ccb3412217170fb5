// XMIDI decoding: the EVNT stream read byte by byte into absolute-tick events, and the
// walk of an IFF tree that finds the streams.
#include "core/audio/XMIDI.h"

#include <algorithm>
#include <string>

namespace quorvane::XMIDI {

namespace {

// Reads the stream left to right; every read names what it was reading when it fails.
struct Reader {
    ByteView data;
    size_t pos = 0;

    bool atEnd() const { return pos >= data.size(); }

    uint8_t byte(const char* what) {
        if (pos >= data.size()) throw FormatError(std::string("truncated XMIDI ") + what);
        return data[pos++];
    }

    // Standard MIDI variable-length number, saturating at varlenLimit.
    int64_t varlen() {
        int64_t value = 0;
        while (true) {
            const uint8_t b = byte("varlen");
            // Compares before shifting: at 2^33 or more the next shift would reach varlenLimit, so
            // the value is pinned there, and further continuation bytes are still consumed until
            // one has bit 7 clear. The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200.
            value = value >= varlenLimit >> 7 ? varlenLimit : std::min<int64_t>((value << 7) | (b & 0x7F), varlenLimit);
            if (!(b & 0x80)) return value;
        }
    }

    // `count` bytes; fails with "truncated XMIDI <what>" when fewer remain.
    ByteView take(int64_t count, const char* what) {
        // `pos` never passes the end, so the subtraction cannot wrap, whereas `pos + count` might
        // overflow; the sign is tested before the cast to unsigned.
        if (count < 0 || uint64_t(count) > data.size() - pos) throw FormatError(std::string("truncated XMIDI ") + what);
        ByteView out = data.subspan(pos, size_t(count));
        pos += size_t(count);
        return out;
    }
};

// Status, the variable-length count of `payload` and the payload: the written form of a
// system-exclusive or meta event.
Bytes withLength(std::initializer_list<uint8_t> head, ByteView payload) {
    Bytes out(head);
    const Bytes length = putVarlen(int64_t(payload.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace

std::optional<int> channelLength(uint8_t status) {
    // The low nibble is the channel and is masked off: 0x93 matches 0x90 and gives 2.
    for (const auto& [high, length] : channelLengths) {
        if ((status & 0xF0) == high) return length;
    }
    return std::nullopt;
}

void sequences(const std::vector<IFFNode>& nodes, ByteView bytes, std::vector<Bytes>& into) {
    for (const IFFNode& node : nodes) {
        if (node.id == "FORM" && node.type == "XMID") {
            for (const IFFNode& child : node.children) {
                if (child.id != "EVNT") continue;
                const ByteView data = child.data(bytes);
                // Copied, so the streams stay valid after `bytes` is gone.
                into.emplace_back(data.begin(), data.end());
            }
        } else if (node.isContainer()) {
            sequences(node.children, bytes, into);
        }
    }
}

std::vector<Event> decode(ByteView evnt) {
    std::vector<Event> events;
    Reader in{evnt};
    int64_t tick = 0;
    int64_t serial = 0;
    // Events are stored in decoding order, not time order: a note-off sits before later events
    // with smaller ticks. Sorting by tick, then order, then serial gives the playing order.
    auto emit = [&](int64_t at, int64_t order, Bytes bytes) {
        events.push_back(Event{at, order, serial++, std::move(bytes)});
    };
    while (!in.atEnd()) {
        const size_t position = in.pos;
        const uint8_t status = in.byte("varlen");
        if (status < 0x80) {
            // Delays add up, so 0x7F 0x7F 0x0A moves on 127 + 127 + 10 = 264 ticks.
            tick += status;
        } else if (status == 0xF0 || status == 0xF7) {
            const int64_t count = in.varlen();
            emit(tick, 1, withLength({status}, in.take(count, "sysex")));
        } else if (status == 0xFF) {
            const uint8_t type = in.byte("meta event");
            const int64_t count = in.varlen();
            emit(tick, 1, withLength({status, type}, in.take(count, "meta payload")));
            // The end-of-track event is emitted first, so it is the last one; bytes after it are
            // ignored.
            if (type == 0x2F) break;
        } else if ((status & 0xF0) == 0x90) {
            const ByteView keyVelocity = in.take(2, "note");
            const int64_t duration = in.varlen();
            emit(tick, 2, Bytes{status, keyVelocity[0], keyVelocity[1]});
            // A note at tick 100 lasting 48 ends at 148 with order 0, ahead of a note-on at 148
            // that may repeat the key. With duration 0 it ends at 100 with order 3, behind its own
            // note-on. `tick` itself does not move.
            emit(tick + duration, duration == 0 ? 3 : 0, Bytes{uint8_t(0x80 | (status & 0x0F)), keyVelocity[0], 0});
        } else if (const auto length = channelLength(status)) {
            const ByteView data = in.take(*length, "channel event");
            Bytes bytes{status};
            bytes.insert(bytes.end(), data.begin(), data.end());
            emit(tick, 1, std::move(bytes));
        } else {
            // Reached by 0xF1 to 0xF6 and 0xF8 to 0xFE; `position` is the offset of the status
            // byte itself.
            throw FormatError("bad XMIDI status " + std::to_string(status) + " at " + std::to_string(position));
        }
    }
    return events;
}

Bytes putVarlen(int64_t count) {
    if (count <= 0) return {0};
    Bytes groups;
    while (count > 0) {
        groups.push_back(uint8_t(count & 0x7F));
        count >>= 7;
    }
    // The groups were collected lowest first, so they are reversed: 200 gives 0x48, 0x01, then
    // 0x01 0x48, and with the continuation bit 0x81 0x48.
    Bytes out(groups.rbegin(), groups.rend());
    for (size_t i = 0; i + 1 < out.size(); ++i) out[i] |= 0x80;
    return out;
}

}  // namespace quorvane::XMIDI
