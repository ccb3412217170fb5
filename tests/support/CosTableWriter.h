// Synthetic QUORVANE.EXE files that carry a cosine table at the offset where the DOS
// engine keeps it. The real table is read from the user's copy and never shipped, so
// tests make their own: one shaped like a real cosine, one whose neighbouring entries
// all differ (to catch a wrong index).
#pragma once

#include <cstddef>

#include "core/formats/CosTable.h"

namespace quorvane::test {

// Entry i = 256 cos(i quarter-degrees), rounded and held to 255.
CosTable gameLikeCosTable();
// Entry i = (97 i + 13) mod 256: no two neighbouring entries are equal.
CosTable distinctCosTable();
// An executable of `size` bytes (at least big enough for the table) with the table's
// bytes at cosTableOffset and filler elsewhere.
Bytes exeWithCosTable(const CosTable& table, size_t size = size_t(cosTableOffset + cosTableEntries));

}  // namespace quorvane::test
