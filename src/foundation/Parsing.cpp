/*
 * Parses the formula language and either evaluates a formula at once or compiles it into stack
 * code. Prepare upper-cases the text outside quotes and checks the brackets. The descent through
 * Expression, Term, PowerTail and Factor then reports every value and operator, in postfix order,
 * to an Emitter. DirectEmitter computes Variants on the parser's stack_, while CompileEmitter
 * appends instructions and precomputed constant cells to a T_CompiledExpression. Run executes that
 * code on tagged Cells, with integer and real fast paths and a fallback to the same Variant
 * operators that evaluation uses. Compiling stores a parse error as a Raise instruction and stops
 * at the first user function.
 */
#include "foundation/Parsing.h"
#include "platform/Rounding.h"
#include "platform/VariantOps.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

// Const and Var push a value; Neg and Not change the top; each binary operator pops one value and
// replaces the new top; Func pops its arguments and pushes one result; UserFunc and Raise throw
// when they are reached.
enum class T_CompiledExpression::Op : uint8_t {
    Const,
    Var,
    Neg,
    Not,
    Add,
    Sub,
    Or,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Mul,
    Div,
    And,
    Pow,
    // fn holds a Fn index into kBuiltins.
    Func,
    // b indexes the function name in consts_.
    UserFunc,
    // a holds the error id and b the message in consts_.
    Raise,
};

using Op = T_CompiledExpression::Op;

namespace {

// The order must match kBuiltins, which fnCount sizes; Instr.fn stores these values.
enum Fn : uint8_t {
    fnArctan,
    fnCos,
    fnSin,
    fnTan,
    fnAbs,
    fnExp,
    fnLn,
    fnLog,
    fnSqrt,
    fnSqr,
    fnInt,
    fnFrac,
    fnTrunc,
    fnRound,
    fnArcsin,
    fnArccos,
    fnSign,
    fnNot,
    fnIf,
    fnCount
};

// argc is both the number of arguments the parser reads and the number of stack slots a Func
// instruction pops.
struct Builtin {
    const char* name;
    int argc;
};

// The names are in upper case because Prepare upper-cases the text before any lookup.
constexpr Builtin kBuiltins[fnCount] = {
    {"ARCTAN", 1},
    {"COS", 1},
    {"SIN", 1},
    {"TAN", 1},
    {"ABS", 1},
    {"EXP", 1},
    {"LN", 1},
    {"LOG", 1},
    {"SQRT", 1},
    {"SQR", 1},
    {"INT", 1},
    {"FRAC", 1},
    {"TRUNC", 1},
    {"ROUND", 1},
    {"ARCSIN", 1},
    {"ARCCOS", 1},
    {"SIGN", 1},
    {"NOT", 1},
    {"IF", 3},
};

int FindBuiltin(const QString& name)
{
    // Searches the 19 names in order; -1 sends the name on to the user function handler.
    for (int i = 0; i < fnCount; ++i)
        if (name == QLatin1String(kBuiltins[i].name))
            return i;
    return -1;
}

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    // NUL counts as a blank, so a zero character is skipped like a space.
    return u == 0 || u == '\t' || u == '\n' || u == '\r' || u == ' ';
}

// What may follow a number, E or PI.
bool IsNumberDelimiter(QChar c)
{
    const char16_t u = c.unicode();
    // Blanks and the listed punctuation end a number, but letters, digits, ".", "(" and "[" do
    // not, so "2X" is not read as a number and "PI(" is not the constant.
    return IsBlank(c) || (u < 128 && std::strchr("\"'),*+,-/:;<=>]^", static_cast<char>(u)) != nullptr);
}

// What may follow a name or a string literal.
bool IsIdentDelimiter(QChar c) { return IsNumberDelimiter(c) || c == u'(' || c == u'['; }

bool IsLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    // Only ASCII letters start a name; any other letter is a syntax error in Factor.
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

bool IsDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

// A value from outside (a variable, a function handler) must be a finite number.
void CheckValue(const Variant& v, int pos)
{
    // Integers, Booleans and strings pass unchecked, but real and date values must be finite, so a
    // NaN or infinity from a handler is stopped where it enters.
    const VarType t = v.Type();
    if ((t == VarType::Double || t == VarType::Single || t == VarType::Date) && !std::isfinite(v.AsDouble()))
        RaiseParserError(peFloatingPointError, pos);
}

// The stack of compiled code: a Cell per value, and a Variant beside it
// only for values that are no real, integer or Boolean.
using Cell = T_CompiledExpression::Cell;
// kBool keeps -1 for true and 0 for false in i; kBoxed means the value is in the Boxes slot with
// the same index as the cell.
enum : uint8_t { kReal, kInt, kBool, kBoxed };

// Made on the first value that needs one: most formulas never do.
class Boxes {
public:
    // The vector is sized to the stack depth on first access, so a formula that uses only numbers
    // never allocates it; indexes are stack positions below size_.
    explicit Boxes(int size) : size_(size) {}
    Variant& operator[](int i)
    {
        if (v_.empty())
            v_.resize(size_);
        return v_[i];
    }

private:
    int size_;
    std::vector<Variant> v_;
};

void Unbox(Variant&& v, Cell& c, Boxes& boxes, int i)
{
    // Real, integer and Boolean values go into the cell itself, and every other type is moved into
    // box i; Variant(true), for example, becomes tag kBool with i = -1.
    switch (v.Type()) {
    case VarType::Double:
        c.tag = kReal;
        c.d = v.AsDouble();
        return;
    case VarType::Integer:
        c.tag = kInt;
        c.i = v.AsInteger();
        return;
    case VarType::Boolean:
        c.tag = kBool;
        c.i = v.AsBoolean() ? -1 : 0;
        return;
    default:
        c.tag = kBoxed;
        boxes[i] = std::move(v);
        return;
    }
}

// The default covers Ge; both callers in Run reach this only with the six comparison operators.
template <typename T> bool Compared(Op op, T x, T y)
{
    switch (op) {
    case Op::Eq: return x == y;
    case Op::Ne: return x != y;
    case Op::Lt: return x < y;
    case Op::Le: return x <= y;
    case Op::Gt: return x > y;
    default: return x >= y;
    }
}

