// Whether a character is a letter or a number in Unicode's sense (general categories L
// and N). The table is generated from Python's unicodedata by
// tools/gen_letter_number_table.py and committed, so it is the same on every platform.
#pragma once

namespace quorvane {

bool isLetterOrNumber(char32_t c);

}  // namespace quorvane
