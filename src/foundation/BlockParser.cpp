/*
 * Runs formula programs of one statement per line, either straight from text or from a form
 * compiled once. SplitProgram turns text into lines with comments blanked, ParseStatement turns
 * each line into a T_ParserStatement, and ExecuteStatement runs both modes. A text run parses each
 * line again and evaluates it through parser_, while a compiled run uses statements from
 * T_ParserCompiledText::Compile and evaluates them through a Scope bound to slot tables. Own
 * variables live in variables_ and RESULT in result_. The IF state is ifStack_ plus skipDepth_,
 * reset by ResetRun, and Finish checks that every IF was closed before handing out RESULT.
 */
#include "foundation/BlockParser.h"
#include "platform/VariantOps.h"

#include <atomic>

namespace {

// Compared only with names already upper-cased: by GetVar and SetVar, or by ParseStatement for
// assignment targets.
const QString kResult = QStringLiteral("RESULT");

bool IsWordChar(QChar c)
{
    // Only ASCII letters and digits make up a statement's leading word; ParseStatement then
    // requires IsParserIdentDelimiter to accept the character that stopped it.
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

// TrimRight: every character up to the space.
void TrimRight(QString& s)
{
    qsizetype n = s.size();
    // Anything at or below U+0020 is stripped, so trailing control characters go along with the
    // blanks.
    while (n > 0 && s[n - 1].unicode() <= ' ')
        --n;
    s.truncate(n);
}

// Pre-incremented before use, so no compiled program gets id 0, which is what boundProgram_ holds
// when nothing is bound; being atomic, compiles on different threads still get distinct ids.
std::atomic<uint64_t> lastProgramId{0};

} // namespace

// ---------------------------------------------------------------------------
// T_ParserVariableList

T_ParserVariable* T_ParserVariableList::FindVariable(const QString& name) const
{
    // Exact, case-sensitive match; GetVar, SetVar and the compiled assignments all pass upper-case
    // names.
    return Find([&](T_ParserVariable* v) { return v->Name == name; });
}

void T_ParserVariableList::GetValue(const QString& name, Variant& value) const
{
    const T_ParserVariable* v = FindVariable(name);
    // A missing variable gives an empty Variant, which RequestVariable and Scope treat as not
    // being an own variable.
    value = v ? v->Value : Variant();
}

T_ParserVariable* T_ParserVariableList::SetValue(const QString& name, const Variant& value)
{
    T_ParserVariable* v = FindVariable(name);
    if (v) {
        v->Value = value;
        return v;
    }
    // The list takes the new object through AddObject; the compiled Run caches the address of its
    // Value in ownSlots_, so the object must live until the next Clear.
    v = new T_ParserVariable(name, value);
    AddObject(v);
    return v;
}

// ---------------------------------------------------------------------------
// Reading a program

QStringList T_BlockParser::SplitProgram(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    // A CR, an LF or a CR LF pair each ends one line, so "a\n\nb" gives three lines with an empty
    // middle one, while a break at the very end adds no empty last line.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines << text.mid(start);

    // { } comments nest and run across lines; // holds outside them. Quotes
    // do not protect either: a brace inside a literal opens a comment too.
    int depth = 0;
    // Comment characters are overwritten with blanks rather than removed, so columns keep matching
    // the source text and error positions still point into it.
    for (QString& line : lines) {
        bool touched = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (depth > 0) {
                if (c == u'{')
                    ++depth;
                else if (c == u'}')
                    --depth;
            } else if (c == u'{') {
                // Outside a comment a stray closing brace is not special and stays in the text.
                depth = 1;
            } else if (c == u'/' && i + 1 < line.size() && line[i + 1] == u'/') {
                for (qsizetype k = i; k < line.size(); ++k)
                    line[k] = u' ';
                touched = true;
                break;
            } else {
                // Ordinary characters are kept; every other path reaches the blanking below,
                // including the brace that closes a comment.
                continue;
            }
            line[i] = u' ';
            touched = true;
        }
        // Only lines that held a comment lose their trailing blanks, so a line that was all
        // comment becomes empty and parses as an Empty statement.
        if (touched)
            TrimRight(line);
    }
    return lines;
}