// The aggregate order is tag, integer, real.
Cell RealCell(double d) { return {kReal, 0, d}; }
Cell IntCell(int i) { return {kInt, i, 0.0}; }

// A real, integer or Boolean cell as a Variant.
Variant NumberVariant(const Cell& c)
{
    // Every tag other than real or integer is read as a Boolean from i, so only unboxed cells may
    // be passed here.
    switch (c.tag) {
    case kReal: return Variant(c.d);
    case kInt: return Variant(c.i);
    default: return Variant(c.i != 0);
    }
}

// Integers and Booleans become doubles, so true becomes -1.0.
double RealOf(const Cell& c) { return c.tag == kReal ? c.d : double(c.i); }

Variant Box(const Cell& c, Boxes& boxes, int i)
{
    switch (c.tag) {
    case kReal: return Variant(c.d);
    case kInt: return Variant(c.i);
    case kBool: return Variant(c.i != 0);
    // The slot's Variant is moved out, so it must not be read from that slot again.
    default: return std::move(boxes[i]);
    }
}

double Power(double x, double y, int pos)
{
    // y == 0 is tested first, so 0^0 = 1; 0 to a negative power is division by zero.
    if (y == 0.0)
        return 1.0;
    if (x == 0.0) {
        if (y > 0.0)
            return 0.0;
        RaiseParserError(peDivisionByZero, pos);
    }
    // Small integral exponents multiply out, as the old runtime did on its
    // extended-precision unit; huge ones must not loop.
    if (y == std::trunc(y) && std::fabs(y) <= 64.0) {
        long double r = 1.0L;
        for (int i = static_cast<int>(std::fabs(y)); i > 0; --i)
            r *= x;
        if (y < 0.0)
            r = 1.0L / r;
        return CheckFloat(static_cast<double>(r));
    }
    // A negative base with a fractional exponent, such as (-8)^(1/3), is an invalid operation.
    if (x < 0.0 && y != std::trunc(y))
        RaiseInvalidOp();
    return CheckFloat(static_cast<double>(std::pow(static_cast<long double>(x), static_cast<long double>(y))));
}

void ApplyUnary(Op op, Variant& a, int pos)
{
    // Parser errors pass unchanged, and any other library Exception from VarNeg or VarNot becomes
    // the floating point error at the operator.
    try {
        a = op == Op::Neg ? VarNeg(a) : VarNot(a);
    } catch (const EExpressionParserError&) {
        throw;
    } catch (const Exception&) {
        RaiseParserError(peFloatingPointError, pos);
    }
}

// a := a op b; a failure of "/" is 65176, of the others 65179, at the operator.
void ApplyBinary(Op op, Variant& a, const Variant& b, int pos)
{
    try {
        switch (op) {
        case Op::Add: a = VarAdd(a, b); return;
        case Op::Sub: a = VarSub(a, b); return;
        case Op::Or: a = VarOr(a, b); return;
        // Comparisons go through VarCompare, so the result is always a Boolean Variant whatever
        // the operand types.
        case Op::Eq: a = Variant(VarCompare(a, b) == 0); return;
        case Op::Ne: a = Variant(VarCompare(a, b) != 0); return;
        case Op::Lt: a = Variant(VarCompare(a, b) < 0); return;
        case Op::Le: a = Variant(VarCompare(a, b) <= 0); return;
        case Op::Gt: a = Variant(VarCompare(a, b) > 0); return;
        case Op::Ge: a = Variant(VarCompare(a, b) >= 0); return;
        case Op::Mul: a = VarMul(a, b); return;
        case Op::Div: a = VarDiv(a, b); return;
        case Op::And: a = VarAnd(a, b); return;
        // Both sides are converted with AsDouble, so a power always gives a real, even from
        // integers.
        case Op::Pow: a = Variant(Power(a.AsDouble(), b.AsDouble(), pos)); return;
        default: return;
        }
    } catch (const EExpressionParserError&) {
        throw;
    } catch (const Exception&) {
        RaiseParserError(op == Op::Div ? peDivisionByZero : peFloatingPointError, pos);
    }
}

// A built-in function of one real argument.
[[gnu::always_inline]] inline Cell FunctionOfReal(int fn, double x, int pos)
{
    // The result cell is real except for INT, TRUNC, ROUND, NOT, the ±1 of SIGN and ARCCOS(1),
    // which are integers.
    switch (fn) {
    case fnArctan: return RealCell(std::atan(x));
    case fnCos: return RealCell(std::cos(x));
    case fnSin: return RealCell(std::sin(x));
    case fnTan: {
        const double c = std::cos(x);
        // The tangent divides sine by cosine itself, so only an exactly zero cosine reports
        // division by zero; in doubles, cos(pi/2) is tiny but not zero.
        if (c == 0.0)
            RaiseParserError(peDivisionByZero, pos);
        return RealCell(CheckFloat(std::sin(x) / c));
    }
    case fnAbs: return RealCell(std::fabs(x));
    case fnExp: return RealCell(CheckFloat(std::exp(x)));
    case fnLn:
    case fnLog:
        // Both logarithms reject zero as well as negative values, with the same error.
        if (x <= 0.0)
            RaiseParserError(peNegativeLogarithm, pos);
        return RealCell(fn == fnLn ? std::log(x) : std::log10(x));
    case fnSqrt:
        if (x < 0.0)
            RaiseParserError(peNegativeRoot, pos);
        return RealCell(std::sqrt(x));
    case fnSqr: return RealCell(CheckFloat(x * x));
    case fnInt:
    // INT and TRUNC are the same here: both truncate toward zero, so -2.7 gives -2.
    case fnTrunc: return IntCell(TruncToInt(x));
    // The sign is kept, so FRAC(-2.5) = -0.5.
    case fnFrac: return RealCell(x - std::trunc(x));
    case fnRound: return IntCell(RoundToInt(x));
    case fnArcsin:
        // ARCSIN is atan(x / sqrt(1 - x*x)); the ends ±1 are answered directly because the formula
        // would divide by zero there. ARCSIN(0.5) takes atan(0.5 / sqrt(0.75)), about atan(0.577),
        // which is pi/6.
        if (std::fabs(x) > 1.0)
            RaiseInvalidOp();
        if (std::fabs(x) == 1.0)
            return RealCell(std::copysign(std::numbers::pi / 2, x));
        return RealCell(std::atan(x / std::sqrt(1.0 - x * x)));
    case fnArccos:
        if (std::fabs(x) > 1.0)
            RaiseInvalidOp();
        // ARCCOS(1) is the integer 0, not a real.
        if (x == 1.0)
            return IntCell(0);
        if (x == -1.0)
            return RealCell(std::numbers::pi);
        return RealCell(std::numbers::pi / 2 - std::atan(x / std::sqrt(1.0 - x * x)));
    case fnSign:
        if (x > 0.0)
            return IntCell(1);
        if (x < 0.0)
            return IntCell(-1);
        // Zero returns the argument itself as a real, so SIGN(-0.0) stays -0.0.
        return RealCell(x);
    // NOT of a number is bitwise after truncation: NOT(5) = -6, and NOT(0) = -1, the true value.
    case fnNot: return IntCell(~TruncToInt(x));
    default: return RealCell(0.0);
    }
}

