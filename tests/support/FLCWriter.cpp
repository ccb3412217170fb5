/*
 * Builds FLC movies in memory, from single chunks up to a whole file, so that decoders can be
 * tested on known pictures. The encoders compare or scan pictures of width x height one-byte
 * pixels and return only a chunk's content; chunk() adds the header, frame() gathers sub-chunks,
 * and movie() puts the file header in front. The delta encoders describe only what differs between
 * two pictures, so their output is right only when the decoder holds exactly `previous` at that
 * point. everyChunkMovie joins all of this into one repeatable test movie.
 */
#include "support/FLCWriter.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "support/ByteWriter.h"
#include "support/FlexWriter.h"

namespace quorvane::test::FLCWriter {

namespace {

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Length of the run of equal values from `at`, at most `limit`, before `end`.
size_t runLength(ByteView row, size_t at, size_t end, size_t limit) {
    // The value at `at` counts itself, so the result is at least 1.
    size_t n = 1;
    while (at + n < end && n < limit && row[at + n] == row[at]) ++n;
    return n;
}

// Packets of a changed stretch of one line for LC: runs of 3 or more as negative
// counts, the rest as literals of at most 127. Each packet after the first gets a
// skip of 0. Returns the number of packets written.
int lcPackets(Bytes& out, ByteView row, size_t from, size_t to, int firstSkip) {
    int packets = 0;
    size_t x = from;
    while (x < to) {
        out.push_back(uint8_t(packets == 0 ? firstSkip : 0));
        // A run is stored as a negative signed byte, whose lowest value is -128. A run of 5 is
        // written as 0xFB, then the value once.
        const size_t run = runLength(row, x, to, 128);
        if (run >= 3) {
            out.push_back(uint8_t(int8_t(-int(run))));
            out.push_back(row[x]);
            x += run;
        } else {
            // The literal stops where a run of three begins, since that is cheaper as a packet of
            // its own. Shorter repeats stay inside it.
            size_t end = x;
            while (end < to && end - x < 127 && runLength(row, end, to, 3) < 3) ++end;
            if (end == x) end = x + 1;
            out.push_back(uint8_t(end - x));
            append(out, row.subspan(x, end - x));
            x = end;
        }
        ++packets;
    }
    return packets;
}

}  // namespace

// The stored size counts the six header bytes too: ten bytes of content give a size of 16.
Bytes chunk(int type, ByteView content) {
    Bytes out;
    putLE32(out, 0, uint32_t(6 + content.size()));
    appendLE16(out, type);
    append(out, content);
    return out;
}

// The frame's own fields take ten bytes: the 16-bit count of sub-chunks, then eight zeros. With
// the chunk header that makes 16 bytes before the first sub-chunk.
Bytes frame(const std::vector<Bytes>& subChunks) {
    Bytes content;
    appendLE16(content, int(subChunks.size()));
    content.resize(10, 0);
    for (const Bytes& sub : subChunks) append(content, sub);
    return chunk(Type::frame, content);
}

// Numbers go in low byte first. The frame count comes from `header` and is not checked against
// `chunks`.
Bytes movie(const Header& header, const std::vector<Bytes>& chunks) {
    Bytes out(128, 0);
    out[4] = uint8_t(header.magic & 0xFF);
    out[5] = uint8_t(header.magic >> 8);
    out[6] = uint8_t(header.frames & 0xFF);
    out[7] = uint8_t(header.frames >> 8);
    out[8] = uint8_t(header.width & 0xFF);
    out[9] = uint8_t(header.width >> 8);
    out[10] = uint8_t(header.height & 0xFF);
    out[11] = uint8_t(header.height >> 8);
    out[12] = uint8_t(header.depth & 0xFF);
    out[13] = uint8_t(header.depth >> 8);
    putLE32(out, 16, header.speed);
    for (const Bytes& c : chunks) append(out, c);
    // The first field holds the size of the whole file, known only once every chunk has been
    // added.
    putLE32(out, 0, uint32_t(out.size()));
    return out;
}

Bytes palette(const std::vector<PalettePacket>& packets) {
    Bytes out;
    appendLE16(out, int(packets.size()));
    for (const PalettePacket& packet : packets) {
        out.push_back(uint8_t(packet.skip));
        // The count has one byte, so a full palette of 256 colours is written as 0.
        out.push_back(uint8_t((packet.rgb.size() / 3) & 0xFF));
        append(out, packet.rgb);
    }
    return out;
}

Bytes encodeByteRun(ByteView picture, int width, int height) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const ByteView row = picture.subspan(size_t(y) * size_t(width), size_t(width));
        Bytes line;
        int packets = 0;
        size_t x = 0;
        while (x < row.size()) {
            // The signs are the reverse of those in the delta chunks: here a positive count is a
            // run, at most 127, and a negative one a literal, at most 128.
            const size_t run = runLength(row, x, row.size(), 127);
            if (run >= 2) {
                line.push_back(uint8_t(run));
                line.push_back(row[x]);
                x += run;
            } else {
                size_t end = x;
                while (end < row.size() && end - x < 128 && runLength(row, end, row.size(), 2) < 2) ++end;
                if (end == x) end = x + 1;
                line.push_back(uint8_t(int8_t(-int(end - x))));
                append(line, row.subspan(x, end - x));
                x = end;
            }
            ++packets;
        }
        // One byte can't count more than 255 packets, so a busy wide line stores 255. A reader
        // must go by the line's width instead.
        out.push_back(uint8_t(std::min(packets, 255)));
        append(out, line);
    }
    return out;
}

