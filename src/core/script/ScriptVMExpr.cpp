// The script machine: expressions and the functions the machine answers itself (CALL,
// PROCESS, ISPROCESSVALID, MODIFYVAREVERYNTH, GETFLAG, and its part of
// SETCURRENTFIGURE, SETCURRENTITEM and RUNFLIC). Every other function is the engine's.
#include <algorithm>

#include "core/script/PyText.h"
#include "core/script/ScriptArithmetic.h"
#include "core/script/ScriptVM.h"
#include "core/text/Text.h"

namespace quorvane {

namespace A = ScriptArithmetic;

namespace {

// Script truth is the int 1 or 0.
ScriptValue flag(bool b) { return ScriptValue(int64_t(b ? 1 : 0)); }

// Guards the reads of locals and object slots. A read outside the range gives a blank value, or 0
// where an int is wanted, and no warning.
bool inSlots(int64_t index) { return index >= 0 && index < int64_t(std::tuple_size_v<ScriptRecord>); }

// Whether the expression's value is an int whatever it reads: numbers, and operators,
// which give ints.
bool givesInt(const ScriptExpr& expr) {
    switch (expr.kind()) {
        case ScriptExpr::Kind::num:
        case ScriptExpr::Kind::constant:
        case ScriptExpr::Kind::defid:
        case ScriptExpr::Kind::unary:
        case ScriptExpr::Kind::binary:
        case ScriptExpr::Kind::within:
            return true;
        // The rest, such as variables, locals and calls, can yield text or lists and must be
        // compared as whole values.
        default:
            return false;
    }
}

// IN and NOTIN: whether the value is in the list (a single value is a list of one), or
// within a two-number list taken as an inclusive range.
bool within(const ScriptExpr& expr, const ScriptValue& value, const ScriptValue& listed) {
    // Declared outside the choice below, because `items` may refer to it until the function
    // returns.
    const ScriptValue::List single{listed};
    const ScriptValue::List& items = listed.isList() ? listed.asList() : single;
    bool found = false;
    // Two ints are read as bounds, not as members: 5 is in (3, 7), and bounds the wrong way round,
    // as in (7, 3), hold nothing. A value that is not an int counts as 0 here, so text lies within
    // (-1, 1).
    if (items.size() == 2 && items[0].isInt() && items[1].isInt()) {
        const int64_t v = value.intOrZero();
        found = items[0].asInt() <= v && v <= items[1].asInt();
    } else {
        found = std::any_of(items.begin(), items.end(), [&](const ScriptValue& item) { return item == value; });
    }
    // NOTIN turns the answer round: with `negated` true, found gives false and not found gives
    // true.
    return found != expr.negated();
}

// These two kinds have a left operand for `evalChain` to walk down; any other kind ends the chain.
bool isLink(const ScriptExpr& expr) {
    return expr.kind() == ScriptExpr::Kind::binary || expr.kind() == ScriptExpr::Kind::within;
}

}  // namespace

// Gives the value of an expression. Arithmetic is passed to `evalInt` and comparisons and logic to
// `evalTruth`, and both pass kinds they do not handle back here. A CALL inside the expression can
// throw Blocked, which abandons the whole evaluation.
ScriptValue ScriptVM::eval(ScriptProcess& process, const ScriptExpr& expr) {
    using Kind = ScriptExpr::Kind;
    switch (expr.kind()) {
        case Kind::num:
        case Kind::constant:
        case Kind::defid:
            return ScriptValue(expr.number());
        case Kind::str:
        case Kind::name:
            return ScriptValue(expr.text());
        case Kind::variable: {
            // The text is looked up as it stands, while `setGlobal` stores lower-case keys, so a
            // variable's text must already be in lower case to be found. An unknown global reads
            // as blank and is not created.
            const auto found = globals.find(expr.text());
            return found == globals.end() ? ScriptValue() : found->second;
        }
        case Kind::local:
            return inSlots(expr.number()) ? process.locals[size_t(expr.number())] : ScriptValue();
        case Kind::mlocal: {
            // Reading a word of an unknown object adds a blank record for it, so the object then
            // appears in `objectKeys`.
            const ScriptRecord& record = objects[objectName(process, expr.text())];
            return inSlots(expr.number()) ? record[size_t(expr.number())] : ScriptValue();
        }
        case Kind::unary:
            return ScriptValue(evalInt(process, expr));
        case Kind::within: {
            // Long chains are worked through in a loop, so that the depth of the native stack does
            // not grow with the length of the chain.
            if (expr.length() > chainLength) return evalChain(process, expr);
            // Held in a variable so that the left side is evaluated before the list.
            const ScriptValue value = eval(process, expr.left());
            return flag(within(expr, value, eval(process, expr.right())));
        }
        case Kind::call:
            return call(process, expr.text(), expr.args(), expr.id());
        case Kind::list: {
            ScriptValue::List items;
            items.reserve(expr.items().size());
            for (const ScriptExpr& item : expr.items()) items.push_back(eval(process, item));
            return ScriptValue(std::move(items));
        }
        case Kind::binary:
            if (expr.length() > chainLength) return evalChain(process, expr);
            break;
    }

    switch (expr.op()) {
        case ScriptExpr::Op::eq:
        case ScriptExpr::Op::ne:
        case ScriptExpr::Op::orOp:
        case ScriptExpr::Op::andOp:
        case ScriptExpr::Op::lt:
        case ScriptExpr::Op::gt:
        case ScriptExpr::Op::le:
        case ScriptExpr::Op::ge:
            return flag(evalTruth(process, expr));
        case ScriptExpr::Op::add:
        case ScriptExpr::Op::sub:
        case ScriptExpr::Op::mul:
        case ScriptExpr::Op::div:
        case ScriptExpr::Op::rem:
            break;
    }
    return ScriptValue(evalInt(process, expr));
}

// Gives the int `eval` would lead to, without building a value for each step on the way. Whatever
// is not an int counts as 0.
int64_t ScriptVM::evalInt(ScriptProcess& process, const ScriptExpr& expr) {
    using Kind = ScriptExpr::Kind;
    switch (expr.kind()) {
        case Kind::num:
        case Kind::constant:
        case Kind::defid:
            return expr.number();
        case Kind::local:
            return inSlots(expr.number()) ? process.locals[size_t(expr.number())].intOrZero() : 0;
        case Kind::unary:
            return A::neg(evalInt(process, expr.operand()));
        case Kind::binary:
            if (expr.length() > chainLength) return evalChain(process, expr).intOrZero();
            break;
        default:
            return eval(process, expr).intOrZero();
    }
    // Both sides are evaluated, left first, before either is used. Numbers and locals,
    // the usual operands, are read in place rather than through a call.
    const auto operand = [&](const ScriptExpr& side) -> int64_t {
        switch (side.kind()) {
            case Kind::num:
            case Kind::constant:
            case Kind::defid:
                return side.number();
            case Kind::local:
                return inSlots(side.number()) ? process.locals[size_t(side.number())].intOrZero() : 0;
            default:
                return evalInt(process, side);
        }
    };
    using Op = ScriptExpr::Op;
    switch (expr.op()) {
        case Op::add: {
            // Stored first because C++ does not fix the order in which arguments are evaluated. A
            // call on the left may change what the right side reads, so the order matters in this
            // and the following cases.
            const int64_t x = operand(expr.left());
            return A::add(x, operand(expr.right()));
        }
        case Op::sub: {
            const int64_t x = operand(expr.left());
            return A::sub(x, operand(expr.right()));
        }
        case Op::mul: {
            const int64_t x = operand(expr.left());
            return A::mul(x, operand(expr.right()));
        }
        case Op::div: {
            const int64_t x = operand(expr.left());
            return A::div(x, operand(expr.right()));
        }
        case Op::rem: {
            const int64_t x = operand(expr.left());
            return A::rem(x, operand(expr.right()));
        }
        default:
            // Comparisons and logic end here. `evalTruth` settles those itself and sends only
            // arithmetic back to `evalInt`, so the two do not call each other without end.
            return evalTruth(process, expr) ? 1 : 0;
    }
}

// Answers conditions without making a value of each comparison. Anything but a binary expression,
// and any chain too long for recursion, is evaluated by `eval` and its value tested.
bool ScriptVM::evalTruth(ScriptProcess& process, const ScriptExpr& expr) {
    if (expr.kind() != ScriptExpr::Kind::binary || expr.length() > chainLength) return truth(eval(process, expr));
    using Op = ScriptExpr::Op;
    switch (expr.op()) {
        case Op::orOp:
            // The right side is not evaluated once the left has decided, so calls in it do not run
            // then. The same holds for the next case.
            return evalTruth(process, expr.left()) || evalTruth(process, expr.right());
        case Op::andOp:
            return evalTruth(process, expr.left()) && evalTruth(process, expr.right());
        case Op::eq:
        case Op::ne: {
            const bool eq = expr.op() == Op::eq;
            // When both sides are sure to be ints, comparing the ints gives the same answer as
            // comparing the values and spares building them.
            if (givesInt(expr.left()) && givesInt(expr.right())) {
                const int64_t x = evalInt(process, expr.left());
                return (x == evalInt(process, expr.right())) == eq;
            }
            // Compared as whole values, so text can match text; going through ints would make any
            // two texts equal, both counting as 0.
            const ScriptValue a = eval(process, expr.left());
            const ScriptValue b = eval(process, expr.right());
            return (a == b) == eq;
        }
        case Op::lt:
        case Op::gt:
        case Op::le:
        case Op::ge:
            break;
        case Op::add:
        case Op::sub:
        case Op::mul:
        case Op::div:
        case Op::rem:
            return evalInt(process, expr) != 0;
    }
    // Order is decided on ints alone: text on either side counts as 0, so a text is less than 1.
    const int64_t x = evalInt(process, expr.left());
    const int64_t y = evalInt(process, expr.right());
    switch (expr.op()) {
        case Op::lt: return x < y;
        case Op::gt: return x > y;
        case Op::le: return x <= y;
        default: return x >= y;
    }
}

// Evaluates a chain of operators leaning to the left without recursing along it. For 1 + 2 + 3 the
// links are gathered as "+ 3", "+ 2" and the innermost operand is 1; going back through them,
// `acc` is 1, then 3, then 6. Right operands are evaluated in the ordinary way and may recurse.
ScriptValue ScriptVM::evalChain(ScriptProcess& process, const ScriptExpr& expr) {
    // The links from the outside in; the innermost left operand is evaluated first, then
    // each link from the inside out with the value so far as its left operand, exactly
    // the order and the values of the recursive evaluation.
    std::vector<const ScriptExpr*> links;
    const ScriptExpr* inner = &expr;
    while (isLink(*inner)) {
        links.push_back(inner);
        inner = &inner->left();
    }
    // The innermost operand is not a link, so this cannot come straight back here with the same
    // chain.
    ScriptValue acc = eval(process, *inner);
    using Op = ScriptExpr::Op;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        const ScriptExpr& link = **it;
        if (link.kind() == ScriptExpr::Kind::within) {
            acc = flag(within(link, acc, eval(process, link.right())));
            continue;
        }
        switch (link.op()) {
            case Op::orOp:
                // A left side that decides the answer leaves this link's right operand
                // unevaluated, yet the links further out are still worked through.
                acc = flag(truth(acc) || evalTruth(process, link.right()));
                break;
            case Op::andOp:
                acc = flag(truth(acc) && evalTruth(process, link.right()));
                break;
            case Op::eq:
            case Op::ne:
                // The value of an operand that gives an int is that int, so comparing
                // the values is comparing the ints.
                acc = flag((acc == eval(process, link.right())) == (link.op() == Op::eq));
                break;
            default: {
                // A value that is not an int counts as 0, as it does in `evalInt`.
                const int64_t x = acc.intOrZero();
                const int64_t y = evalInt(process, link.right());
                switch (link.op()) {
                    case Op::lt: acc = flag(x < y); break;
                    case Op::gt: acc = flag(x > y); break;
                    case Op::le: acc = flag(x <= y); break;
                    case Op::ge: acc = flag(x >= y); break;
                    case Op::add: acc = ScriptValue(A::add(x, y)); break;
                    case Op::sub: acc = ScriptValue(A::sub(x, y)); break;
                    case Op::mul: acc = ScriptValue(A::mul(x, y)); break;
                    case Op::div: acc = ScriptValue(A::div(x, y)); break;
                    default: acc = ScriptValue(A::rem(x, y)); break;
                }
            }
        }
    }
    return acc;
}