// The guard of the built-in functions: every failure other than the
// interpreter's own becomes 65179.
template <typename F> auto Guarded(int pos, F f)
{
    try {
        return f();
    } catch (const EExpressionParserError&) {
        throw;
    } catch (const Exception&) {
        RaiseParserError(peFloatingPointError, pos);
    }
}

bool Truth(const Variant& v, int pos)
{
    // The condition of IF; a value that VarIsTrue cannot judge becomes the floating point error.
    return Guarded(pos, [&] { return VarIsTrue(v); });
}

// args[0] := fn(args...).
void ApplyFunction(int fn, Variant* args, int pos)
{
    if (fn == fnIf) {
        // All three arguments are computed before IF chooses, so an error in the branch not taken
        // still raises.
        const bool c = Truth(args[0], pos);
        args[0] = std::move(c ? args[1] : args[2]);
        return;
    }
    // Every other built-in converts its single argument with AsDouble inside the guard, so a
    // failed conversion is reported at pos; the result is turned back into a real, integer or
    // Boolean Variant.
    args[0] = NumberVariant(Guarded(pos, [&] { return FunctionOfReal(fn, args[0].AsDouble(), pos); }));
}

} // namespace

// ---------------------------------------------------------------------------
// Errors

QString ParserErrorText(int id)
{
    // An unknown id gives an empty text; RaiseParserError and TextError fill in the two "%s"
    // texts.
    switch (id) {
    case peElseIfWithoutIf: return QStringLiteral("ELSEIF без IF");
    case peElseWithoutIf: return QStringLiteral("ELSE без IF");
    case peEndIfWithoutIf: return QStringLiteral("ENDIF без IF");
    case peIfWithoutEndIf: return QStringLiteral("IF без ENDIF");
    case peSyntaxError: return QStringLiteral("Синтаксическая ошибка");
    case peEmptyExpression: return QStringLiteral("Пустое выражение");
    case peMissingBracket: return QStringLiteral("Не хватает скобки");
    case peDivisionByZero: return QStringLiteral("Деление на нуль");
    case peNegativeRoot: return QStringLiteral("Выражение под корнем меньше нуля");
    case peNegativeLogarithm: return QStringLiteral("Выражение под логарифмом меньше нуля");
    case peFloatingPointError: return QStringLiteral("Ошибка в операции с плавающей точкой");
    case peNotEnoughArguments: return QStringLiteral("Недостаточное количество аргументов");
    case peUnclosedQuote: return QStringLiteral("Имеются незакрытые кавычки");
    case peUnknownFunction: return QStringLiteral("Не определена функция \"%s\"");
    case peUnknownVariable: return QStringLiteral("Не определена переменная \"%s\"");
    }
    return QString();
}

EExpressionParserError::EExpressionParserError(int id, const QString& message, int pos)
    : Exception(message), id_(id), pos_(pos)
{
}

void RaiseParserError(int id, int pos, const QString& name)
{
    QString text = ParserErrorText(id);
    // Only the two unknown-name errors use name; for every other id it is ignored.
    if (id == peUnknownFunction || id == peUnknownVariable)
        text.replace(QLatin1String("%s"), name);
    throw EExpressionParserError(id, text, pos);
}

// Let other code classify characters exactly as the parser does.
bool IsParserBlank(QChar c) { return IsBlank(c); }
bool IsParserIdentDelimiter(QChar c) { return IsIdentDelimiter(c); }

int T_ParserSymbols::Add(const QString& name)
{
    // Each distinct name gets a stable index: Add("X"), Add("Y"), Add("X") return 0, 1, 0. Var
    // instructions carry this index so that a scope can look variables up by number.
    const auto it = index_.constFind(name);
    if (it != index_.constEnd())
        return it.value();
    names_.append(name);
    index_.insert(name, int(names_.size()) - 1);
    return int(names_.size()) - 1;
}

// ---------------------------------------------------------------------------
// What the grammar produces: values at once (evaluation) or code (compiling).

class T_ExpressionParser::Emitter {
public:
    virtual ~Emitter() = default;
    // Operands are reported before their operator, so an emitter can treat the sequence of calls
    // as stack code.
    virtual void Const(const Variant& v) = 0;
    virtual void Variable(const QString& name, int pos) = 0;
    virtual void Unary(Op op, int pos) = 0;
    virtual void Binary(Op op, int pos) = 0;
    // The argc arguments of kBuiltins[fn] were reported just before this call.
    virtual void Function(int fn, int pos) = 0;
    // Pos of the parser stands after the "(".
    virtual void UserFunction(const QString& name, int pos) = 0;
};

class T_ExpressionParser::DirectEmitter final : public T_ExpressionParser::Emitter {
public:
    // Works directly on the parser's stack_; each call pops its operands and pushes its result, so
    // a whole expression leaves exactly one value.
    explicit DirectEmitter(T_ExpressionParser& p) : p_(p), st_(p.stack_) {}

    void Const(const Variant& v) override { st_.push_back(v); }

    void Variable(const QString& name, int pos) override
    {
        Variant v(0);
        // A missing handler and a handler that answers false both mean an unknown variable.
        if (!p_.OnVariable || !p_.OnVariable(name, v))
            RaiseParserError(peUnknownVariable, pos, name);
        CheckValue(v, pos);
        st_.push_back(std::move(v));
    }

    void Unary(Op op, int pos) override { ApplyUnary(op, st_.back(), pos); }

