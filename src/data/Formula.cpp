/*
 * Calculates an entry's amount from its kind's calculation method. SetRow resolves the row's kind
 * into a method code and flags, throwing when none is found. Calculate takes the row's sum and
 * time plus the period inputs and feeds them either to the built-in Accrual and Deduction switches
 * or to the kind's user formula, then rounds the result to kopecks. User formula programs are
 * compiled once per text in a shared cache and held per kind in compiled_. The parser reads the
 * ten variables through GetVariable from the lazily made T_UserFormulaInfo record. Failures are
 * stored in the context's LastFormulaError and rethrown with the kind and the place.
 * UserFormulaErrors runs the same checks over every kind without calculating anything.
 */
#include "data/Formula.h"

#include "data/AppContext.h"
#include "data/CalcMethods.h"
#include "data/Dops.h"
#include "data/Money.h"
#include "data/TabnDops.h"
#include "data/UserFormulas.h"
#include "foundation/Parsing.h"
#include "platform/Exceptions.h"

#include <QHash>

#include <array>
#include <cmath>
#include <memory>

namespace {

// A short name, so the switches compare divisors against the formula epsilon instead of exact
// zero.
constexpr double e = FormulaEpsilon;

// In the order of the variable record.
constexpr std::array<const char*, 10> kVariables = {"S", "T", "VN", "VU", "ST", "NN", "TF", "TK", "TB", "TD"};

// The largest amount an entry's sum can hold after rounding to kopecks.
constexpr double kMaxAmount = 9.2e12;

// SetRow uses this code for kinds of Tip 1, 2 and 3, and Accrual gives T * ST for it.
constexpr quint16 kBalanceCode = 199;

// A user formula's program compiled once per text: a run calculates the
// same formulas for every employee. Programs are never changed once made.
std::shared_ptr<const T_ParserCompiledText> CompiledProgram(const QString& text)
{
    // The cache is static and shared by every T_Formula. It is keyed by the full text, so an
    // edited formula compiles anew.
    static QHash<QString, std::shared_ptr<const T_ParserCompiledText>> made;
    if (const auto it = made.constFind(text); it != made.constEnd())
        return it.value();
    auto program = std::make_shared<const T_ParserCompiledText>(text);
    // At 256 texts the whole cache is dropped rather than one entry. Programs still held by
    // callers stay alive through their shared_ptr.
    if (made.size() >= 256)
        made.clear();
    made.insert(text, program);
    return program;
}

// S is the entry's sum and T its time, as Calculate passes them. Example: code 2 with TF 15, TB 20
// and S 1000 gives 750. With TB 0 it gives 0 instead of dividing.
double Accrual(int code, double S, double T, const TFormulaInputs& in)
{
    switch (code) {
    case 1: return S;
    case 2: return in.TB <= e ? 0 : in.TF / in.TB * S;
    case 3: return in.TF * S;
    case 4:
        if (in.TB <= e)
            return 0;
        // Code 4 caps at S: TF 25 over TB 20 gives S, not 1.25 * S.
        return in.TF > in.TB ? S : in.TF / in.TB * S;
    case 65: return T * S;
    case 66: return in.TB <= e ? 0 : T / in.TB * S;
    case 67: return in.TD <= e ? 0 : T * S / in.TD;
    case 129: return in.VN * S / 100;
    case 130: return in.TF > in.TB ? (in.TF - in.TB) * S * in.ST / 100 : 0;
    case 131: return in.TF > in.TB && in.TF > e && in.TB > e ? (in.TF - in.TB) * S * in.VN / (100 * in.TF) : 0;
    case 132: return in.TB * in.ST * S / 100;
    case 133:
    case 134: return in.TF * in.ST * S / 100;
    // Unlike its neighbours, code 193 tests T against 0 rather than the epsilon.
    case 193: return T <= 0 ? S : in.ST * T * S / 100;
    case 194:
        if (in.TF <= e)
            return 0;
        return T <= e ? S : T * S * in.VN / (100 * in.TF);
    case 197:
        if (in.TF <= e)
            return 0;
        return T <= e ? S : T * in.VN / in.TF;
    case 198: return in.TF <= e ? 0 : 2 * T * in.VN / in.TF;
    case kBalanceCode: return T * in.ST;
    case 200: return 2 * T * in.ST;
    default: return 0; // 64 and 4097 are not computed here
    }
}

// Deductions ignore the time. Example: code 131 with VN 13, VU 3 and S 1000 gives 100.
double Deduction(int code, double S, const TFormulaInputs& in)
{
    switch (code) {
    case 1: return S;
    // 130 takes the tax out of the base before the call: the same product as 129.
    case 129:
    case 130: return in.VN * S / 100;
    case 131: return (in.VN - in.VU) * S / 100;
    default: return 0;
    }
}

QString NoUserFormulaText(qint32 dopNum)
{
    return QStringLiteral("Не определена формула пользователя начисления №%1").arg(dopNum);
}

// Fills the context's error record, which Calculate resets to DopNum -1 before each run.
void KeepFormulaError(TFormulaError& error, qint32 dopNum, int line, int col, const QString& message)
{
    error.DopNum = dopNum;
    error.Line = line;
    error.Col = col;
    error.Message = message;
}

// The word standing at the column (1-based) of the line: a run of letters,
// digits and points, or the one sign there; empty at a blank or past the end.
QString WordAt(const QString& line, int col)
{
    // Column 1 is index 0. Column 0, or a column past the line, gives empty.
    const qsizetype start = col - 1;
    if (start < 0 || start >= line.size() || IsParserBlank(line[start]))
        return QString();
    const auto wordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'.'; };
    // The word runs from the column rightward only. In "X := A1.B", column 6 gives "A1.B" and
    // column 7 gives "1.B".
    if (!wordChar(line[start]))
        return line.mid(start, 1);
    qsizetype end = start;
    while (end < line.size() && wordChar(line[end]))
        ++end;
    return line.mid(start, end - start);
}

