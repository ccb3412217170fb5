// IFF chunk trees: every node's data lies inside the buffer.
#include "FuzzTarget.h"
#include "core/formats/FormatError.h"
#include "core/formats/IFF.h"

using namespace quorvane;

namespace {

void walk(const std::vector<IFFNode>& nodes, ByteView buffer) {
    for (const IFFNode& node : nodes) {
        const ByteView bytes = node.data(buffer);
        // Empty data passes first, because its pointer need not point into the buffer. Otherwise
        // both ends are tested, and the end may equal the buffer's end.
        fuzz::check(bytes.empty() || (bytes.data() >= buffer.data() && bytes.data() + bytes.size() <= buffer.data() + buffer.size()),
                    "node data inside the buffer");
        // Children are measured against the whole buffer too, not against their parent's data.
        walk(node.children, buffer);
    }
}

}  // namespace

QUORVANE_FUZZ_TARGET(data, size) {
    const ByteView buffer(data, size);
    fuzz::expectOnly<FormatError>([&] { walk(IFF::parse(buffer), buffer); });
    return 0;
}
