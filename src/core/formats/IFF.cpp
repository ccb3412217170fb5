// IFF chunk tree parser.
#include "core/formats/IFF.h"

#include <algorithm>

#include "core/text/Text.h"

namespace quorvane {

const IFFNode* IFFNode::child(std::string_view childId) const {
    for (const IFFNode& node : children) {
        if (node.id == childId) return &node;
    }
    return nullptr;
}

namespace IFF {

bool isContainerId(std::string_view id) { return id == "FORM" || id == "LIST" || id == "CAT "; }

namespace {

// A container whose size reaches past its parent parses on to the buffer's end, so
// the bytes after it are read again by every ancestor: nested this way, a small buffer
// could stand for an enormous tree. `budget` counts down the nodes still allowed.
std::vector<IFFNode> parseLevel(ByteView data, int64_t from, int64_t end, int depth, int64_t& budget) {
    if (depth > maxDepth) {
        throw FormatError("IFF chunks nested deeper than " + std::to_string(maxDepth) + " levels at offset " +
                          std::to_string(from));
    }
    const auto size = static_cast<int64_t>(data.size());
    std::vector<IFFNode> nodes;
    int64_t p = from;
    while (p + 8 <= end) {
        if (--budget < 0) {
            throw FormatError("IFF chunks at offset " + std::to_string(p) + " make more than " +
                              std::to_string(maxNodes(data.size())) + " nodes");
        }
        IFFNode node;
        node.id = latin1String(sliceView(data, p, p + 4));
        const int64_t z = u32be(data, p + 4);
        if (isContainerId(node.id)) {
            node.type = latin1String(sliceView(data, p + 8, p + 12));
            node.offset = p + 12;
            node.size = z - 4;
            node.children = parseLevel(data, p + 12, std::min(size, p + 8 + z), depth + 1, budget);
        } else {
            node.offset = p + 8;
            node.size = z;
        }
        nodes.push_back(std::move(node));
        p += 8 + z + (z & 1);
    }
    return nodes;
}

}  // namespace

std::string cutShort(ByteView data) {
    if (data.size() < 8) return {};
    const std::string id(reinterpret_cast<const char*>(data.data()), 4);
    if (!isContainerId(id)) return {};
    const uint64_t claimed = uint64_t(u32be(data, 4)) + 8;
    // One byte short is no damage: the game's own writer leaves out a last pad byte.
    if (claimed <= data.size() + 1) return {};
    return "cut short: " + std::to_string(data.size()) + " bytes of the " + std::to_string(claimed) + " its " +
           id + " claims";
}

std::vector<IFFNode> parse(ByteView data, int64_t from, std::optional<int64_t> to) {
    int64_t budget = maxNodes(data.size());
    return parseLevel(data, from, to.value_or(static_cast<int64_t>(data.size())), 0, budget);
}

}  // namespace IFF
}  // namespace quorvane