// The kinds whose method runs their user formula: the built-in time kinds
// and the income tax never do.
bool RunsUserFormula(const T_Dop& kind)
{
    // Tips from dtBalans through dtPovrem are excluded as a range, together with the three tax
    // tips.
    return !kind.Deleted && kind.Formula == cmUserFormula && (kind.Tip < dtBalans || kind.Tip > dtPovrem)
        && kind.Tip != dtPodoh && kind.Tip != dtPodohPrev && kind.Tip != dtPodohNext;
}

// The message of a failing user formula as the clerk reads it: the kind
// (number and name, when it is known), the place in the formula's text
// (line from 0, column from 1; a line below 0 gives none) with the word
// standing there when the message does not name one, then the message.
QString UserFormulaErrorText(
    qint32 dopNum, const T_Dop* kind, const QString& text, int line, int col, int id, const QString& message)
{
    // The parser's 0-based line is shown 1-based, while the column is shown as given.
    QString result = QStringLiteral("Формула пользователя начисления №%1").arg(dopNum);
    if (kind != nullptr)
        result += QStringLiteral(" \"%1\"").arg(kind->GetName());
    if (line >= 0) {
        result += QStringLiteral(", строка %1, позиция %2").arg(line + 1).arg(col);
        // The messages that name no word: the one the parser stopped at.
        if (id == peSyntaxError || id == peMissingBracket || id == peNotEnoughArguments) {
            // A line index past the program's lines gives no word.
            const QStringList lines = T_BlockParser::SplitProgram(text);
            const QString word = line < lines.size() ? WordAt(lines[line], col) : QString();
            if (!word.isEmpty())
                result += QStringLiteral(" (\"%1\")").arg(word);
        }
    }
    return result + QStringLiteral(": ") + message;
}

} // namespace

QStringList UserFormulaErrors()
{
    T_DNList kinds;
    T_UserFormulaList formulas;
    QStringList errors;
    // A kind with blank text gets its own message. A text that fails to compile is reported with
    // its place through the same cache the calculation uses.
    for (int i = 0; i < kinds.DopCount(); ++i) {
        const T_Dop* kind = kinds.GetDop(i);
        if (!RunsUserFormula(*kind))
            continue;
        const QString text = formulas.GetText(kind->DopNum);
        if (text.trimmed().isEmpty()) {
            errors << NoUserFormulaText(kind->DopNum);
            continue;
        }
        // Defaults in case TextError leaves its outputs unset.
        int line = 0, col = 1, id = 0;
        QString message;
        if (CompiledProgram(text)->TextError(line, col, id, message))
            errors << UserFormulaErrorText(kind->DopNum, kind, text, line, col, id, message);
    }
    return errors;
}

