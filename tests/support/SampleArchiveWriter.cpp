/*
 * Collects samples in call order and turns them into a Flex archive. The add methods only append
 * to `samples` and return the writer, so calls can be chained; `build` then encodes each sample as
 * one entry and puts the name table last. Names are kept apart from the samples, and nothing
 * checks that their numbers agree.
 */
#include "support/SampleArchiveWriter.h"

#include <algorithm>

#include "core/text/Text.h"
#include "support/FlexWriter.h"

namespace quorvane::test {

SampleArchiveWriter& SampleArchiveWriter::add(Bytes pcm, uint16_t rate, uint32_t loopStart, uint32_t loopLength) {
    samples.push_back(Sample{std::move(pcm), rate, loopStart, loopLength, std::nullopt, false, std::nullopt});
    return *this;
}

SampleArchiveWriter& SampleArchiveWriter::addEmpty() {
    Sample s;
    s.empty = true;
    samples.push_back(std::move(s));
    return *this;
}

SampleArchiveWriter& SampleArchiveWriter::addRaw(Bytes entry) {
    Sample s;
    s.raw = std::move(entry);
    samples.push_back(std::move(s));
    return *this;
}

Bytes sampleEntry(uint32_t count, uint16_t rate, uint32_t loopStart, uint32_t loopLength, const Bytes& pcm) {
    Bytes out(32, 0);
    putLE32(out, 0, count);
    // Low byte first: 11025 is 0x2B11, stored as 0x11, 0x2B.
    out[4] = uint8_t(rate);
    out[5] = uint8_t(rate >> 8);
    putLE32(out, 8, loopStart);
    putLE32(out, 12, loopLength);
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

Bytes sampleNameTable(const std::vector<std::string>& names) {
    Bytes out;
    for (const std::string& name : names) {
        Bytes record = latin1Bytes(name);
        record.resize(9, 0);
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

Bytes SampleArchiveWriter::build() const {
    FlexWriter flex;
    for (const Sample& s : samples) {
        // `empty` is tested first, so it wins over `raw`, and `raw` over the separate fields.
        if (s.empty) {
            flex.addEmpty();
        } else if (s.raw) {
            flex.add(*s.raw);
        } else {
            // A set `count` goes into the header as it is, even where it disagrees with the PCM
            // size.
            flex.add(sampleEntry(s.count.value_or(uint32_t(s.pcm.size())), s.rate, s.loopStart, s.loopLength, s.pcm));
        }
    }
    flex.add(nameTable ? *nameTable : sampleNameTable(names));
    return flex.build();
}

}  // namespace quorvane::test