Bytes encodeDeltaFLI(ByteView previous, ByteView next, int width, int height) {
    const auto w = size_t(width);
    auto changed = [&](int y) { return !std::equal(previous.begin() + long(y * w), previous.begin() + long((y + 1) * w), next.begin() + long(y * w)); };
    int first = 0;
    while (first < height && !changed(first)) ++first;
    int last = height - 1;
    while (last >= first && !changed(last)) --last;
    Bytes out;
    if (first >= height) {
        appendLE16(out, 0);
        appendLE16(out, 0);
        return out;
    }
    appendLE16(out, first);
    appendLE16(out, last - first + 1);
    // Unchanged lines between the first and last changed ones can't be left out; they are written
    // as a packet count of 0.
    for (int y = first; y <= last; ++y) {
        const ByteView old = previous.subspan(size_t(y) * w, w);
        const ByteView row = next.subspan(size_t(y) * w, w);
        Bytes line;
        int packets = 0;
        size_t x = 0;  // pixels before x are done
        size_t at = 0;
        while (at < w) {
            if (old[at] == row[at]) {
                ++at;
                continue;
            }
            // A changed stretch: up to the next unchanged pixel.
            size_t end = at;
            while (end < w && old[end] != row[end]) ++end;
            size_t skip = at - x;
            // A skip of 600 becomes two packets of skip 255 with no pixels, then a skip of 90 on
            // the packet that carries data. The empty packets count towards the line's total.
            while (skip > 255) {  // long skips: an empty literal carries the rest
                line.push_back(255);
                line.push_back(0);
                ++packets;
                skip -= 255;
            }
            packets += lcPackets(line, row, at, end, int(skip));
            x = at = end;
        }
        if (packets > 255) throw std::runtime_error("LC line needs more than 255 packets");
        out.push_back(uint8_t(packets));
        append(out, line);
    }
    return out;
}

Bytes encodeDeltaFLC(ByteView previous, ByteView next, int width, int height) {
    // This encoding works in pairs of pixels, so an odd last column would have no partner.
    if (width % 2) throw std::runtime_error("SS2 writer needs an even width");
    const auto w = size_t(width);
    const size_t pairs = w / 2;
    Bytes out;
    appendLE16(out, 0);  // line count, filled in below
    int lines = 0;
    int skipped = 0;
    for (int y = 0; y < height; ++y) {
        const ByteView old = previous.subspan(size_t(y) * w, w);
        const ByteView row = next.subspan(size_t(y) * w, w);
        auto pairChanged = [&](size_t p) { return old[2 * p] != row[2 * p] || old[2 * p + 1] != row[2 * p + 1]; };
        auto samePair = [&](size_t a, size_t b) { return row[2 * a] == row[2 * b] && row[2 * a + 1] == row[2 * b + 1]; };
        bool any = false;
        for (size_t p = 0; p < pairs && !any; ++p) any = pairChanged(p);
        if (!any) {
            ++skipped;
            continue;
        }
        // Skipped lines are a negative 16-bit word ahead of the next changed line: three give
        // 65533, or -3. Unchanged lines at the bottom are never written, as no changed line
        // follows them.
        if (skipped > 0) appendLE16(out, 65536 - skipped);
        skipped = 0;
        Bytes line;
        int packets = 0;
        size_t done = 0;  // pairs before `done` are written or skipped
        size_t p = 0;
        while (p < pairs) {
            if (!pairChanged(p)) {
                ++p;
                continue;
            }
            size_t end = p;
            while (end < pairs && pairChanged(end)) ++end;
            // Skips count pixels while the loop counts pairs, hence the factor of 2.
            size_t skip = 2 * (p - done);
            bool first = true;
            while (p < end) {
                // Steps of 254 keep the remaining skip even, so it still falls on a pair: 300
                // becomes 254 with no data, then 46.
                while (skip > 255) {
                    line.push_back(254);
                    line.push_back(0);
                    ++packets;
                    skip -= 254;
                }
                line.push_back(uint8_t(first ? skip : 0));
                first = false;
                // Run and literal lengths are in pairs. A run of four pairs is stored as -4 and
                // the two bytes of one pair.
                size_t run = 1;
                while (p + run < end && run < 128 && samePair(p, p + run)) ++run;
                if (run >= 2) {
                    line.push_back(uint8_t(int8_t(-int(run))));
                    line.push_back(row[2 * p]);
                    line.push_back(row[2 * p + 1]);
                    p += run;
                } else {
                    // A literal ends before two equal neighbouring pairs, which the next packet
                    // takes as a run.
                    size_t stop = p;
                    while (stop < end && stop - p < 127 && !(stop + 1 < end && samePair(stop, stop + 1))) ++stop;
                    if (stop == p) stop = p + 1;
                    line.push_back(uint8_t(stop - p));
                    append(line, row.subspan(2 * p, 2 * (stop - p)));
                    p = stop;
                }
                ++packets;
            }
            done = end;
        }
        appendLE16(out, packets);
        append(out, line);
        ++lines;
    }
    // Only changed lines are counted; the skip words between them are not.
    out[0] = uint8_t(lines & 0xFF);
    out[1] = uint8_t(lines >> 8);
    return out;
}