// The ':=' test comes before the keyword test, so "IF := 1" assigns a variable named IF. Columns
// are 1-based, so fail(k + 1) names the character at index k.
T_ParserStatement T_BlockParser::ParseStatement(const QString& line, int index)
{
    T_ParserStatement st;
    st.line = index;
    const int n = int(line.size());
    auto blank = [&](int k) { return k < n && IsParserBlank(line[k]); };
    auto at = [&](int k) { return k < n ? line[k] : QChar(); };
    // Syntax errors are returned as Fail statements rather than raised, so a malformed line only
    // raises when a run reaches it.
    auto fail = [&](int col) {
        st.kind = T_ParserStatement::Fail;
        st.error = peSyntaxError;
        st.col = col;
        return st;
    };

    int i = 0;
    while (blank(i))
        ++i;
    if (i >= n)
        return st; // empty
    const int wordStart = i;
    while (i < n && IsWordChar(line[i]))
        ++i;
    // Fails at the column of the character that stopped the word, which is column 1 for a line
    // that starts with a non-word character.
    if (i == wordStart || !IsParserIdentDelimiter(at(i)))
        return fail(i + 1);
    const QString word = line.mid(wordStart, i - wordStart).toUpper();
    int j = i;
    while (blank(j))
        ++j;
    st.col = wordStart + 1;
    // For "X := 1", j stops at ':' (index 2), so the expression text is " 1" from index 4, and
    // exprCol 5 is the column of that text's first character.
    if (at(j) == u':' && at(j + 1) == u'=') {
        st.kind = T_ParserStatement::Assign;
        st.target = word;
        st.exprCol = j + 3;
        st.text = line.mid(j + 2);
        return st;
    }

    if (word == QLatin1String("IF"))
        st.kind = T_ParserStatement::If;
    else if (word == QLatin1String("ELSEIF"))
        st.kind = T_ParserStatement::ElseIf;
    else if (word == QLatin1String("ELSE"))
        st.kind = T_ParserStatement::Else;
    else if (word == QLatin1String("ENDIF"))
        st.kind = T_ParserStatement::EndIf;
    else
        return fail(j + 1); // where ":=" should stand
    // "IF(X > 1)" is no statement: the keyword needs a blank after it.
    if (!IsParserBlank(at(i)))
        return fail(i + 1);
    // For "IF X > 1", j is 3 after the blank, so the condition text starts at the X and exprCol is
    // 4.
    st.exprCol = j + 1;
    st.text = line.mid(j);
    // Text after ELSE or ENDIF would be silently lost ("ELSE X := 1").
    if ((st.kind == T_ParserStatement::Else || st.kind == T_ParserStatement::EndIf) && j < n)
        return fail(j + 1);
    return st;
}

// Each call rebuilds everything and takes a new id, so a runner bound to the old statements
// rebinds on its next Run.
void T_ParserCompiledText::Compile(const QString& program)
{
    program_ = program;
    statements_.clear();
    symbols_ = T_ParserSymbols();
    id_ = ++lastProgramId;
    const QStringList lines = T_BlockParser::SplitProgram(program);
    lineCount_ = int(lines.size());
    for (int i = 0; i < lineCount_; ++i) {
        T_ParserStatement st = T_BlockParser::ParseStatement(lines[i], i);
        switch (st.kind) {
        // Empty lines are dropped, so the line numbers in statements_ have gaps, and lineCount_
        // keeps the full count for the final position.
        case T_ParserStatement::Empty: continue;
        // An assignment registers its target before its expression is compiled, then falls through
        // to compile that expression as a condition would be; Else, EndIf and Fail get no compiled
        // expression.
        case T_ParserStatement::Assign: st.targetSymbol = symbols_.Add(st.target); [[fallthrough]];
        case T_ParserStatement::If:
        case T_ParserStatement::ElseIf: st.expr = T_ExpressionParser::Compile(st.text, &symbols_); break;
        default: break;
        }
        statements_.push_back(std::move(st));
    }
    // -1 when the symbol table has no RESULT entry, in which case the compiled Run gives RESULT no
    // slot.
    resultSymbol_ = symbols_.IndexOf(kResult);
}

