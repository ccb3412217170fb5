// FLC header check, frame index and the sub-chunk decoders.
#include "core/formats/Flic.h"

#include <algorithm>
#include <string>

#include "core/formats/FormatError.h"

namespace quorvane {

namespace {

// Peels off the lowest four bits each turn and puts their digit in front, so 18 gives "12". The
// test comes after the first digit, so 0 gives "0" rather than nothing. The value must not be
// negative: shifting right would then never reach 0. The chunk types passed in are unsigned 16-bit
// values.
std::string hex(int value) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[value & 15]);
        value >>= 4;
    } while (value != 0);
    return out;
}

}  // namespace

// Every read inside a sub-chunk goes through here and never passes the chunk's end.
struct FlicDecoder::Chunk {
    const Bytes& data;
    // Both positions are offsets in the whole file, not in the chunk, so error messages name the
    // place in the file.
    int64_t pos;
    int64_t end;

    [[noreturn]] void truncated(int64_t at) const {
        throw FormatError("truncated FLC chunk at " + std::to_string(at) + ", ending at " + std::to_string(end));
    }
    uint8_t byte() {
        if (pos >= end) truncated(pos);
        return data[size_t(pos++)];
    }
    int8_t signedByte() { return int8_t(byte()); }
    // Low byte first: the bytes 34 12 (hex) read as 0x1234.
    int word() {
        if (pos + 2 > end) truncated(pos);
        const int value = data[size_t(pos)] | data[size_t(pos) + 1] << 8;
        pos += 2;
        return value;
    }
    // Bulk copies bypass byte(), so they must ask here first. Comparing with what is left keeps
    // the sum of position and count out of the test.
    bool fits(int64_t count) const { return count <= end - pos; }
};

FlicDecoder::FlicDecoder(Bytes data) : FlicDecoder(std::make_shared<const Bytes>(std::move(data))) {}

// A null pointer becomes an empty buffer, so it fails below as a truncated header and data_ can be
// dereferenced everywhere else.
FlicDecoder::FlicDecoder(std::shared_ptr<const Bytes> data)
    : data_(data ? std::move(data) : std::make_shared<const Bytes>()) {
    const ByteView d = *data_;
    const auto size = int64_t(d.size());
    if (size < 128) throw FormatError("FLC header is truncated");
    if (u16(d, 4) != 0xAF12) throw FormatError("not an FLC file");
    const int declared = u16(d, 6);
    width_ = u16(d, 8);
    height_ = u16(d, 10);
    // The product is taken in 64 bits because two 16-bit sides can exceed an int.
    if (width_ == 0 || height_ == 0 || int64_t(width_) * height_ > maxPixels) {
        throw FormatError("invalid FLC dimensions " + std::to_string(width_) + "x" + std::to_string(height_));
    }
    if (u16(d, 12) != 8) throw FormatError("FLC is not 8-bit indexed");
    speed_ = u32(d, 16);

    // Index the frames before allocating the picture, so that a damaged file fails
    // before any memory is asked for.
    int64_t q = 128;
    // Stops at the declared count, so whatever follows, such as the ring frame that leads an FLC
    // back to its start, is neither checked nor indexed.
    while (size - q >= 6 && int64_t(frames_.size()) < declared) {
        const int64_t chunkSize = u32(d, q);
        const int type = u16(d, q + 4);
        // A size below the 6-byte chunk head is refused; a size of 0 would also keep q in place
        // forever.
        if (chunkSize <= 5 || chunkSize > size - q) throw FormatError("invalid FLC chunk at " + std::to_string(q));
        if (type == 0xF1FA) {
            // advance() reads the sub-chunk count at byte 6 and starts on the sub-chunks at byte
            // 16, relying on this check.
            if (chunkSize < 16) throw FormatError("truncated FLC frame at " + std::to_string(q));
            frames_.emplace_back(q, chunkSize);
        } else if (type != 0xF100 && type != 18) {
            throw FormatError("unexpected FLC top-level chunk 0x" + hex(type));
        }
        q += chunkSize;
    }
    if (int64_t(frames_.size()) < declared) {
        throw FormatError("FLC declares " + std::to_string(declared) + " frames but contains " +
                          std::to_string(frames_.size()));
    }
    frameCount_ = declared;
    // The first frame may hold only changes, so it needs a defined picture to build on: colour 0
    // throughout and a black palette.
    pixels_.assign(size_t(width_) * size_t(height_), 0);
    palette_.assign(768, 0);
}