    void Binary(Op op, int pos) override
    {
        // The right operand is on top, so it is popped first, and the left one below it is
        // replaced by the result.
        Variant b = std::move(st_.back());
        st_.pop_back();
        ApplyBinary(op, st_.back(), b, pos);
    }

    void Function(int fn, int pos) override
    {
        // IF's three arguments fill the slots from first; ApplyFunction writes the result into the
        // first slot, and resize drops the other two.
        const size_t first = st_.size() - kBuiltins[fn].argc;
        ApplyFunction(fn, &st_[first], pos);
        st_.resize(first + 1);
    }

    void UserFunction(const QString& name, int pos) override
    {
        Variant v;
        // The handler parses its own arguments through ReadArgument, which uses userArgument_ to
        // demand a comma before every argument after the first. The counter is reset for this call
        // and restored afterward, also when the handler throws, so nested user functions keep
        // separate counts.
        const int saved = p_.userArgument_;
        p_.userArgument_ = 0;
        bool known = false;
        try {
            known = p_.OnFunction && p_.OnFunction(p_, name, v);
        } catch (...) {
            p_.userArgument_ = saved;
            throw;
        }
        p_.userArgument_ = saved;
        if (!known)
            RaiseParserError(peUnknownFunction, pos, name);
        // The handler's value gets the same finite check as a variable's.
        CheckValue(v, pos);
        st_.push_back(std::move(v));
    }

private:
    T_ExpressionParser& p_;
    std::vector<Variant>& st_;
};

class T_ExpressionParser::CompileEmitter final : public T_ExpressionParser::Emitter {
public:
    CompileEmitter(T_CompiledExpression& c, T_ParserSymbols& symbols) : c_(c), symbols_(symbols) {}

    void Const(const Variant& v) override
    {
        // A constant is kept twice under one index: as a Variant in consts_ and as a precomputed
        // cell in constCells_. The one-slot Boxes is scratch, so for a boxed constant only the tag
        // kBoxed remains in the cell.
        c_.consts_.push_back(v);
        T_CompiledExpression::Cell cell{};
        Boxes box(1);
        Unbox(Variant(v), cell, box, 0);
        c_.constCells_.push_back(cell);
        Emit(Op::Const, 0, 0, int(c_.consts_.size()) - 1, 0, +1);
    }

    void Variable(const QString& name, int pos) override
    {
        // b indexes this expression's own names_, while a is the index from T_ParserSymbols, which
        // a caller may share between many compiled expressions.
        int local = int(c_.names_.indexOf(name));
        if (local < 0) {
            c_.names_.append(name);
            local = int(c_.names_.size()) - 1;
        }
        Emit(Op::Var, 0, pos, symbols_.Add(name), local, +1);
    }

    // The top is changed in place, so the depth does not change.
    void Unary(Op op, int pos) override { Emit(op, 0, pos, 0, 0, 0); }
    // A numeric constant on the right is read by the operator itself
    // (fn = 1, a = the constant); its stack slot stays reserved.
    void Binary(Op op, int pos) override
    {
        // For X*2, the code Var X, Const 2 becomes Var X, Mul with fn 1. depth_ drops back by one,
        // but maxDepth_ still counts the slot above the top that Run writes the constant into. A
        // boxed constant, such as a string, stays a separate Const, because only Const fills a
        // box.
        if (!c_.code_.empty() && c_.code_.back().op == Op::Const && c_.constCells_[c_.code_.back().a].tag != kBoxed) {
            const int k = c_.code_.back().a;
            c_.code_.pop_back();
            --depth_;
            Emit(op, 1, pos, k, 0, 0);
            return;
        }
        // Two operands become one, so the depth falls by one.
        Emit(op, 0, pos, 0, 0, -1);
    }
    // The depth changes by 1 - argc: -2 for IF and 0 for the one-argument functions.
    void Function(int fn, int pos) override { Emit(Op::Func, uint8_t(fn), pos, 0, 0, 1 - kBuiltins[fn].argc); }

    // What follows depends on the handler, so compiling ends here.
    void UserFunction(const QString& name, int pos) override
    {
        // The name is kept as a boxed constant for TextError and Run. StopCompile leaves UserFunc
        // as the last instruction.
        c_.consts_.push_back(Variant(name));
        c_.constCells_.push_back({kBoxed, 0, 0.0});
        Emit(Op::UserFunc, 0, pos, 0, int(c_.consts_.size()) - 1, +1);
        c_.hasUserFunctions_ = true;
        throw StopCompile();
    }

    void Error(const EExpressionParserError& e)
    {
        // The error becomes a Raise instruction after the code emitted so far, so running the
        // compiled expression raises it, with its id and position, once the instructions before it
        // have run.
        c_.consts_.push_back(Variant(e.Message()));
        c_.constCells_.push_back({kBoxed, 0, 0.0});
        Emit(Op::Raise, 0, e.Pos(), e.Id(), int(c_.consts_.size()) - 1, 0);
    }

private:
    void Emit(Op op, uint8_t fn, int pos, int a, int b, int depthChange)
    {
        c_.code_.push_back({op, fn, pos, a, b});
        depth_ += depthChange;
        // Run sizes its cells and boxes from maxDepth_, the highest depth reached at any point.
        c_.maxDepth_ = std::max(c_.maxDepth_, depth_);
    }