double CalcMethodAmount(int code, bool deduction, double S, double T, const TFormulaInputs& in)
{
    return deduction ? Deduction(code, S, in) : Accrual(code, S, T, in);
}

// ---------------------------------------------------------------- T_Formula

T_Formula::T_Formula(IFormulaContext& context) : Context(context) {}

T_Formula::~T_Formula() = default;

// Created on first need, since only user formulas and GetVariable read the record.
T_UserFormulaInfo* T_Formula::GetInfo()
{
    if (!info_)
        info_ = std::make_unique<T_UserFormulaInfo>();
    return info_.get();
}

void T_Formula::SetRow(T_TabnDop* row)
{
    // Every flag is cleared before the lookup, so a failed lookup never leaves the previous row's
    // method in place.
    Row = row;
    Found = FTime = FValue = FPercent = FBase = IsUserFormula = false;
    Code = 0;
    deduction_ = false;
    // A stale TK of an earlier entry must not reach this one's formula.
    if (info_)
        info_->TK = 0;

    const T_Dop* dop = nullptr;
    // Negative numbers and those from dnFirstReserved on find no kind and end in the throw.
    if (row != nullptr && row->DopNum >= 0 && row->DopNum < dnFirstReserved) {
        // The row's own directory is preferred over the context's.
        T_DNList* directory = row->Owner != nullptr ? row->Owner : Context.FormulaDirectory();
        if (directory != nullptr)
            dop = directory->FindDop(row->DopNum);
        // A kind returned under a different number is not taken.
        if (dop != nullptr && dop->DopNum != row->DopNum)
            dop = nullptr;
    }
    if (dop != nullptr) {
        deduction_ = dop->Uder;
        if (dop->Tip == 1) {
            Code = kBalanceCode;
            Name = QStringLiteral("Учет баланса рабочего времени");
            FTime = true;
            Found = true;
        } else {
            // Tips 2 and 3 use the balance method, looked up as an accrual, and their deduction
            // flag is cleared.
            const bool byBalance = dop->Tip == 2 || dop->Tip == 3;
            const TCalcMethodInfo* method
                = byBalance ? FindCalcMethod(kBalanceCode, true) : FindCalcMethod(dop->Formula, !dop->Uder);
            if (method != nullptr) {
                Code = method->Code;
                Name = method->NameText();
                FTime = method->FTime;
                FValue = method->FValue;
                FPercent = method->FPercent;
                FBase = method->FBase;
                Found = true;
                // True only for accruals whose looked-up method is the user formula.
                IsUserFormula = !byBalance && !dop->Uder && Code == cmUserFormula;
                if (byBalance)
                    deduction_ = false;
            }
        }
    }
    if (!Found) {
        Name = row != nullptr ? QStringLiteral("Формула не определена для №%1").arg(row->DopNum)
                              : QStringLiteral("Формула не определена для №???");
        throw EAppException(Name);
    }
}

double T_Formula::Calculate(double ST, double VN, double VU, double TF, double TB, double TD)
{
    // With no method or no row, the result is 0 and no error is raised.
    if (!Found || Row == nullptr)
        return 0;
    const double S = Row->Sum.ToDouble();
    const double T = Row->DTime;
    // Marks no error for this calculation, so an earlier error does not linger.
    Context.LastFormulaError().DopNum = -1;
    double result = 0;
    if (Code == cmUserFormula) {
        T_UserFormulaInfo* info = GetInfo();
        info->S = S;
        info->T = T;
        info->VN = VN;
        info->VU = VU;
        info->ST = ST;
        info->NN = Row->DopNum;
        info->TF = TF;
        info->TB = TB;
        info->TD = TD;
        result = CalcUserFormula();
    } else {
        result = CalcMethodAmount(Code, deduction_, S, T, TFormulaInputs{ST, VN, VU, TF, TB, TD});
    }
    // Every result, built-in or user, is rounded to kopecks here.
    return RoundToKop(result);
}

