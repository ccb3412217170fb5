// IFF chunk trees: four-letter ids, big-endian sizes, data padded to even length;
// "FORM", "LIST" and "CAT " hold children. The parser only records where each chunk's
// data lies; format readers walk the tree by id and read the bytes themselves.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats/Bytes.h"

namespace quorvane {

struct IFFNode {
    std::string id;                   // four bytes as Latin-1 text, e.g. "FORM"
    std::optional<std::string> type;  // containers only: the four bytes after the size
    int64_t offset = 0;               // first data byte (containers: first byte after the type)
    int64_t size = 0;                 // data size (containers: header size - 4, may be negative)
    std::vector<IFFNode> children;    // containers only, in file order

    bool isContainer() const { return type.has_value(); }
    // The first child with this id, or null.
    const IFFNode* child(std::string_view childId) const;
    // The node's data, clamped to the buffer.
    ByteView data(ByteView buffer) const { return sliceView(buffer, offset, offset + size); }

    bool operator==(const IFFNode&) const = default;
};

namespace IFF {

// Containers nest at most this deep; deeper data fails with a FormatError instead of
// exhausting the stack.
inline constexpr int maxDepth = 256;

// A tree of chunks that do not overlap has at most one node per 8 bytes; containers
// reaching past their parents are read again by each ancestor, and parsing refuses a
// buffer that makes more than this many nodes instead of growing without bound.
inline int64_t maxNodes(size_t bufferSize) { return 4096 + int64_t(bufferSize); }

bool isContainerId(std::string_view id);

// The top-level chunks between `from` and `to` (the buffer's end when absent). A tail
// too short for a chunk header is ignored; a container reaching past its parent parses
// on to the buffer's end. Fails only with the bounds message when `to` lies past the
// buffer, when containers nest deeper than maxDepth, or when the tree passes maxNodes.
std::vector<IFFNode> parse(ByteView data, int64_t from = 0, std::optional<int64_t> to = std::nullopt);

// How a file whose first chunk is a container falls short of the length that chunk
// claims ("cut short: 120 bytes of the 248 its FORM claims"), which the lenient parse
// above reads without a failure; empty when it does not, when it lacks only one byte (the
// pad the game's own writer may leave out), or begins with no container.
std::string cutShort(ByteView data);

}  // namespace IFF
}  // namespace quorvane