bool FlicDecoder::advance() {
    if (index_ >= int(frames_.size())) return false;
    const Bytes& data = *data_;
    // The constructor has checked that this range lies inside the file, so staying below e is
    // enough for the reads that follow.
    const auto [f, size] = frames_[size_t(index_)];
    const int64_t e = f + size;
    const int count = u16(data, f + 6);
    int64_t p = f + 16;
    for (int i = 0; i < count; ++i) {
        if (p + 6 > e) throw FormatError("truncated FLC frame chunk");
        const int64_t chunkSize = u32(data, p);
        const int type = u16(data, p + 4);
        if (chunkSize < 6 || chunkSize > e - p) throw FormatError("invalid FLC frame chunk");
        decodeChunk(type, p + 6, p + chunkSize);
        p += chunkSize;
    }
    // Reached only when every sub-chunk decoded. After a throw the index stays, but sub-chunks
    // already decoded have left their changes in the picture and palette.
    ++index_;
    return true;
}

std::optional<FlicFrame> FlicDecoder::nextFrame() {
    if (!advance()) return std::nullopt;
    return FlicFrame{pixels_, palette_};
}

void FlicDecoder::decodeChunk(int type, int64_t from, int64_t end) {
    Chunk chunk{*data_, from, end};
    switch (type) {
        case 4: palettePackets(chunk, false); break;
        case 7: deltaFLC(chunk); break;
        case 11: palettePackets(chunk, true); break;
        case 12: deltaFLI(chunk); break;
        case 13: std::fill(pixels_.begin(), pixels_.end(), 0); break;
        case 15: byteRun(chunk); break;
        case 16: copy(from, end); break;
        case 18:
        case 0xF100: break;
        default: throw FormatError("unsupported FLC chunk 0x" + hex(type));
    }
}

// Each packet skips some colours, then sets a run of them; c carries over between packets. Skip 2
// and count 3 at the start set colours 2 to 4 (palette bytes 6 to 14) and leave c at 5.
void FlicDecoder::palettePackets(Chunk& chunk, bool sixBit) {
    const int packets = chunk.word();
    int c = 0;
    for (int i = 0; i < packets; ++i) {
        c += chunk.byte();
        int k = chunk.byte();
        // A count byte cannot hold 256, so 0 stands for it; that fits only when c is still 0.
        if (k == 0) k = 256;
        if (c + k > 256) throw FormatError("FLC palette packet exceeds 256 colours");
        for (int j = 0; j < 3 * k; ++j) {
            const int v = chunk.byte();
            // 6-bit levels widen to 8 bits by repeating their top bits (32 gives 130).
            // Levels above 63 do not occur in the game's movies; they saturate.
            palette_[size_t(3 * c + j)] = uint8_t(sixBit ? std::min(255, (v << 2) | (v >> 4)) : v);
        }
        c += k;
    }
}