    T_CompiledExpression& c_;
    T_ParserSymbols& symbols_;
    // The number of values the instructions emitted so far leave on the stack.
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
// The parser

T_ExpressionParser::T_ExpressionParser() = default;
T_ExpressionParser::~T_ExpressionParser() = default;

void T_ExpressionParser::Raise(int id, int pos, const QString& name)
{
    // pos_ is set before throwing, so the parser itself shows where the error is.
    pos_ = pos;
    RaiseParserError(id, pos, name);
}

QChar T_ExpressionParser::NextChar()
{
    // Positions are 1-based; the character is passed first, then any blanks after it.
    ++pos_;
    SkipBlanks();
    return CurChar();
}

void T_ExpressionParser::SkipBlanks()
{
    // text_[pos_ - 1] is the current character, because pos_ is 1-based.
    while (pos_ <= length_ && IsBlank(text_[pos_ - 1]))
        ++pos_;
}

// The closing quote of the literal opening at Open (1-based), or 0. Blanks
// between a quote and the next one are passed over, so 'a' 'b' is one
// literal.
int T_ExpressionParser::FindLiteralEnd(const QString& text, int open) const
{
    // A doubled quote is passed over as an escaped quote: in 'it''s' the quotes at 4 and 5 pair
    // up, and the literal ends at 7.
    const int n = int(text.size());
    auto skip = [&](int i) {
        while (i <= n && IsBlank(text[i - 1]))
            ++i;
        return i;
    };
    int i = open;
    for (;;) {
        i = skip(i + 1);
        if (i > n)
            return 0;
        if (text[i - 1] != u'\'')
            continue;
        const int j = skip(i + 1);
        if (j <= n && text[j - 1] == u'\'') {
            i = j;
            continue;
        }
        return i;
    }
}

void T_ExpressionParser::Prepare(const QString& text, QString& prepared)
{
    // Builds prepared with every character outside quotes upper-cased and each literal copied
    // unchanged, so names and E match in upper case while string contents keep their case.
    text_ = text;
    length_ = int(text.size());
    // An empty text, like one of blanks only, is reported at position 1.
    if (text.isEmpty())
        Raise(peEmptyExpression, 1);
    QString r;
    r.reserve(text.size());
    // Each kind of bracket is counted on its own. round and square hold the positions of open
    // brackets, so the innermost unclosed one can be named. For "(1))" the depth goes 1, 0, -1; at
    // the second ")" the stack is empty, so firstStrayRound becomes 4.
    std::vector<int> round, square; // open brackets not closed yet
    int roundDepth = 0, squareDepth = 0;
    int firstStrayRound = 0, firstStraySquare = 0;
    const int n = int(text.size());
    bool blankOnly = true;
    for (int i = 1; i <= n;) {
        const QChar c = text[i - 1];
        // Quotes are handled first, so brackets inside literals are not counted.
        if (c == u'\'') {
            const int close = FindLiteralEnd(text, i);
            // An unclosed quote is reported at the opening quote.
            if (close == 0)
                Raise(peUnclosedQuote, i);
            r += QStringView(text).mid(i - 1, close - i + 1);
            i = close + 1;
            blankOnly = false;
            continue;
        }
        if (!IsBlank(c))
            blankOnly = false;
        auto open = [](std::vector<int>& stack, int& depth, int pos) {
            stack.push_back(pos);
            ++depth;
        };
        auto close = [](std::vector<int>& stack, int& depth, int& stray, int pos) {
            // A closer with nothing open drives the depth below zero; only the first such position
            // is kept.
            if (!stack.empty())
                stack.pop_back();
            else if (stray == 0)
                stray = pos;
            --depth;
        };
        switch (c.unicode()) {
        case '(': open(round, roundDepth, i); break;
        case ')': close(round, roundDepth, firstStrayRound, i); break;
        case '[': open(square, squareDepth, i); break;
        case ']': close(square, squareDepth, firstStraySquare, i); break;
        default: break;
        }
        r += c.toUpper();
        ++i;
    }
    // Surplus closers are reported before unclosed openers, and round brackets before square ones.
    if (blankOnly)
        Raise(peEmptyExpression, 1);
    // The caret goes to the first closing bracket too many, or to the
    // innermost one left open.
    if (roundDepth < 0)
        Raise(peMissingBracket, firstStrayRound);
    if (squareDepth < 0)
        Raise(peMissingBracket, firstStraySquare);
    if (roundDepth > 0)
        Raise(peMissingBracket, round.back());
    if (squareDepth > 0)
        Raise(peMissingBracket, square.back());
    prepared = r;
}

void T_ExpressionParser::Start(const QString& text)
{
    QString prepared;
    Prepare(text, prepared);
    // Parsing then runs on the prepared text, starting at position 1.
    text_ = prepared;
    length_ = int(prepared.size());
    pos_ = 1;
}

// Expression := Term { op Term }: + - | and the comparisons, one level.
void T_ExpressionParser::Expression(Emitter& e)
{
    // Groups and arguments nest through here; a formula nested deeper than
    // any clerk writes must not exhaust the stack.
    constexpr int kMaxNesting = 200;
    // nesting_ counts the Expression calls still active and is decreased on every exit, exceptions
    // included.
    struct Nesting {
        int& depth;
        explicit Nesting(int& d) : depth(++d) {}
        ~Nesting() { --depth; }
    } nesting(nesting_);
    // The 201st nested level raises a syntax error at the current position.
    if (nesting_ > kMaxNesting)
        Raise(peSyntaxError, pos_);
    Term(e);
    for (;;) {
        // at is taken before a two-character operator moves pos_, so errors point at the
        // operator's first character.
        const int at = pos_;
        Op op;
        switch (CurChar().unicode()) {
        case '+': op = Op::Add; break;
        case '-': op = Op::Sub; break;
        case '|': op = Op::Or; break;
        case '=': op = Op::Eq; break;
        case '<':
            // "<>" and "><" both mean not equal; "<=" and ">=" read two characters.
            if (At(pos_ + 1) == u'>') {
                op = Op::Ne;
                ++pos_;
            } else if (At(pos_ + 1) == u'=') {
                op = Op::Le;
                ++pos_;
            } else {
                op = Op::Lt;
            }
            break;
        case '>':
            if (At(pos_ + 1) == u'<') {
                op = Op::Ne;
                ++pos_;
            } else if (At(pos_ + 1) == u'=') {
                op = Op::Ge;
                ++pos_;
            } else {
                op = Op::Gt;
            }
            break;
        case '!':
            if (At(pos_ + 1) != u'=') {
                NextChar(); // a lone "!" does nothing here
                continue;
            }
            // "!=" is a third spelling of not equal.
            op = Op::Ne;
            ++pos_;
            break;
        default: {
            const QChar c = CurChar();
            // An expression ends at the end of the text, at ")" or at ","; the caller decides
            // whether that end fits, and any other character is a syntax error here.
            if (c != QChar() && c != u')' && c != u',')
                Raise(peSyntaxError, pos_);
            return;
        }
        }
        // All these operators share one level and group from the left: 1-2-3 is (1-2)-3, and 1+2=3
        // compares 1+2 with 3.
        NextChar();
        Term(e);
        e.Binary(op, at);
    }
}

// Term := [ - | ! ] Power { * / & Power }, Power := Factor { ^ Factor }.
// "^" binds tighter than "*" (2 * 3 ^ 2 = 18), and the leading sign
// tighter still: it belongs to the first factor (-2 ^ 2 = 4).
void T_ExpressionParser::Term(Emitter& e)
{
    const int at = pos_;
    const QChar c = CurChar();
    // A sign is taken only at the start of a term, so after "*", "/" or "&", 2*-3 works only
    // because Number accepts a leading minus, while 2*-X is a syntax error.
    if (c == u'-' || c == u'!') {
        NextChar();
        Factor(e);
        e.Unary(c == u'-' ? Op::Neg : Op::Not, at);
    } else {
        Factor(e);
    }
    PowerTail(e);
    for (;;) {
        const int opAt = pos_;
        Op op;
        switch (CurChar().unicode()) {
        case '*': op = Op::Mul; break;
        case '/': op = Op::Div; break;
        case '&': op = Op::And; break;
        default: return;
        }
        NextChar();
        Factor(e);
        PowerTail(e);
        // The operators group from the left: 8/2/2 = 2.
        e.Binary(op, opAt);
    }
}

void T_ExpressionParser::PowerTail(Emitter& e)
{
    // The loop chains from the left: 2^3^2 is (2^3)^2 = 64.
    while (CurChar() == u'^') {
        const int opAt = pos_;
        NextChar();
        Factor(e);
        e.Binary(Op::Pow, opAt);
    }
}

void T_ExpressionParser::Factor(Emitter& e)
{
    // Name errors and syntax errors point at this first character.
    const int start = pos_;
    const QChar c = CurChar();
    if (c == u'(') {
        NextChar();
        Expression(e);
        if (CurChar() != u')')
            Raise(peMissingBracket, pos_);
        NextChar();
        return;
    }
    // Numbers are tried before names, so "-3" after an operator is read as a negative constant.
    if (Number(e))
        return;
    // A literal followed by something other than a delimiter, as in 'a'x, falls through and is
    // then a syntax error, because a quote is no letter.
    if (c == u'\'' && StringLiteral(e))
        return;
    if (!IsLatinLetter(c))
        Raise(peSyntaxError, start);

    int end = start;
    // A name is letters and digits starting with a letter; "X." or "X_1" is a syntax error,
    // because the next character is no delimiter.
    while (IsLatinLetter(At(end)) || IsDigit(At(end)))
        ++end;
    if (!IsIdentDelimiter(At(end)))
        Raise(peSyntaxError, start);
    const QString name = text_.mid(start - 1, end - start);

    // E and PI are constants only when a number delimiter follows them after any blanks; "E(" or
    // "PI[" goes on as a call or a variable of that name.
    if (name == QLatin1String("E") || name == QLatin1String("PI")) {
        int after = end;
        while (after <= length_ && IsBlank(At(after)))
            ++after;
        if (IsNumberDelimiter(At(after))) {
            pos_ = after;
            e.Const(Variant(name.size() == 1 ? std::numbers::e : std::numbers::pi));
            return;
        }
    }

    pos_ = end;
    SkipBlanks();
    // Without "(" the name is a variable, reported at its first character.
    if (CurChar() != u'(') {
        e.Variable(name, start);
        return;
    }
    NextChar();
    // A built-in reads exactly argc comma-separated arguments; SIN(1,2) stops at "," where ")" is
    // expected and reports a missing bracket.
    const int fn = FindBuiltin(name);
    if (fn >= 0) {
        Expression(e);
        for (int i = 1; i < kBuiltins[fn].argc; ++i)
            ReadNextArgument(e);
        if (CurChar() != u')')
            Raise(peMissingBracket, pos_);
        NextChar();
        e.Function(fn, start);
        return;
    }
    // The parser stands after "(" and the handler reads its own arguments; a compile ends here
    // with StopCompile.
    e.UserFunction(name, start);
    if (CurChar() != u')')
        Raise(peMissingBracket, pos_);
    NextChar();
}

// [sign] digits and "." [E [sign] digits], followed by a number delimiter.
bool T_ExpressionParser::Number(Emitter& e)
{
    const int start = pos_;
    int p = pos_;
    std::string s;
    // A "+" is dropped and a "-" kept, since std::from_chars accepts no leading "+".
    if (At(p) == u'+' || At(p) == u'-') {
        if (At(p) == u'-')
            s += '-';
        ++p;
    }
    const int bodyStart = p;
    int dots = 0, digits = 0;
    while (IsDigit(At(p)) || At(p) == u'.') {
        if (At(p) == u'.')
            ++dots;
        else
            ++digits;
        ++p;
    }
    // ".5" and "5." are numbers; a lone "." is not.
    if (digits == 0 || dots > 1)
        return false;
    // The number is rebuilt with digits on both sides of the dot: ".5" becomes "0.5" and "5."
    // becomes "5.0".
    if (At(bodyStart) == u'.')
        s += '0';
    for (int i = bodyStart; i < p; ++i)
        s += char(At(i).unicode());
    if (At(p - 1) == u'.')
        s += '0';
    bool negativeExponent = false;
    // An "E" starts an exponent only when digits follow, so "2E" and "2EX" are not read as
    // numbers.
    if (At(p) == u'E') {
        int q = p + 1;
        std::string exp = "e";
        if (At(q) == u'+' || At(q) == u'-') {
            negativeExponent = At(q) == u'-';
            exp += char(At(q).unicode());
            ++q;
        }
        const int expDigits = q;
        while (IsDigit(At(q)))
            exp += char(At(q++).unicode());
        if (q == expDigits)
            return false;
        s += exp;
        p = q;
    }
    // "2X", for example, stops here as no number.
    if (!IsNumberDelimiter(At(p)))
        return false;
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // An overflow such as 1E999 is an error, while an underflow such as 1E-999 becomes 0.
    if (ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            Raise(peFloatingPointError, start);
        value = 0.0; // too small to hold: zero
    } else if (ec != std::errc() || ptr != s.data() + s.size()) {
        return false;
    }
    // Blanks after the number are passed over before the constant is reported.
    pos_ = p;
    SkipBlanks();
    e.Const(Variant(value));
    return true;
}

bool T_ExpressionParser::StringLiteral(Emitter& e)
{
    const int open = pos_;
    const int close = FindLiteralEnd(text_, open);
    if (close == 0)
        Raise(peUnclosedQuote, open);
    if (!IsIdentDelimiter(At(close + 1)))
        return false;
    // The contents between the quotes, with each doubled quote made single: 'it''s' gives it's.
    QString value = text_.mid(open, close - open - 1);
    value.replace(QLatin1String("''"), QLatin1String("'"));
    pos_ = close + 1;
    SkipBlanks();
    e.Const(Variant(value));
    return true;
}

void T_ExpressionParser::ReadNextArgument(Emitter& e)
{
    // A missing comma means the call has fewer arguments than the function needs: IF(1,2) reports
    // this at ")".
    if (CurChar() != u',')
        Raise(peNotEnoughArguments, pos_);
    NextChar();
    Expression(e);
}

void T_ExpressionParser::ReadArgument(Variant& value)
{
    // Outside a user function call emitter_ is null or userArgument_ is negative, and reading an
    // argument is then a syntax error.
    if (userArgument_ < 0 || emitter_ == nullptr)
        Raise(peSyntaxError, pos_);
    // The first argument follows "(" directly and each later one follows a comma.
    if (userArgument_ > 0) {
        if (CurChar() != u',')
            Raise(peNotEnoughArguments, pos_);
        NextChar();
    }
    ++userArgument_;
    Expression(*emitter_);
    // The value is taken off stack_ again, so when the handler returns the stack holds only the
    // enclosing expression's values.
    value = std::move(stack_.back());
    stack_.pop_back();
}

// The whole text must be one expression: "1,5" is no number.
void T_ExpressionParser::Finish()
{
    // Anything left over, such as ")" or "," at the top level, is a syntax error at its position.
    if (CurChar() != QChar())
        Raise(peSyntaxError, pos_);
}

void T_ExpressionParser::Evaluate(const QString& text, Variant& value)
{
    DirectEmitter e(*this);
    // emitter_ is restored on every exit, normal or by exception.
    Emitter* const saved = emitter_;
    emitter_ = &e;
    stack_.clear();
    try {
        Start(text);
        SkipBlanks();
        Expression(e);
        Finish();
    } catch (const EExpressionParserError& err) {
        // Errors raised through RaiseParserError instead of Raise leave pos_ elsewhere, so it is
        // set to the error's position for callers.
        pos_ = err.Pos();
        emitter_ = saved;
        stack_.clear();
        throw;
    } catch (...) {
        emitter_ = saved;
        stack_.clear();
        throw;
    }
    emitter_ = saved;
    // A complete expression leaves exactly one value on stack_.
    value = std::move(stack_.back());
    stack_.clear();
}

T_CompiledExpression T_ExpressionParser::Compile(const QString& text, T_ParserSymbols* symbols)
{
    T_CompiledExpression c;
    c.text_ = text;
    T_ParserSymbols own;
    // A fresh parser does the work, so this parser's state and handlers are untouched; without
    // shared symbols, a local table numbers the variables.
    CompileEmitter e(c, symbols ? *symbols : own);
    T_ExpressionParser p;
    try {
        p.Start(text);
        p.SkipBlanks();
        p.Expression(e);
        p.Finish();
    } catch (const StopCompile&) {
    } catch (const EExpressionParserError& err) {
        // StopCompile leaves the code as emitted, ending in UserFunc, and a parse error is stored
        // as a Raise instead of escaping Compile.
        e.Error(err);
    }
    return c;
}

void T_ExpressionParser::Evaluate(const T_CompiledExpression& compiled, Variant& value)
{
    // Code containing a user function cannot run compiled: with a handler the text is evaluated
    // again, and without one Run raises unknown function at UserFunc.
    if (compiled.HasUserFunctions() && OnFunction) {
        Evaluate(compiled.Text(), value);
        return;
    }
    class ByName final : public T_ParserScope {
    public:
        explicit ByName(T_ExpressionParser& p) : p_(p) {}
        // Only GetVariable is overridden; it ignores the symbol index and forwards the name to
        // OnVariable.
        bool GetVariable(int, const QString& name, Variant& v) override
        {
            return p_.OnVariable && p_.OnVariable(name, v);
        }

    private:
        T_ExpressionParser& p_;
    } scope(*this);
    try {
        compiled.Run(scope, value);
    } catch (const EExpressionParserError& err) {
        // pos_ is set so the caller sees the error position just as after evaluating the text.
        pos_ = err.Pos();
        throw;
    }
}

bool T_CompiledExpression::TextError(int& id, int& pos, QString& message) const
{
    // Finds the first stored error without running the code. Raise gives its id and message;
    // UserFunc gives the unknown function error with the name, as a run without a handler would.
    for (const Instr& in : code_) {
        if (in.op == Op::Raise) {
            id = in.a;
            message = consts_[in.b].AsString();
        } else if (in.op == Op::UserFunc) {
            id = peUnknownFunction;
            message = ParserErrorText(id).replace(QLatin1String("%s"), consts_[in.b].AsString());
        } else {
            continue;
        }
        pos = in.pos;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Running compiled code

void T_CompiledExpression::Run(T_ParserScope& scope, Variant& value) const
{
    // Up to 8 cells live on the C++ stack; deeper code, as measured by maxDepth_, uses a heap
    // vector instead.
    constexpr int kInline = 8;
    Cell inlineCells[kInline];
    std::vector<Cell> heapCells;
    Cell* cells = inlineCells;
    if (maxDepth_ > kInline) {
        heapCells.resize(maxDepth_);
        cells = heapCells.data();
    }
    // Slot i of boxes belongs to cell i.
    Boxes boxes(maxDepth_);
    // Any operator the fast paths below do not cover goes through the
    // same Variant operators as the evaluation from the text.
    auto general = [&](const Instr& in, int top) {
        // The operands are boxed into Variants, combined and unboxed back into the lower slot, so
        // mixed cases such as a string and a number follow Variant rules.
        Variant a = Box(cells[top], boxes, top);
        if (in.op == Op::Neg || in.op == Op::Not) {
            ApplyUnary(in.op, a, in.pos);
        } else {
            const Variant b = Box(cells[top + 1], boxes, top + 1);
            ApplyBinary(in.op, a, b, in.pos);
        }
        Unbox(std::move(a), cells[top], boxes, top);
    };
    int sp = 0;
    for (const Instr& in : code_) {
        switch (in.op) {
        case Op::Const:
            // A boxed constant is copied from consts_ on every run, because Box later moves it out
            // of the slot.
            cells[sp] = constCells_[in.a];
            if (cells[sp].tag == kBoxed)
                boxes[sp] = consts_[in.a];
            ++sp;
            break;
        case Op::Var: {
            Cell& c = cells[sp];
            // A scope that can give a real by index avoids building a Variant; otherwise the
            // variable is fetched by its name in names_.
            if (scope.GetReal(in.a, c.d)) {
                if (!std::isfinite(c.d))
                    RaiseParserError(peFloatingPointError, in.pos);
                c.tag = kReal;
            } else {
                Variant var(0);
                const QString& name = names_[in.b];
                if (!scope.GetVariable(in.a, name, var))
                    RaiseParserError(peUnknownVariable, in.pos, name);
                CheckValue(var, in.pos);
                Unbox(std::move(var), c, boxes, sp);
            }
            ++sp;
            break;
        }
        case Op::Not: general(in, sp - 1); break;
        // Only a real is negated in place; integers, Booleans and boxed values go through VarNeg.
        case Op::Neg:
            if (cells[sp - 1].tag == kReal)
                cells[sp - 1].d = -cells[sp - 1].d;
            else
                general(in, sp - 1);
            break;
        case Op::Add:
        case Op::Sub:
        case Op::Mul:
        case Op::Div:
        case Op::Pow:
        case Op::Eq:
        case Op::Ne:
        case Op::Lt:
        case Op::Le:
        case Op::Gt:
        case Op::Ge: {
            // fn 1 marks a folded constant: it is written into the reserved slot above the top,
            // and nothing is popped.
            if (in.fn)
                cells[sp] = constCells_[in.a];
            else
                --sp;
            Cell& a = cells[sp - 1];
            const Cell& b = cells[sp];
            // A single boxed operand sends the whole operation through the Variant operators.
            if (a.tag == kBoxed || b.tag == kBoxed) {
                general(in, sp - 1);
                break;
            }
            // Integers and Booleans meet only integers: 64-bit integer
            // arithmetic and comparison, as VarAdd and VarCompare do.
            const bool integral = a.tag != kReal && b.tag != kReal;
            // Division and power always take the real path, even for integers: 7/2 = 3.5.
            if (integral && in.op != Op::Div && in.op != Op::Pow) {
                // 30000*30000 = 900000000 fits and stays an integer; 50000*50000 = 2500000000
                // exceeds INT32_MAX and becomes a real.
                const int64_t x = a.i, y = b.i;
                int64_t r = 0;
                switch (in.op) {
                case Op::Add: r = x + y; break;
                case Op::Sub: r = x - y; break;
                case Op::Mul: r = x * y; break;
                default: {
                    a.tag = kBool;
                    a.i = Compared(in.op, x, y) ? -1 : 0;
                    // The instruction is complete once a holds a Boolean -1 or 0, so continue
                    // moves on to the next instruction.
                    continue;
                }
                }
                if (r >= INT32_MIN && r <= INT32_MAX)
                    a = IntCell(int(r));
                else
                    a = RealCell(double(r));
                break;
            }
            const double x = RealOf(a), y = RealOf(b);
            double r = 0.0;
            switch (in.op) {
            case Op::Add: r = x + y; break;
            case Op::Sub: r = x - y; break;
            case Op::Mul: r = x * y; break;
            case Op::Div:
                // A zero divisor is rejected before dividing.
                if (y == 0.0)
                    RaiseParserError(peDivisionByZero, in.pos);
                r = x / y;
                break;
            // Power is guarded, so its library errors become the floating point error, as in
            // ApplyBinary.
            case Op::Pow: r = Guarded(in.pos, [&] { return Power(x, y, in.pos); }); break;
            default: {
                a.tag = kBool;
                a.i = Compared(in.op, x, y) ? -1 : 0;
                continue;
            }
            }
            // A non-finite quotient counts as division by zero, and any other non-finite result as
            // the floating point error, as ApplyBinary chooses.
            if (!std::isfinite(r))
                RaiseParserError(in.op == Op::Div ? peDivisionByZero : peFloatingPointError, in.pos);
            a = RealCell(r);
            break;
        }
        case Op::Func: {
            // For IF the condition sits at sp and the two choices above it; the chosen cell is
            // copied down, with its Variant moved along when it is boxed, and nonzero numbers
            // count as true.
            sp -= kBuiltins[in.fn].argc;
            Cell& a = cells[sp];
            if (in.fn == fnIf) {
                const bool c = a.tag == kBoxed ? Truth(boxes[sp], in.pos) : a.tag == kReal ? a.d != 0.0 : a.i != 0;
                const int pick = sp + (c ? 1 : 2);
                a = cells[pick];
                if (a.tag == kBoxed)
                    boxes[sp] = std::move(boxes[pick]);
            } else if (a.tag != kBoxed) {
                // A numeric argument goes straight to FunctionOfReal, and the result stays a cell
                // without a Variant being built.
                const double x = RealOf(a);
                a = Guarded(in.pos, [&] { return FunctionOfReal(in.fn, x, in.pos); });
            } else {
                // A boxed argument, such as a string, takes the same path as evaluating the text.
                Variant arg = Box(a, boxes, sp);
                ApplyFunction(in.fn, &arg, in.pos);
                Unbox(std::move(arg), a, boxes, sp);
            }
            ++sp;
            break;
        }
        // Reached only when running without a handler.
        case Op::UserFunc: RaiseParserError(peUnknownFunction, in.pos, consts_[in.b].AsString());
        case Op::Raise: throw EExpressionParserError(in.a, consts_[in.b].AsString(), in.pos);
        // Or and And have no fast path, so with or without a folded constant they always go
        // through the Variant operators.
        default:
            if (in.fn)
                cells[sp] = constCells_[in.a];
            else
                --sp;
            general(in, sp - 1);
            break;
        }
    }
    // A complete run leaves one cell at the bottom of the stack, and that cell is the result.
    value = Box(cells[0], boxes, 0);
}