// Replays the block checks of ExecuteStatement in statement order and reports the first problem
// found: a Fail line, an ELSEIF or ELSE with no open IF or after that IF's ELSE, an ENDIF with
// nothing open, an expression error, or, at the end, an IF left open.
bool T_ParserCompiledText::TextError(int& line, int& col, int& id, QString& message) const
{
    const auto found = [&](int atLine, int atCol, int error, const QString& text) {
        line = atLine;
        col = atCol;
        id = error;
        // An empty message from the expression falls back to the standard text for the error
        // number.
        message = text.isEmpty() ? ParserErrorText(error) : text;
        return true;
    };
    // The IF blocks as the runner stacks them: the line and column of each
    // IF, and whether an ELSE came.
    struct Open {
        int line, col;
        bool hasElse;
    };
    std::vector<Open> open;
    for (const T_ParserStatement& st : statements_) {
        switch (st.kind) {
        case T_ParserStatement::Fail: return found(st.line, st.col, st.error, QString());
        case T_ParserStatement::ElseIf:
        case T_ParserStatement::Else:
            if (open.empty() || open.back().hasElse)
                return found(st.line, st.col, st.kind == T_ParserStatement::Else ? peElseWithoutIf : peElseIfWithoutIf,
                    QString());
            // ELSEIF leaves hasElse false, so any number of them may follow; only ELSE closes the
            // chain, which the runner mirrors with frame code 3.
            open.back().hasElse = st.kind == T_ParserStatement::Else;
            break;
        case T_ParserStatement::EndIf:
            if (open.empty())
                return found(st.line, st.col, peEndIfWithoutIf, QString());
            open.pop_back();
            break;
        default: break;
        }
        // pos is 1-based within the expression text, so exprCol + pos - 1 is the column in the
        // line: exprCol 5 and pos 3 give column 7.
        int pos = 1;
        QString text;
        if (st.kind == T_ParserStatement::Assign || st.kind == T_ParserStatement::If
            || st.kind == T_ParserStatement::ElseIf) {
            if (st.expr.TextError(id, pos, text))
                return found(st.line, st.exprCol + pos - 1, id, text);
        }
        // The IF is pushed only after its condition was checked, so a bad condition is reported
        // before its unclosed block.
        if (st.kind == T_ParserStatement::If)
            open.push_back({st.line, st.col, false});
    }
    // The innermost open IF is reported, matching Finish, which names ifStack_.back().
    if (!open.empty())
        return found(open.back().line, open.back().col, peIfWithoutEndIf, QString());
    return false;
}

// ---------------------------------------------------------------------------
// The runner

// Variables of compiled code: the own ones first, then the source, then
// OnVariable, exactly as RequestVariable answers the text's evaluation.
class T_BlockParser::Scope final : public T_ParserScope {
public:
    explicit Scope(T_BlockParser& r) : r_(r) {}

    // Quick path for reals: it fails for an own variable holding anything other than a Double,
    // otherwise it uses the source's number when the symbol is bound there; OnVariable is not
    // asked here.
    bool GetReal(int symbol, double& value) override
    {
        // ownSlots_ holds a pointer only for RESULT and for symbols the program has already
        // assigned, and an empty Variant there still counts as unset.
        const Variant* own = r_.ownSlots_[symbol];
        if (own && !own->IsEmpty()) {
            if (own->Type() != VarType::Double)
                return false;
            value = own->AsDouble();
            return true;
        }
        // -1 marks a symbol the source does not know, or a run without a source.
        const int k = r_.sourceSlots_[symbol];
        return k >= 0 && r_.source_->GetReal(k, value);
    }

    // Same order as RequestVariable, but through the slot numbers bound in Run instead of a lookup
    // by name; a bound source always answers, even with an empty value.
    bool GetVariable(int symbol, const QString& name, Variant& value) override
    {
        const Variant* own = r_.ownSlots_[symbol];
        if (own && !own->IsEmpty()) {
            value = *own;
            return true;
        }
        const int k = r_.sourceSlots_[symbol];
        if (k >= 0) {
            r_.source_->GetValue(k, value);
            return true;
        }
        if (r_.OnVariable)
            return r_.OnVariable(name, value);
        value = Variant();
        return false;
    }

private:
    T_BlockParser& r_;
};

// RESULT starts as a zero Currency, the same value the compiled Run resets it to. Both callbacks
// capture this. OnFunction is forwarded only when a handler is set, and otherwise the call reports
// false.
T_BlockParser::T_BlockParser() : result_(Currency())
{
    parser_.OnVariable = [this](const QString& name, Variant& value) { return RequestVariable(name, value); };
    parser_.OnFunction = [this](T_ExpressionParser& p, const QString& name, Variant& value) {
        return OnFunction && OnFunction(p, name, value);
    };
}

T_BlockParser::~T_BlockParser() = default;