void FlicDecoder::deltaFLC(Chunk& chunk) {
    const int64_t w = width_;
    // Counts only lines that get a packet count; skipped lines do not use it up.
    int lines = chunk.word();
    int64_t y = 0;
    while (lines > 0) {
        int packets = 0;
        while (true) {
            const int word = chunk.word();
            // Sets the line's last pixel, which pairs starting at an even x cannot reach in an odd
            // width. It does not end the line: more words are read until a packet count comes.
            if ((word & 0xC000) == 0x8000) {
                if (y >= height_) throw FormatError("FLC SS2 last pixel exceeds frame");
                pixels_[size_t(y * w + w - 1)] = uint8_t(word & 0xFF);
            } else if ((word & 0xC000) == 0xC000) {
                // The word is a negative 16-bit number of lines: 0xFFFE moves down 2. Landing
                // exactly on height_ passes here, but the checks before any pixel is written
                // refuse it.
                y += 65536 - word;
                if (y > height_) throw FormatError("FLC SS2 line skip exceeds frame");
            } else {
                packets = word;
                break;
            }
        }
        if (y >= height_) throw FormatError("FLC SS2 line exceeds frame");
        uint8_t* line = pixels_.data() + y * w;
        int64_t x = 0;
        for (int i = 0; i < packets; ++i) {
            x += chunk.byte();
            const int c = chunk.signedByte();
            if (c >= 0) {
                // Counts are in pairs of pixels, so c = 3 copies 6 bytes; the skip before them is
                // in single pixels.
                if (x + 2 * c > w || !chunk.fits(2 * c)) throw FormatError("truncated FLC SS2 literal");
                std::copy_n(data_->begin() + long(chunk.pos), 2 * c, line + x);
                chunk.pos += 2 * c;
                x += 2 * c;
            } else {
                const uint8_t first = chunk.byte();
                const uint8_t second = chunk.byte();
                if (x + 2 * int64_t(-c) > w) throw FormatError("FLC SS2 repeat exceeds line");
                for (int k = 0; k < -c; ++k) {
                    line[x++] = first;
                    line[x++] = second;
                }
            }
        }
        ++y;
        --lines;
    }
}

// Unlike deltaFLC, names one block of consecutive lines and counts single pixels. A line with 0
// packets keeps the previous frame's pixels.
void FlicDecoder::deltaFLI(Chunk& chunk) {
    const int64_t w = width_;
    const int first = chunk.word();
    const int count = chunk.word();
    if (first + count > height_) throw FormatError("FLC LC lines exceed frame");
    for (int64_t y = first; y < first + count; ++y) {
        uint8_t* line = pixels_.data() + y * w;
        const int packets = chunk.byte();
        int64_t x = 0;
        for (int i = 0; i < packets; ++i) {
            x += chunk.byte();
            const int c = chunk.signedByte();
            if (c >= 0) {
                if (x + c > w || !chunk.fits(c)) throw FormatError("truncated FLC LC literal");
                std::copy_n(data_->begin() + long(chunk.pos), c, line + x);
                chunk.pos += c;
                x += c;
            } else {
                const uint8_t value = chunk.byte();
                if (x - c > w) throw FormatError("FLC run exceeds line");
                std::fill_n(line + x, -c, value);
                // c is negative here, so this moves right: from x = 10, c = -5 leads to 15.
                x -= c;
            }
        }
    }
}

// Rewrites every line in full. The count's sign means the opposite of that in the delta decoders:
// negative copies literal bytes, positive repeats one value.
void FlicDecoder::byteRun(Chunk& chunk) {
    const int64_t w = width_;
    for (int64_t y = 0; y < height_; ++y) {
        uint8_t* line = pixels_.data() + y * w;
        chunk.byte();  // the line's packet count; the width decides where the line ends
        int64_t x = 0;
        while (x < w) {
            const int t = chunk.signedByte();
            if (t == 0) throw FormatError("zero-length FLC BRUN run");
            if (t < 0) {
                if (x - t > w || !chunk.fits(-t)) throw FormatError("truncated FLC BRUN literal");
                std::copy_n(data_->begin() + long(chunk.pos), -t, line + x);
                chunk.pos -= t;
                x -= t;
            } else {
                const uint8_t value = chunk.byte();
                if (x + t > w) throw FormatError("FLC run exceeds line");
                std::fill_n(line + x, t, value);
                x += t;
            }
        }
    }
}

// Reads without a Chunk, relying on advance() for bounds. Surplus bytes are ignored and a short
// chunk is no error: 60000 bytes for a 320x200 picture leave its last 4000 pixels 0.
void FlicDecoder::copy(int64_t from, int64_t end) {
    const int64_t n = std::min<int64_t>(int64_t(pixels_.size()), end - from);
    std::copy_n(data_->begin() + long(from), n, pixels_.begin());
    std::fill(pixels_.begin() + long(n), pixels_.end(), 0);
}

}  // namespace quorvane
