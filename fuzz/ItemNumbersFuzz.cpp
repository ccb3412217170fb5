// The number words of item and limb hold properties: text split at spaces into words,
// read into named numbers. Every name read is upper-case letters only, and a bare
// number only ever names I, J or K.
#include <string>
#include <vector>

#include "FuzzTarget.h"
#include "core/combat/ItemRules.h"

using namespace quorvane;

QUORVANE_FUZZ_TARGET(data, size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = char(data[i]);
        if (c == ' ') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    for (const auto& [name, value] : ItemRules::parseNumbers(words)) {
        (void)value;
        fuzz::check(!name.empty(), "a name is never empty");
        for (const char c : name) fuzz::check(c >= 'A' && c <= 'Z', "a name is upper-case letters");
    }
    return 0;
}