// Answers a function by name. CALL runs a block and waits for its result, PROCESS starts one and
// returns its handle at once, and whatever the machine does not answer ends at the engine. `id`
// tells one call expression from another, so that a blocked CALL can find its child again.
ScriptValue ScriptVM::call(ScriptProcess& process, const std::string& name, const std::vector<ScriptExpr>& args,
                           int64_t id) {
    if (name == "CALL" || name == "PROCESS") {
        if (args.empty()) return ScriptValue();
        const ScriptValue block =
            args[0].kind() == ScriptExpr::Kind::name ? ScriptValue(args[0].text()) : eval(process, args[0]);
        std::vector<ScriptExpr> rest(args.begin() + 1, args.end());
        if (rest.size() == 1 && rest[0].kind() == ScriptExpr::Kind::list) rest = rest[0].items();
        // Kept as a function so that the arguments are evaluated only when a child is really
        // started; a CALL resumed after blocking does not evaluate them a second time.
        const auto values = [&] {
            std::vector<ScriptValue> out;
            out.reserve(rest.size());
            for (const ScriptExpr& arg : rest) out.push_back(eval(process, arg));
            return out;
        };
        // The child starts with the caller's current figure, current item and owner.
        const ScriptContext ctx{process.curFig, process.curItem, process.owner};
        if (name == "PROCESS") {
            const ScriptProcessPtr child = spawn(block, values(), ctx, process.block->kind == "routine");
            return child ? ScriptValue(child->handle) : ScriptValue();
        }
        ScriptProcessPtr child;
        // A child found here was started by an earlier evaluation of the same call, which blocked.
        // Starting another would run the block twice.
        if (const auto found = process.pending.find(id); found != process.pending.end()) {
            child = found->second;
        } else {
            child = spawn(block, values(), ctx, false);
            if (!child) return ScriptValue();
            process.pending[id] = child;
            // The child runs straight away, so one that finishes without waiting gives its result
            // in this same evaluation and the caller does not block.
            run(*child);
        }
        if (child->done) {
            // Forgotten once finished, so that the next time the script reaches this call it
            // starts a new child.
            process.pending.erase(id);
            return child->retval;
        }
        process.pending[id] = child;
        process.waitOn = child;
        child->waiters.push_back(process.shared_from_this());
        // The child is now listed as what the process waits for, and the process among its
        // waiters. The throw drops everything worked out so far in the statement, and `step`
        // leaves `pc` on it. When it is evaluated again, operands to the left of this call are
        // evaluated again too, including any engine functions among them.
        throw Blocked{};
    }
    if (name == "ISPROCESSVALID") {
        const ScriptValue handle = args.empty() ? ScriptValue() : eval(process, args[0]);
        // Something that is not a handle gives a blank value, whereas an unknown or finished
        // process gives 0.
        if (!handle.isInt()) return ScriptValue();
        const ScriptProcessPtr other = procs.find(handle.asInt());
        return flag(other && !other->done);
    }
    if (name == "MODIFYVAREVERYNTH") return modifyVar(process, args);
    // With a value of 5, bit 2 gives 1 and bit 1 gives 0. A bit that is not an int reads bit 0,
    // and a negative one gives a blank value.
    if (name == "GETFLAG") {
        if (args.size() < 2) return ScriptValue();
        const uint64_t v = uint64_t(eval(process, args[0]).intOrZero());
        const ScriptValue bit = eval(process, args[1]);
        if (!bit.isInt()) return ScriptValue(int64_t(v & 1));
        const int64_t b = bit.asInt();
        if (b < 0) return ScriptValue();
        // C++ does not define a shift by 64 or more, so such bits read the top one: any of them is
        // 1 for a negative number and 0 otherwise.
        if (b >= 64) return ScriptValue(int64_t(v >> 63));
        return ScriptValue(int64_t((v >> b) & 1));
    }

    std::vector<ScriptValue> values;
    values.reserve(args.size() + 1);
    for (const ScriptExpr& arg : args) values.push_back(eval(process, arg));
    // The values tell the engine what the third argument holds but not which variable it is, so
    // the variable's name is added at the end.
    if (name == "RUNFLIC" && args.size() >= 3 && args[2].kind() == ScriptExpr::Kind::variable && engine->isWorld()) {
        values.push_back(ScriptValue(args[2].text()));
    }
    if (name == "SETCURRENTFIGURE" && !values.empty()) {
        // The enemy is asked for in relation to the figure that was current until now, so that one
        // is kept before it is overwritten. If the engine names no enemy, the word ENEMY itself
        // stays as the current figure.
        const std::optional<std::string> before = process.curFig;
        process.curFig = pyUpper(pyStr(values[0]));
        if (*process.curFig == "ENEMY") {
            const std::optional<std::string> enemy = engine->enemy(before);
            if (enemy && !enemy->empty()) process.curFig = *enemy;
        }
    }
    // Like the figure above, the item is set before the engine is called, so the call already
    // finds the new one on the process.
    if (name == "SETCURRENTITEM" && !values.empty() && !engine->isWorld()) {
        process.curItem = pyUpper(pyStr(values[0]));
    }
    return engine->call(CallKind::function, name, values, process);
}

