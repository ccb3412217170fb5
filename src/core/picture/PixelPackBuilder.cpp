// Pack image files and the completion marker: encoding, the built-image check and the
// writes.
#include "core/picture/PixelPackBuilder.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/picture/HDArt.h"
#include "core/picture/HiResPack.h"
#include "core/text/Text.h"

namespace quorvane {

namespace {

// The whole of `data` as one raw DEFLATE stream (no zlib or gzip wrapper).
Bytes deflateRaw(ByteView data) {
    z_stream z{};
    // Negative window bits ask zlib for a stream without header or checksum; 15 is the largest
    // window, 32 KB.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("pack image: compressor could not start");
    }
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can take the
    // whole input and no loop is needed.
    Bytes out(deflateBound(&z, uLong(data.size())));
    // zlib's input pointer is not const by default, but deflate only reads through it.
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = deflate(&z, Z_FINISH);
    const uLong total = z.total_out;
    // Runs before the status test, so the compressor's state is freed on the throwing path too.
    deflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("pack image: compression failed");
    out.resize(total);
    return out;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto b = uint8_t(s[i]);
        size_t extra = 0;
        // `least` is the smallest code point that needs this sequence length. C0 AF decodes to
        // 0x2F, below 0x80, and is refused as overlong.
        uint32_t cp = 0, least = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, least = 0x10000;
        } else {
            // A continuation byte (80 to BF) in lead position, or F8 and above.
            return false;
        }
        // The remaining count includes the lead byte, so equality already means a byte is missing:
        // E2 82 at the end has extra 2 and 2 bytes left.
        if (extra >= s.size() - i) return false;  // cut short
        for (size_t k = 1; k <= extra; ++k) {
            const auto c = uint8_t(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// White space and line breaks, as a text's trimming knows them.
bool isSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// A temporary name beside the target, unique within this process and among processes.
std::filesystem::path temporaryBeside(const std::filesystem::path& target) {
    // Shared by all threads; the atomic increment gives each call its own number, and the process
    // id separates processes.
    static std::atomic<uint64_t> counter{0};
    std::filesystem::path out = target;
    // Appended after the extension, as in "a.frm.tmp-812-0", so a leftover never has a name that
    // fileOf returns. Staying in the target's folder also lets write rename it without crossing
    // file systems.
    out += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    return out;
}

}  // namespace

Bytes PixelPackBuilder::encode(int width, int height, ByteView pixels, ByteView mask) {
    // Both sizes must fit the header's 16-bit fields, and a negative one must be caught before the
    // cast to size_t.
    if (width < 0 || width > 65535 || height < 0 || height > 65535) {
        throw std::invalid_argument("pack image: size out of range");
    }
    // Widened before multiplying, since 65535 x 65535 does not fit an int.
    const size_t count = size_t(width) * size_t(height);
    if (pixels.size() != count || mask.size() != count) {
        throw std::invalid_argument("pack image: pixels and mask must be width x height bytes");
    }
    Bytes joined;
    joined.reserve(2 * count);
    joined.insert(joined.end(), pixels.begin(), pixels.end());
    joined.insert(joined.end(), mask.begin(), mask.end());
    const Bytes stream = deflateRaw(joined);
    Bytes out(8 + stream.size());
    // Low byte first: width 320 (0x0140) is stored as 40 01.
    const std::array<uint8_t, 8> header{'Q', 'V', 'X', '3', uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                                        uint8_t(height >> 8)};
    std::copy(header.begin(), header.end(), out.begin());
    std::copy(stream.begin(), stream.end(), out.begin() + 8);
    return out;
}

bool PixelPackBuilder::isComplete(const std::filesystem::path& root) {
    const std::optional<Bytes> file = readPackFile(root / "complete");
    if (!file) return false;
    const std::string text(file->begin(), file->end());
    // Checked before decoding, so codePoints only ever gets well-formed text.
    if (!validUtf8(text)) return false;
    // Trimming works on code points because some white space, such as U+3000, takes several bytes.
    std::u32string cps = codePoints(text);
    size_t from = 0, to = cps.size();
    while (from < to && isSpace(cps[from])) ++from;
    while (to > from && isSpace(cps[to - 1])) --to;
    std::string number;
    for (size_t i = from; i < to; ++i) {
        // Non-ASCII is refused here, which keeps the narrowing to char lossless.
        if (cps[i] > 0x7F) return false;
        number.push_back(char(cps[i]));
    }
    // An optional sign, then at least one digit and nothing else.
    std::string_view digits = number;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    // Only one sign was removed, so "+-3" fails here, as do "3.0" and a lone "+".
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    // from_chars takes the minus sign but not the plus sign.
    const std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), value);
    // Digits alone can still overflow: 9223372036854775808 gives a range error and counts as
    // incomplete.
    if (error != std::errc() || end != signedDigits.data() + signedDigits.size()) return false;
    return value >= 3;
}

std::filesystem::path PixelPackBuilder::fileOf(std::string_view key) const {
    // The extension is added to the text, not set through the path, so a key with a dot keeps its
    // tail: "A/B.0" becomes "A/B.0.frm". The key is not checked here; exists and write do that
    // first.
    return root_ / (std::string(key) + ".frm");
}

bool PixelPackBuilder::exists(std::string_view key) const {
    if (!HDArt::isSafeKey(key)) return false;
    std::FILE* in = std::fopen(fileOf(key).c_str(), "rb");
    if (in == nullptr) return false;
    // Eight header bytes plus the first byte of the stream.
    uint8_t head[9];
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);  // read only: nothing to lose on a failed close
    // The length is tested first, so a short read never compares unset bytes.
    return got == sizeof head && std::equal(head, head + 4, "QVX3");
}

void PixelPackBuilder::write(std::string_view key, ByteView file) const {
    if (!HDArt::isSafeKey(key)) throw std::invalid_argument("pack image: art key leaves the pack folder");
    const std::filesystem::path target = fileOf(key);
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path temporary = temporaryBeside(target);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Closing explicitly flushes the buffer, so a late failure such as a full disk shows in
        // the test below; the destructor would hide it.
        out.close();
        if (!out) {
            std::error_code ignored;
            // The error_code form does not throw, so a failed clean-up cannot replace the write
            // error being reported.
            std::filesystem::remove(temporary, ignored);
            throw std::filesystem::filesystem_error("pack image: cannot write", temporary,
                                                    std::make_error_code(std::errc::io_error));
        }
    }
    std::error_code error;
    // On POSIX the rename replaces an existing target in one step, so a reader finds either the
    // old file or the new one.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw std::filesystem::filesystem_error("pack image: cannot replace", target, error);
    }
}

void PixelPackBuilder::markComplete() const {
    std::filesystem::create_directories(root_);
    const std::filesystem::path marker = root_ / "complete";
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    // The length 2 leaves out the literal's terminating zero, which isComplete would refuse as a
    // non-digit.
    out.write("3\n", 2);
    out.close();
    if (!out) {
        throw std::filesystem::filesystem_error("pack marker: cannot write", marker,
                                                std::make_error_code(std::errc::io_error));
    }
}

uint64_t PixelPackBuilder::residentBytes() {
    // The second number of /proc/self/statm: resident pages.
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    // `size` is read only to get past the first number.
    if (!(statm >> size >> resident)) return 0;
    const long page = ::sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which must not be cast and multiplied. With 4096-byte pages,
    // 5000 resident pages give 20480000.
    return page > 0 ? resident * uint64_t(page) : 0;
}

}  // namespace quorvane