double T_Formula::CalcUserFormula()
{
    const qint32 dopNum = Row != nullptr ? Row->DopNum : 0;
    T_UserFormulaList* formulas = Context.FormulaTexts();
    const QString text = formulas != nullptr ? formulas->GetText(dopNum) : QString();
    if (text.trimmed().isEmpty())
        throw EAppException(NoUserFormulaText(dopNum));

    // Each kind keeps its own slot, which is refreshed from the shared cache only when its text
    // has changed.
    Compiled& compiled = compiled_[dopNum];
    if (!compiled.program || compiled.text != text) {
        compiled.program = CompiledProgram(text);
        compiled.text = text;
    }
    // One parser per T_Formula, made on the first user formula, that reads variables from this
    // object.
    if (!runner_) {
        runner_ = std::make_unique<T_BlockParser>();
        runner_->SetVariableSource(this);
        runner_->OnVariable = [this](const QString& name, Variant& value) { return GetVariable(name, value); };
    }
    // The editor shows the bare message at its place; the calculation's
    // lines name the kind and the place too.
    const auto kind = [&]() -> const T_Dop* {
        T_DNList* directory = Row != nullptr && Row->Owner != nullptr ? Row->Owner : Context.FormulaDirectory();
        return directory != nullptr ? directory->FindDop(dopNum) : nullptr;
    };
    Variant result;
    try {
        runner_->Run(*compiled.program, result);
    } catch (const EExpressionParserError& err) {
        int col = 1;
        int line = 0;
        runner_->GetPosition(col, line);
        KeepFormulaError(Context.LastFormulaError(), dopNum, line, col, err.Message());
        // The error record keeps the bare message, and the rethrown error carries the full text
        // with kind and place.
        throw EExpressionParserError(
            err.Id(), UserFormulaErrorText(dopNum, kind(), text, line, col, err.Id(), err.Message()), err.Pos());
    }
    double value = 0;
    try {
        value = result.AsDouble();
    } catch (const Exception& err) {
        KeepFormulaError(Context.LastFormulaError(), dopNum, 0, 1, err.Message());
        // A result that cannot be turned into a number gets line -1, so the message names no
        // place.
        throw EAppException(UserFormulaErrorText(dopNum, kind(), text, -1, 1, 0, err.Message()));
    }
    // NaN, infinity and any magnitude of kMaxAmount or more are rejected.
    if (!std::isfinite(value) || std::fabs(value) >= kMaxAmount) {
        const QString message
            = QStringLiteral("Результат формулы пользователя начисления №%1 вне допустимого диапазона").arg(dopNum);
        KeepFormulaError(Context.LastFormulaError(), dopNum, 0, 1, message);
        throw EAppException(message);
    }
    return value;
}

int T_Formula::IndexOf(const QString& name) const
{
    // Matching is case-insensitive: "vn" finds VN.
    const QString upper = name.toUpper();
    for (size_t i = 0; i < kVariables.size(); ++i) {
        if (upper == QLatin1String(kVariables[i]))
            return int(i);
    }
    return -1;
}

double T_Formula::VariableValue(int index) const
{
    if (!info_)
        return 0;
    const T_UserFormulaInfo& v = *info_;
    // The order must match kVariables. NN is the kind's number, and TK is only ever cleared, by
    // SetRow.
    const double values[] = {v.S, v.T, v.VN, v.VU, v.ST, v.NN, v.TF, v.TK, v.TB, v.TD};
    return index >= 0 && index < int(std::size(values)) ? values[index] : 0;
}

void T_Formula::GetValue(int index, Variant& value) const { value = Variant(VariableValue(index)); }

// False for an index outside the variables, where GetValue would give 0 instead.
bool T_Formula::GetReal(int index, double& value) const
{
    if (index < 0 || index >= int(kVariables.size()))
        return false;
    value = VariableValue(index);
    return true;
}

// An unknown name yields an empty Variant and false.
bool T_Formula::GetVariable(const QString& name, Variant& value)
{
    const int index = IndexOf(name);
    if (index < 0) {
        value = Variant();
        return false;
    }
    // Makes sure the record exists before the value is read.
    GetInfo();
    GetValue(index, value);
    return true;
}