// Starts a native process that writes a series of values into args[0]. The target is kept as an
// expression and not evaluated; step, start, end and period are read once, here, so later changes
// to them have no effect on the ramp.
ScriptValue ScriptVM::modifyVar(ScriptProcess& process, const std::vector<ScriptExpr>& args) {
    if (args.size() < 5) return ScriptValue();
    const int64_t step = eval(process, args[1]).intOrZero();
    const int64_t start = eval(process, args[2]).intOrZero();
    const int64_t end = eval(process, args[3]).intOrZero();
    const int64_t period = eval(process, args[4]).intOrZero();

    struct State {
        int64_t value = 0;
        bool first = true;
    };
    // Shared between the generator, which moves the value on, and the reader given to Ramp below,
    // so that both see the same current value.
    auto state = std::make_shared<State>(State{start, true});
    const int64_t handle = nextHandle;
    nextHandle = A::later(nextHandle, 1);
    // The ramp writes its target in the caller's context (its locals and object words),
    // so it holds the caller.
    ScriptProcess::Generator generator = [this, state, caller = process.shared_from_this(), target = args[0], step, end,
                                          period]() -> std::optional<int64_t> {
        // The first run writes the start value itself and later ones add the step first: with
        // start 0 and step 2 the target gets 0, then 2, then 4.
        if (state->first) {
            state->first = false;
        } else {
            state->value = A::add(state->value, step);
        }
        assign(*caller, target, ScriptValue(state->value));
        // Tested after the write, so the value that reaches the end is stored as well. Until then
        // the period is handed back, raised to 1 if it is 0 or negative.
        if (A::rampReached(state->value, end, step)) return std::nullopt;
        return std::max<int64_t>(period, 1);
    };
    const ScriptProcessPtr ramp = newNative("MODIFYVAREVERYNTH", handle, process.owner, std::move(generator));
    ramp->curFig = process.curFig;
    ramp->curItem = process.curItem;
    ramp->ramp = ScriptProcess::Ramp{[state] { return state->value; }, step, end, start, period};
    // Added before it runs, so the handle can be looked up from the ramp's first run on.
    procs.add(ramp);
    run(*ramp);
    return ScriptValue(handle);
}

