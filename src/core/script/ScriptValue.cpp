// Equality of script values.
#include "core/script/ScriptValue.h"

namespace quorvane {

bool operator==(const ScriptValue& a, const ScriptValue& b) {
    // Values of different kinds are never equal, so the integer 1 differs from the string "1".
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ScriptValue::Kind::integer:
            return a.asInt() == b.asInt();
        case ScriptValue::Kind::str:
            return a.asStr() == b.asStr();
        case ScriptValue::Kind::list:
            break;
    }
    const ScriptValue::List& x = a.asList();
    const ScriptValue::List& y = b.asList();
    // Copies of a list share one payload, so this settles them without walking the elements;
    // otherwise nested lists are compared by recursion through this operator.
    if (&x == &y) return true;
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        if (!(x[i] == y[i])) return false;
    }
    return true;
}

}  // namespace quorvane