// Answers parser_'s variable requests in a text run: a non-empty own variable or RESULT first,
// then the source looked up by name, then the host's OnVariable; with none of them, value is
// emptied and false returned.
bool T_BlockParser::RequestVariable(const QString& name, Variant& value)
{
    Variant own;
    GetVar(name, own);
    if (!own.IsEmpty()) {
        value = own;
        return true;
    }
    if (source_) {
        const int k = source_->IndexOf(name);
        if (k >= 0) {
            source_->GetValue(k, value);
            return true;
        }
    }
    if (OnVariable)
        return OnVariable(name, value);
    value = Variant();
    return false;
}

void T_BlockParser::GetVar(const QString& name, Variant& value) const
{
    const QString upper = name.toUpper();
    // Names are case-insensitive: "result" and "Result" both reach result_, and every other name
    // is stored upper case.
    if (upper == kResult)
        value = result_;
    else
        variables_.GetValue(upper, value);
}

void T_BlockParser::SetVar(const QString& name, const Variant& value)
{
    const QString upper = name.toUpper();
    if (upper == kResult)
        result_ = value;
    else
        variables_.SetValue(upper, value);
}

void T_BlockParser::SetVariableSource(T_ParserVariableSource* source)
{
    source_ = source;
    // Clearing boundProgram_ makes the next compiled Run rebuild sourceSlots_ against the new
    // source, since no program has id 0.
    boundProgram_ = 0;
}

void T_BlockParser::GetPosition(int& col, int& line) const
{
    col = col_;
    line = line_;
}

void T_BlockParser::SetPosition(int col, int line)
{
    col_ = col;
    line_ = line;
}

void T_BlockParser::Fail(int id, int col)
{
    // The column is stored before raising, so GetPosition reports the failing place after the
    // exception; line_ stays as the caller left it.
    col_ = col;
    RaiseParserError(id, col);
}

void T_BlockParser::ResetRun()
{
    // Variables and RESULT are kept; only the compiled Run clears them.
    ifStack_.clear();
    skipDepth_ = 0;
    line_ = 0;
    col_ = 1;
}

void T_BlockParser::Load(const QString& text)
{
    lines_ = SplitProgram(text);
    // An empty text gives lastLine_ -1, so Execute runs no line.
    lastLine_ = int(lines_.size()) - 1;
    ResetRun();
}

// The errors leave the runner with Pos = Col, the column in the line.
template <typename Eval, typename Assign>
void T_BlockParser::ExecuteStatement(const T_ParserStatement& st, Eval eval, Assign assign)
{
    line_ = st.line;
    col_ = 1;
    // Expression errors carry a position within the expression text; they are rethrown with the
    // column in the line, which col_ also keeps: exprCol 5 and Pos 3 give Pos 7.
    auto evaluate = [&](Variant& v) {
        col_ = st.exprCol;
        try {
            eval(st, v);
        } catch (const EExpressionParserError& e) {
            col_ = st.exprCol + e.Pos() - 1;
            throw EExpressionParserError(e.Id(), e.Message(), col_);
        }
    };
    // A value that VarIsTrue cannot turn into a truth value becomes a floating point error at the
    // start of the condition.
    auto condition = [&]() {
        Variant v;
        evaluate(v);
        try {
            return VarIsTrue(v);
        } catch (const Exception&) {
            Fail(peFloatingPointError, st.exprCol);
        }
    };

    switch (st.kind) {
    case T_ParserStatement::Empty: return;
    // Fail never returns, so control cannot fall through into Assign.
    case T_ParserStatement::Fail: Fail(st.error, st.col);
    case T_ParserStatement::Assign:
        // Assignments in a skipped branch are not evaluated, so their expression errors are not
        // raised.
        if (skipDepth_ == 0) {
            Variant v;
            evaluate(v);
            assign(st, std::move(v));
        }
        return;
    case T_ParserStatement::If: {
        // Inside a skipped block a nested IF only deepens skipDepth_ without reading its
        // condition: with skipDepth_ 1, the nested IF makes it 2 and its ENDIF brings it back to
        // 1.
        Frame f{1, false, skipDepth_ > 0, st.line, st.col};
        if (f.outerSkipping) {
            ++skipDepth_;
        } else {
            f.taken = condition();
            if (!f.taken)
                ++skipDepth_;
        }
        ifStack_.push_back(f);
        return;
    }
    case T_ParserStatement::ElseIf: {
        // Also fails when the innermost IF has already had its ELSE.
        if (ifStack_.empty() || ifStack_.back().code == 3)
            Fail(peElseIfWithoutIf, st.col);
        Frame& f = ifStack_.back();
        f.code = 2;
        if (f.outerSkipping)
            return;
        // Once a branch has run, the later ones are passed over unread.
        if (f.taken) {
            // Setting skipDepth_ straight to 1 or 0 works because, with outerSkipping false, the
            // only skip level it counts is this IF's own.
            skipDepth_ = 1;
            return;
        }
        skipDepth_ = 0;
        f.taken = condition();
        if (!f.taken)
            skipDepth_ = 1;
        return;
    }
    case T_ParserStatement::Else: {
        if (ifStack_.empty() || ifStack_.back().code == 3)
            Fail(peElseWithoutIf, st.col);
        Frame& f = ifStack_.back();
        f.code = 3;
        if (!f.outerSkipping) {
            // ELSE runs only when no earlier branch was taken; marking the frame taken means its
            // state no longer changes.
            skipDepth_ = f.taken ? 1 : 0;
            f.taken = true;
        }
        return;
    }
    case T_ParserStatement::EndIf:
        if (ifStack_.empty())
            Fail(peEndIfWithoutIf, st.col);
        // After a taken branch skipDepth_ is already 0 and stays there; otherwise one skip level
        // is removed.
        ifStack_.pop_back();
        if (skipDepth_ > 0)
            --skipDepth_;
        return;
    }
}