// Turns the object word of an expression into its key in `objects`. `eval` and `assign` both go
// through here, so a read and a write of the same word meet the same record. CURFIG and CURITEM
// stand for the process's current figure and item; when that is unset or empty, the word itself is
// passed on.
std::string ScriptVM::objectName(const ScriptProcess& process, const std::string& word) const {
    if (word == "CURFIG" && process.curFig && !process.curFig->empty()) return engine->objectKey(*process.curFig);
    if (word == "CURITEM" && process.curItem && !process.curItem->empty()) return engine->objectKey(*process.curItem);
    return engine->objectKey(word);
}

// Describes an expression for a warning without evaluating it, so no call in it runs. Numbered
// kinds give their number, which for a local is its slot and not its contents; lists are described
// item by item, and the remaining kinds give their text.
ScriptValue ScriptVM::secondItem(const ScriptExpr& expr) {
    using Kind = ScriptExpr::Kind;
    switch (expr.kind()) {
        case Kind::num:
        case Kind::constant:
        case Kind::local:
        case Kind::defid:
            return ScriptValue(expr.number());
        case Kind::within:
            return ScriptValue(int64_t(expr.negated() ? 1 : 0));
        case Kind::list: {
            ScriptValue::List items;
            items.reserve(expr.items().size());
            for (const ScriptExpr& item : expr.items()) items.push_back(secondItem(item));
            return ScriptValue(std::move(items));
        }
        case Kind::str:
        case Kind::name:
        case Kind::variable:
        case Kind::mlocal:
        case Kind::unary:
        case Kind::binary:
        case Kind::call:
            break;
    }
    return ScriptValue(expr.text());
}

}  // namespace quorvane