// The same arguments give the same movie. The width must be even for the pair encoding and the
// height at least 3 for the last-pixel frame. The frames after the first take turns through six
// kinds, so it takes seven frames to use each of them.
Bytes everyChunkMovie(int width, int height, int frames, uint32_t seed) {
    std::mt19937 random(seed);
    const size_t n = size_t(width) * size_t(height);
    Bytes picture(n);
    // Stripes of five equal pixels give the run encoders work, and noise in about one pixel in
    // nine breaks them up into literals.
    for (size_t i = 0; i < n; ++i) picture[i] = uint8_t((i / 5) % 7 + (random() % 9 == 0 ? random() % 256 : 0));
    std::vector<Bytes> chunks{chunk(Type::prefix, Bytes(8, 0))};
    Bytes sixBit;
    for (int i = 0; i < 768; ++i) sixBit.push_back(uint8_t(random() % 64));
    // The first frame carries a full palette and a full picture, so the deltas that follow have a
    // known base.
    chunks.push_back(frame({chunk(Type::color64, palette({{0, sixBit}})),
                            chunk(Type::byteRun, encodeByteRun(picture, width, height))}));
    Bytes previous = picture;
    for (int f = 1; f < frames; ++f) {
        Bytes next = previous;
        const int kind = f % 6;
        // A few changed stretches: runs, noise and whole lines.
        for (int k = 0; k < 1 + int(random() % 6); ++k) {
            // The loop's limit is drawn anew at each test, but always lies between 1 and 6, so one
            // to six stretches are changed.
            const size_t at = random() % n;
            const size_t len = std::min<size_t>(n - at, 1 + random() % (size_t(width) * 2));
            const uint8_t v = uint8_t(random());
            for (size_t i = at; i < at + len; ++i) next[i] = random() % 3 == 0 ? uint8_t(random()) : v;
        }
        std::vector<Bytes> subs;
        if (kind == 1) subs.push_back(chunk(Type::deltaFLI, encodeDeltaFLI(previous, next, width, height)));
        if (kind == 2) subs.push_back(chunk(Type::deltaFLC, encodeDeltaFLC(previous, next, width, height)));
        if (kind == 3) {
            Bytes rgb;
            for (int i = 0; i < 3 * 40; ++i) rgb.push_back(uint8_t(random()));
            // A packet's skip counts on from the end of the packet before. If the first skips 10
            // and sets 40 colours, the second sets colour 53.
            subs.push_back(chunk(Type::color256, palette({{int(random() % 100), rgb}, {3, {1, 2, 3}}})));
            subs.push_back(chunk(Type::fliCopy, next));
        }
        if (kind == 4) {
            // Black, then the picture again as a delta from black.
            subs.push_back(chunk(Type::black, {}));
            // The base is all zeros, to match the screen that the black chunk has just left.
            subs.push_back(chunk(Type::deltaFLC, encodeDeltaFLC(Bytes(n, 0), next, width, height)));
        }
        if (kind == 5) subs.push_back(chunk(Type::byteRun, encodeByteRun(next, width, height)));
        if (kind == 0) {
            // A line near the bottom changed only at its last pixel, coded as a last-pixel word.
            next = previous;
            const size_t line = size_t(height - 2);
            // XOR with a nonzero value makes sure the pixel really changes.
            next[line * size_t(width) + size_t(width) - 1] ^= 0x5A;
            // One line is counted. For a height of 200 the skip word is 65536 - 198 = 65338,
            // stored as 0x3A, 0xFF.
            Bytes ss2{1, 0};
            const int skip = 65536 - int(line);
            ss2.push_back(uint8_t(skip & 0xFF));
            ss2.push_back(uint8_t(skip >> 8));
            // A word with 0x80 as its high byte sets the line's last pixel to the low byte. The
            // packet count of 0 after it ends the line.
            ss2.push_back(next[line * size_t(width) + size_t(width) - 1]);
            ss2.push_back(0x80);
            ss2.push_back(0);
            ss2.push_back(0);
            subs.push_back(chunk(Type::deltaFLC, ss2));
            subs.push_back(chunk(Type::postageStamp, Bytes(6, 0)));
        }
        chunks.push_back(frame(subs));
        previous = next;
    }
    return movie({frames, width, height, 66}, chunks);
}

}  // namespace quorvane::test::FLCWriter