// An IF left open would silently skip the rest of the program.
void T_BlockParser::Finish(Variant& result)
{
    if (!ifStack_.empty()) {
        // line_ points at the open IF, so the error names that IF rather than the end of the
        // program.
        line_ = ifStack_.back().line;
        Fail(peIfWithoutEndIf, ifStack_.back().col);
    }
    result = result_;
}

void T_BlockParser::Execute(Variant& result)
{
    // A text run parses each line only when it is reached, so errors surface in line order;
    // because line_ is a member, SetPosition between Load and Execute chooses the line the run
    // starts from.
    auto eval = [this](const T_ParserStatement& st, Variant& v) { parser_.Evaluate(st.text, v); };
    auto assign = [this](const T_ParserStatement& st, Variant&& v) { SetVar(st.target, v); };
    while (line_ <= lastLine_) {
        ExecuteStatement(ParseStatement(lines_[line_], line_), eval, assign);
        ++line_;
    }
    // After the loop line_ is the line count, the same place the compiled run ends at.
    col_ = 1;
    Finish(result);
}

void T_BlockParser::Run(const QString& text, Variant& result)
{
    Load(text);
    Execute(result);
}

// Starts from a fresh state on each call but keeps sourceSlots_ while the same program runs again
// with the same source, so the lookups by name happen once per program.
void T_BlockParser::Run(const T_ParserCompiledText& program, Variant& result)
{
    ResetRun();
    variables_.Clear();
    result_ = Variant(Currency());
    lines_.clear();
    lastLine_ = program.lineCount_ - 1;

    const T_ParserSymbols& symbols = program.symbols_;
    if (boundProgram_ != program.id_) {
        // Each symbol gets the source's number for it, or -1 when there is no source.
        sourceSlots_.assign(symbols.Count(), -1);
        if (source_)
            for (int i = 0; i < symbols.Count(); ++i)
                sourceSlots_[i] = source_->IndexOf(symbols.Name(i));
        boundProgram_ = program.id_;
    }
    // Own slots are rebuilt on every run because variables_ was just cleared; RESULT's slot points
    // at result_ from the start, so its reads and assignments go there.
    ownSlots_.assign(symbols.Count(), nullptr);
    if (program.resultSymbol_ >= 0)
        ownSlots_[program.resultSymbol_] = &result_;

    Scope scope(*this);
    // Only expressions with user functions go through the text parser, and only while a handler
    // exists; all others run in compiled form through Scope.
    auto eval = [&](const T_ParserStatement& st, Variant& v) {
        // A user function is read by its handler from the text.
        if (st.expr.HasUserFunctions() && OnFunction)
            parser_.Evaluate(st.text, v);
        else
            st.expr.Run(scope, v);
    };
    auto assign = [&](const T_ParserStatement& st, Variant&& v) {
        // The first assignment to a symbol creates the variable and caches the address of its
        // Value, so later assignments and Scope reads skip the lookup by name.
        Variant*& slot = ownSlots_[st.targetSymbol];
        if (slot)
            *slot = std::move(v);
        else
            slot = &variables_.SetValue(st.target, v)->Value;
    };
    for (const T_ParserStatement& st : program.statements_)
        ExecuteStatement(st, eval, assign);
    // One past the last line, as the text run leaves it, unless Finish moves it to an open IF.
    line_ = program.lineCount_;
    col_ = 1;
    Finish(result);
}
