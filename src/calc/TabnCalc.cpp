/*
 * Computes one employee's month: T_rTabn reads the card and its entry lists, Calculate turns the
 * input entries into newResults_ through numbered steps (automatic entries, time worked, then each
 * entry by formula, rate table or income tax), and CompareResults either stores those results with
 * the card's DateRas or, in compare mode, reports how they differ from the stored results. Load
 * (or LoadFromTable) must come before Calculate, and Calculate before CompareResults. CalcOne
 * wraps one employee and gathers its messages as lines. CalcGroups runs departments of employees,
 * one transaction per department, sharing one set of cursors and one rate-table cache across the
 * whole run.
 */
#include "calc/TabnCalc.h"

#include "calc/PN.h"
#include "calc/RTabl.h"
#include "data/AppContext.h"
#include "data/CalcMethods.h"
#include "data/Calendar.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Formula.h"
#include "data/Globals.h"
#include "data/Money.h"
#include "data/Podr.h"
#include "data/TabnDops.h"
#include "db/Cursor.h"
#include "db/FolderWrites.h"
#include "db/Transaction.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "platform/Exceptions.h"
#include "platform/Rounding.h"

#include <QStringList>

#include <climits>
#include <cmath>
#include <optional>

namespace {

// Builds the field and table names passed to cursors and transactions.
QString S(const char* latin) { return QString::fromLatin1(latin); }

// Balance not set by a Tip-1 entry.
constexpr double kNoBalance = 2147483647;
// GetReleaseDate: no dismissal before 1 January 1990 counts.
constexpr TDateTime kFirstReleaseDay = 32874;
constexpr TDateTime kNoReleaseDate = 1000000;

// The calculation's accumulation of an entry's amount, bit for bit.
double AddMoney(double acc, Currency sum) { return (acc * 10000 + double(sum.Raw())) / 10000; }

// The three income-tax kinds; step 17 gives all of them its tax branch instead of a formula.
bool IsTaxTip(qint32 tip) { return tip == dtPodoh || tip == dtPodohPrev || tip == dtPodohNext; }

} // namespace

// Cursors and RtTables are left as TCalcSources starts them; CalcGroups supplies both for a run
// when they are null.
TCalcSources CalcSources(TAppContext& context)
{
    TCalcSources s;
    s.Dops = context.Accruals.get();
    s.Calendars = context.Calendars.Get<T_CalendarList>();
    s.Taxes = context.IncomeTax.Get<T_PxList>();
    s.Formulas = &context;
    s.Podrs = context.Departments.get();
    s.Workdate = context.Cfg.Workdate;
    s.AutoCalc = context.Cfg.AutoCalc;
    s.PNReleased = context.Cfg.PNReleased;
    s.PNInt = context.Cfg.PNInt;
    s.CalcCompare = context.Cfg.CalcCompare;
    return s;
}

// ---------------------------------------------------------------- TRtTableCache

TRtTableCache::TRtTableCache() = default;

TRtTableCache::~TRtTableCache() = default;

T_RtList& TRtTableCache::Get(qint32 dopNum)
{
    // operator[] inserts an empty slot on first use, so each dopNum's list is read once and then
    // kept for the cache's lifetime.
    std::unique_ptr<T_RtList>& list = lists_[dopNum];
    if (!list) {
        list = std::make_unique<T_RtList>();
        list->Vid = dopNum;
        list->Load();
    }
    return *list;
}

// ---------------------------------------------------------------- T_rTabn

T_rTabn::T_rTabn(const TCalcSources& sources)
    : sources_(sources),
      input_(std::make_unique<T_TabnDopList>(sources.Dops, tdkInput)),
      newResults_(std::make_unique<T_TabnDopList>(sources.Dops, tdkNewResults)),
      results_(std::make_unique<T_TabnDopList>(sources.Dops, tdkResults)),
      monthTotals_(std::make_unique<T_TabnDopList>(sources.Dops, tdkMonthTotals)),
      permanent_(std::make_unique<T_TabnDopList>(sources.Dops, tdkPermanent))
{
    // Every list shares the run's cursors, which may be null when there is no run.
    for (T_TabnDopList* list : {input_.get(), monthTotals_.get(), newResults_.get(), results_.get(), permanent_.get()})
        list->Cursors = sources.Cursors;
    input_->SetSortMode(4);
    // Results keep the order they are made in.
    newResults_->SetSortMode(0);
    // Without a positive Workdate no date is set here, and the caller must call SetDate before
    // loading.
    CompareMode = sources.CalcCompare;
    if (sources.Workdate > 0)
        SetDate(sources.Workdate);
}

T_rTabn::~T_rTabn() = default;

std::unique_ptr<T_rTabn> T_rTabn::CreateByTabNum(const TCalcSources& sources, qint32 tabNum, bool& found)
{
    // The calculator is returned even when the number is not found; found tells the caller whether
    // it loaded.
    auto calc = std::make_unique<T_rTabn>(sources);
    found = calc->LoadByTabNum(tabNum);
    return calc;
}

void T_rTabn::LoadFromTable(Cursor& table)
{
    T_TabnBase::LoadFromTable(table);
    const auto date = [&](const char* name) { return table.FieldByName(S(name)).AsDateTime(); };
    const auto integer = [&](const char* name) { return qint32(table.FieldByName(S(name)).AsInteger()); };
    const auto number = [&](const char* name) { return table.FieldByName(S(name)).AsFloat(); };
    DateRecept = date("DATERECEPT");
    DateRelease = date("DATERELEASE");
    DateRas = date("DATERAS");
    Sum = number("SUM");
    Ksop = integer("KSOP");
    Okl = number("OKL");
    Avan = number("AVAN");
    Fs = integer("FS");
    MinZarp = integer("MINZARP");
    Vychet = number("VYCHET");
    LgotaPN = number("LGOTAPN");
    Calendar = integer("CALENDAR");
    SpnTabl = integer("SPNTABL");
    // Each list takes the card's date and number so that it reads this employee's rows for this
    // month.
    for (T_TabnDopList* list :
        {input_.get(), monthTotals_.get(), newResults_.get(), results_.get(), permanent_.get()}) {
        list->Date = Date();
        list->SetTabn(TabNum());
    }
    // A fresh load leaves step 1 of Calculate with nothing to reload.
    Calculated = false;
}

qint32 T_rTabn::WriteToTable(Cursor& table)
{
    // Only SUM and DATERAS are written into the current record; the caller positions the cursor
    // (FindKey) and commits.
    SetRecordValues(table, {S("SUM"), S("DATERAS")}, {Variant(Sum), Variant::FromDate(DateRas)});
    return TabNum();
}

// A date before kFirstReleaseDay, 0 included, counts as no dismissal; kNoReleaseDate lies after
// every month.
TDateTime T_rTabn::GetReleaseDate() const { return DateRelease >= kFirstReleaseDay ? DateRelease : kNoReleaseDate; }

// Only a dismissal before the first day of the calculation month counts; one inside the month
// still leaves the employee working.
bool T_rTabn::Released() const { return GetReleaseDate() < GetMonthBeg(Date()); }

bool T_rTabn::ReportError(const QString& msg, bool fatal)
{
    // A fatal report marks the employee failed; the handler may ask for an exception through
    // raise, and with no handler a fatal report always throws. The answer is always false.
    bool raise = false;
    if (fatal)
        failed_ = true;
    if (OnError)
        OnError(this, msg, raise);
    else
        raise = true;
    if (fatal && raise)
        throw EAppException(msg);
    return false;
}

QString T_rTabn::GetRowCaption(T_TabnDop* entry) const
{
    if (IsReservedDopNum(entry->DopNum))
        return QString::number(1000 - (2147483647 - entry->DopNum));
    const T_Dop* kind = sources_.Dops != nullptr ? sources_.Dops->FindDop(entry->DopNum) : nullptr;
    if (kind == nullptr)
        return Format(QStringLiteral("Начисление №%s в справочнике не найдено"), QString::number(entry->DopNum));
    return kind->GetName();
}

// ---- the sums of step 17

double T_rTabn::TableBase(qint32 tabl) const
{
    // Sums only the non-reserved accruals already computed in newResults_ that the table lists, so
    // an entry sees only those before it in the sorted input. The caller checks that the table
    // exists.
    const T_DopTabl* table = sources_.Dops->Tables().FindByNum(tabl);
    double base = 0;
    for (T_TabnDop* e : *newResults_) {
        const T_Dop* kind = e->GetDop();
        if (e->DopNum < dnFirstReserved && kind != nullptr && !kind->Uder && table->IndexOfInteger(e->DopNum) >= 0)
            base = AddMoney(base, e->Sum);
    }
    return base;
}

double T_rTabn::StageBase(const T_Dop& kind) const
{
    // A deduction takes every accrual; an accrual takes stages up to StadiaD, or with a negative
    // StadiaD those before its own stage, e.g. StadiaF 3 gives limit 2.
    const qint32 limit = kind.Uder ? INT_MAX : (kind.StadiaD >= 0 ? kind.StadiaD : kind.StadiaF - 1);
    double base = 0;
    for (T_TabnDop* e : *newResults_) {
        const T_Dop* k = e->GetDop();
        if (e->DopNum < dnFirstReserved && k != nullptr && !k->Uder && k->StadiaF <= limit)
            base = AddMoney(base, e->Sum);
    }
    return base;
}

double T_rTabn::VListSum(qint32 vlist) const
{
    // Every listed entry already in newResults_ counts, deduction or not; the caller checks that
    // the list exists.
    const T_DopTabl* table = sources_.Dops->Tables().FindByNum(vlist);
    double sum = 0;
    for (int i = 0; i < table->Count(); ++i) {
        if (const T_TabnDop* e = newResults_->FindTabnDop(table->GetInteger(i)))
            sum = AddMoney(sum, e->Sum);
    }
    return sum;
}

// Last month's totals hold the carried amounts; a missing row reads as zero.
double T_rTabn::PrevSum(qint32 dopNum) const { return monthTotals_->GetSum(dopNum).ToDouble(); }

double T_rTabn::PrevTime(qint32 dopNum) const
{
    // A total that is not there has no time, which counts as 0 months.
    const T_TabnDop* e = monthTotals_->FindTabnDop(dopNum);
    return e != nullptr ? e->DTime : 0;
}

void T_rTabn::MergeDuplicates()
{
    // Later duplicates are folded into the first one, time and sum added, with a warning for each.
    for (int i = 0; i < input_->Count(); ++i) {
        T_TabnDop* first = input_->GetTabnDop(i);
        // Runs backward so that freeing entry j never shifts an index not yet visited.
        for (int j = input_->Count() - 1; j > i; --j) {
            T_TabnDop* other = input_->GetTabnDop(j);
            if (other->DopNum != first->DopNum)
                continue;
            first->DTime += other->DTime;
            first->Sum = first->Sum + other->Sum;
            Warning(QStringLiteral("Начисление №%d введено несколько раз: записи сложены"), first->DopNum);
            input_->FreeObject(other);
        }
    }
}

double T_rTabn::TableAmount(T_TabnDop& entry, double base)
{
    TRtTableCache* tables = sources_.RtTables;
    // Outside a run a calculator makes its own cache lazily, so one employee reads each rate table
    // once.
    if (tables == nullptr) {
        if (!ownRtTables_)
            ownRtTables_ = std::make_unique<TRtTableCache>();
        tables = ownRtTables_.get();
    }
    T_Rt rt(&tables->Get(entry.DopNum));
    T_RtResult result;
    result.DopNum = entry.DopNum;
    // A date with no table only warns, and the entry takes whatever amount result holds.
    if (!rt.Calc(Date(), base, result))
        Warning(QStringLiteral("Не определена таблица расчета начисления №%d на дату \"%s\""), entry.DopNum,
            DateToStr(Date()));
    return result.Amount;
}

// ---- the calculation

void T_rTabn::Calculate()
{
    // Each of the three sources is used without a further check below.
    if (sources_.Dops == nullptr || sources_.Calendars == nullptr || sources_.Formulas == nullptr)
        throw EAppException(QStringLiteral("Расчет невозможен: база данных не открыта"));
    T_DNList& dops = *sources_.Dops;
    dops.EnsureLoaded();
    const TDateTime date = Date();

    // 1. A second calculation starts from the stored input and empty results.
    if (Calculated) {
        input_->Load();
        monthTotals_->Load();
    }
    failed_ = false;
    newResults_->Clear();
    results_->ClearMarks();
    // Merging comes after the reload so it sees the stored entries.
    MergeDuplicates();

    // 2.
    const bool released = Released();
    // Set before any step can fail, so that a retried Calculate reloads its input.
    Calculated = true;

    // 3. Select answers false for a repeated date: ask IsValid.
    T_Calendar& calendar = sources_.Calendars->Calendar();
    // The calendar takes the card's Calendar number and the month.
    calendar.Select(Calendar, date);
    if (!calendar.IsValid())
        Error(QStringLiteral("Не определен календарь №%d на дату \"%s\""), Calendar, DateToStr(date));
    const double normHours = calendar.GetWorkHours();
    // A balance entry with a positive sum replaces this day length in step 7.
    double dayLength = calendar.GetDayLength();

    // 4. Automatic entries; deleted kinds are kept for history only.
    for (int i = 0; i < dops.DopCount(); ++i) {
        const T_Dop* kind = dops.GetDop(i);
        if (kind->DopNum < 0 || kind->Deleted)
            continue;
        // Each tax kind gets an entry with time 1 when the employee has none; the other two tax
        // kinds and individual kinds are never added here.
        if (kind->Tip == dtPodoh) {
            if (input_->FindTabnDop(kind->DopNum) == nullptr)
                input_->SetValues(kind->DopNum, 1, Currency(), 0);
        } else if (kind->Tip == dtPodohPrev || kind->Tip == dtPodohNext || kind->Individ) {
            continue;
        } else if (kind->Formula == cmRtTable) {
            input_->SetValues(kind->DopNum, 1, Currency(), 0);
        } else if (kind->Sum >= 0.0001 && input_->FindTabnDop(kind->DopNum) == nullptr) {
            input_->SetValues(kind->DopNum, 0, Currency::FromDouble(kind->Sum), kind->Sum);
        }
    }

    // 5. Permanent accruals in force this month, at the kind's default sum.
    for (T_TabnDop* p : *permanent_) {
        const T_Dop* kind = p->GetDop();
        // Only individual kinds with a positive default sum whose permanent entry is in force in
        // the month.
        if (kind != nullptr && kind->Individ && kind->Sum > kZeroThreshold && p->InForceInMonth(date))
            input_->SetValues(p->DopNum, 0, Currency::FromDouble(kind->Sum), kind->Sum);
    }

    // 6.
    for (int i = input_->Count() - 1; i >= 0; --i) {
        T_TabnDop* e = input_->GetTabnDop(i);
        const T_Dop* kind = e->DopNum >= 0 ? e->GetDop() : nullptr;
        if (kind == nullptr || kind->DopNum < 0) {
            const qint32 dopNum = e->DopNum;
            input_->FreeObject(e);
            Error(QStringLiteral("Неверный номер начисления %d"), dopNum);
        }
    }

    // 7. An entry's time counts once toward the time worked.
    double balance = kNoBalance;
    double timeWorked = 0;
    qint32 timeRow = -1;
    double timeRowTime = 0;
    for (T_TabnDop* e : *input_) {
        const T_Dop* kind = e->GetDop();
        // Negative time is cleared before it can lower the time worked.
        if (e->DTime < 0)
            e->DTime = 0;
        switch (kind->Tip) {
        case dtBalans:
            // The balance entry's time becomes the month's norm for the rate and the formulas.
            balance = e->DTime;
            if (e->Sum.ToDouble() > kZeroThreshold)
                dayLength = e->Sum.ToDouble();
            break;
        case dtSdel:
        case dtPovrem:
            // A negative piece or time sum makes its time count as zero.
            if (e->Sum.Raw() < 0)
                e->DTime = 0;
            timeWorked += e->DTime;
            // The last time-work entry is remembered for step 9.
            if (kind->Tip == dtPovrem) {
                timeRow = e->DopNum;
                timeRowTime = e->DTime;
            }
            break;
        default:
            if (kind->FBalans)
                timeWorked += e->DTime;
        }
    }

    // 8, 9.
    if (balance == kNoBalance)
        balance = normHours;
    const T_Dop* timeKind = dops.FindDopByTip(dtPovrem);
    // An entered time-work row is set again with its own time; otherwise, with AutoCalc, the time
    // kind gets the whole balance, e.g. 168 hours, added to the time worked.
    if (timeRow > 0) {
        input_->SetValues(timeRow, timeRowTime, Currency(), 0);
    } else if (sources_.AutoCalc && timeKind != nullptr) {
        timeWorked += balance;
        input_->SetValues(timeKind->DopNum, balance, Currency(), 0);
    }

    // 10.
    double rate = Ksop == 0 ? (balance > 0 ? Okl / balance : 0) : Okl / 100;

    // 11.
    input_->Sort();

    // 12.
    if (2 * normHours < timeWorked)
        Warning(QStringLiteral("Отработанного (%f) времени больше календарного !"), timeWorked);

    // 13.
    T_Formula formula(*sources_.Formulas);
    // The calculator keeps pointers into the tax list and lives only for this calculation.
    T_PN pn(sources_.Taxes, sources_.PNInt);
    T_PNResult in, out;

    // 14.
    pn.Select(SpnTabl, date);
    // Without a table of at least two lines the employee cannot be calculated; TaxTableProblem
    // says why, with a general text when it finds nothing.
    if (!pn.IsValid() || pn.Table->Count() < 2) {
        const QString problem = TaxTableProblem(sources_.Taxes, SpnTabl, date);
        throw EAppException(problem.isEmpty() ? QStringLiteral("Не определена таблица подоходного налога") : problem);
    }
    const TDateTime yearBeg = pn.Table->YearBeg;

    // 15. Totals carried unless this is the tax year's first month.
    in.Clear();
    in.PrevVsego = PrevSum(dnVsego);
    // In the tax year's first month only last month's amount to pay carries; the year totals start
    // at zero.
    if (!(GetMonthBeg(yearBeg) <= date && date <= GetMonthEnd(yearBeg))) {
        in.Pay = PrevSum(dnPNPay);
        in.SumTo = PrevSum(dnPNSumTo);
        in.SumAll = PrevSum(dnPNSumAll);
        in.Months = PrevTime(dnPNSumAll);
        in.DopOsv = PrevSum(dnPNDopOsv);
        in.DopOsvCount = PrevTime(dnPNDopOsv);
        in.SumOsv = PrevSum(dnPNSumOsv);
    }
    // The totals go on also when no tax is computed this month.
    out.Assign(in);

    // 16.
    if (released) {
        timeWorked = 0;
        rate = 0;
        if (timeKind != nullptr)
            input_->SetValues(timeKind->DopNum, 0, Currency(), 0);
        if (const T_Dop* pieceKind = dops.FindDopByTip(dtSdel))
            input_->SetValues(pieceKind->DopNum, 0, Currency(), 0);
    }

    // 17. The month's tax is computed once; other tax entries count as paid.
    const bool taxReleased = released && !sources_.PNReleased;
    double deducted = 0;
    double paid = 0; // entered tax amounts, added to Out.Pay at the end
    bool taxComputed = false;
    for (int i = 0; i < input_->Count(); ++i) {
        T_TabnDop* e = input_->GetTabnDop(i);
        // Step 6 removed every entry without a kind, so the reference is valid.
        const T_Dop& kind = *e->GetDop();
        const bool isTax = IsTaxTip(kind.Tip);
        if (!isTax) {
            // Balance entries are neither evaluated nor put into the results.
            if (kind.Tip == dtBalans)
                continue;
            // SetRow must come before FBase and Code are read.
            formula.SetRow(e);
        }
        double base = 0;
        if (isTax || formula.FBase) {
            if (kind.Tabl > 0) {
                // A missing table is reported and leaves the base at 0.
                if (dops.Tables().FindByNum(kind.Tabl) != nullptr)
                    base = TableBase(kind.Tabl);
                else
                    Error(QStringLiteral("Не определена таблица начисления №%d"), kind.DopNum);
            } else {
                base = StageBase(kind);
            }
            if (kind.VList > 0) {
                if (dops.Tables().FindByNum(kind.VList) != nullptr)
                    base -= VListSum(kind.VList);
                else
                    Error(QStringLiteral("Неверно определен список вычетов начисления №%d"), kind.DopNum);
            }
        }
        if (isTax) {
            // Tax entries carry no time in the results.
            e->DTime = 0;
            // Only the first dtPodoh entry computes the month's tax; every other tax entry adds
            // its entered sum to paid.
            if (taxReleased || kind.Tip != dtPodoh || taxComputed) {
                paid = AddMoney(paid, e->Sum);
            } else {
                in.Base = base;
                in.MinZarp = MinZarp;
                in.LgotaPN = LgotaPN;
                in.Vychet = Vychet;
                const T_C_Table& lines = *calendar.Table();
                // A year start not found in the calendar counts from its first line: start becomes
                // 0 instead of -1.
                const int start = std::max(0, lines.IndexOfLine(yearBeg));
                in.MonthNo = lines.IndexOfLine(date) + 1 - start;
                in.MonthsInYear = lines.Count() - start;
                // Only the yearly method 2 needs the month to lie inside the tax year.
                if (pn.Table->FYear && pn.Table->Metod == 2 && (in.MonthNo < 1 || in.MonthNo > in.MonthsInYear))
                    throw EAppException(QStringLiteral("Неверный номер месяца налогового года"));
                pn.Calc(in, out);
                taxComputed = true;
                // The entered amount counts as paid before the computed tax is added to the
                // entry's sum.
                paid = AddMoney(paid, e->Sum);
                e->Sum = e->Sum + Currency::FromDouble(out.Tax);
                // Kept as it always was: In is not read again afterwards.
                if (released)
                    in.Months -= 1;
            }
        } else if (formula.Code == cmRtTable) {
            // For a dismissed employee without computed tax, rate-table deductions are cleared.
            if (kind.Uder && taxReleased) {
                e->DTime = 0;
                e->Sum = Currency();
                e->Proc = 0;
            } else {
                e->Sum = Currency::FromDouble(TableAmount(*e, base));
            }
        } else {
            // User formulas also get the calendar's norm hours.
            if (formula.IsUserFormula)
                formula.GetInfo()->TK = normHours;
            // deducted holds the deductions computed before this entry, so formulas depend on the
            // sorted order.
            e->Sum = Currency::FromDouble(formula.Calculate(rate, base, deducted, timeWorked, balance, dayLength));
        }
        if (kind.Uder)
            deducted = AddMoney(deducted, e->Sum);
        // Results are appended in this loop's order, which newResults_ keeps (sort mode 0).
        newResults_->SetValues(e->DopNum, e->DTime, e->Sum, 0);
    }
    // Paid amounts join the year's paid total only once, after every tax entry.
    out.Pay = AddMoney(out.Pay, Currency::FromDouble(paid));

    // 18.
    double accrued = 0;
    // The totals are counted again from the results; entries without a kind count as accruals.
    deducted = 0;
    for (T_TabnDop* r : *newResults_) {
        const T_Dop* kind = r->GetDop();
        if (kind != nullptr && kind->Uder)
            deducted = AddMoney(deducted, r->Sum);
        else
            accrued = AddMoney(accrued, r->Sum);
    }
    out.SumAll += accrued;
    // E.g. previous 100, accrued 5000 and deducted 700 give 4400.
    Sum = in.PrevVsego + accrued - deducted;

    // 19.
    const auto put = [&](qint32 dopNum, double time, double sum) {
        newResults_->SetValues(dopNum, time, Currency::FromDouble(sum), 0);
    };
    // The time columns keep the day length, the balance, the time worked, the months and the count
    // of extra minimal wages.
    put(dnVsego, dayLength, Sum);
    put(dnUder, balance, deducted);
    put(dnNachis, timeWorked, accrued);
    put(dnPNPay, 0, out.Pay);
    put(dnPNSumTo, 0, out.SumTo);
    put(dnPNSumAll, out.Months, out.SumAll);
    put(dnPNDopOsv, out.DopOsvCount, out.DopOsv);
    put(dnPNSumOsv, 0, out.SumOsv);
}

void T_rTabn::MarkUncalculated()
{
    // DateRas 0 on the card, plus ResetCalcDate, marks the employee as not calculated.
    DateRas = 0;
    ResetCalcDate(TabNum());
}

void T_rTabn::CompareResults()
{
    if (!CompareMode) {
        // A failed employee keeps his stored results and counts as not calculated.
        if (failed_) {
            // A failed employee keeps his old results, and the new ones are never stored.
            MarkUncalculated();
            return;
        }
        if (sources_.Cursors != nullptr) {
            // The run's cursors name the files already: nothing is looked up on the disk.
            Cursor& nc = sources_.Cursors->Get(TTabnCursors::Nc);
            Cursor& sr = sources_.Cursors->Get(TTabnCursors::Sr);
            // Inside a run's department transaction this nests as a savepoint over both cursors.
            Transaction tx({&nc, &sr});
            newResults_->SaveNewResults();
            // The calculation date is set before the card is written so that the card records it.
            DateRas = Date();
            if (!sr.FindKey({Variant(TabNum())}))
                RaiseTabnNotFound(TabNum());
            WriteToTable(sr);
            tx.Commit();
            return;
        }
        // Outside a run the transaction opens by table names and the card is saved through the
        // base class.
        Transaction tx(QStringList{S("NC"), S("SR")});
        newResults_->SaveNewResults();
        DateRas = Date();
        T_TabnBase::Save();
        tx.Commit();
        return;
    }

    // The stored start row is dropped before the counts are compared, since new results skip it
    // below too.
    if (T_TabnDop* begin = results_->FindTabnDop(dnBegin))
        results_->FreeObject(begin);
    // A count difference is reported through Error before the row-by-row comparison.
    const int diff = results_->Count() - newResults_->Count();
    if (diff > 0)
        Error(QStringLiteral("Старых данных больше на %d"), diff);
    else if (diff < 0)
        Error(QStringLiteral("Новых данных больше на %d"), -diff);

    results_->ClearMarks();
    newResults_->ClearMarks();
    // Rows are paired by number and marked, so the loops after this one find the unpaired ones.
    for (T_TabnDop* n : *newResults_) {
        if (n->DopNum == dnBegin)
            continue;
        T_TabnDop* o = results_->FindTabnDop(n->DopNum);
        if (o == nullptr)
            continue;
        n->Matched = o->Matched = true;
        const QString head = Format(QStringLiteral("\"%s\"\r\n"), GetRowCaption(n));
        QString text = head;
        if (n->DTime != o->DTime)
            text += Format(QStringLiteral("Время: (TNew = %.2f) <> (TOld = %.2f)"), n->DTime, o->DTime) + S("\r\n");
        // Sums may differ by up to 0.01 plus the threshold; times must match exactly.
        if (std::abs(double(n->Sum.Raw() - o->Sum.Raw()) / 10000) > 0.01 + kZeroThreshold)
            text += Format(QStringLiteral("Сумма: (SNew = %f <> (SOld = %f)"), n->Sum.ToDouble(), o->Sum.ToDouble())
                + S("\r\n");
        // A row is reported only when a time or sum line was added to its heading.
        if (text != head)
            ReportError(text, true);
    }
    // The header goes with the first unpaired row only.
    QString header = QStringLiteral("\tЕсть в новом, нет в старом:\r\n");
    for (T_TabnDop* n : *newResults_) {
        if (n->Matched || n->DopNum == dnBegin)
            continue;
        ReportError(header
                + Format(QStringLiteral("\t[%d] \"%s\"\r\n%f -- %f"), n->DopNum, GetRowCaption(n), n->DTime,
                    n->Sum.ToDouble()),
            true);
        header.clear();
    }
    header = QStringLiteral("\tЕсть в старом, нет в новом:\r\n");
    for (T_TabnDop* o : *results_) {
        if (o->Matched)
            continue;
        ReportError(header
                + Format(QStringLiteral("\t[%d] \"%s\"\r\nSum = %f; Time = %f"), o->DopNum, GetRowCaption(o),
                    o->Sum.ToDouble(), o->DTime),
            true);
        header.clear();
    }
}

// Any Exception except EFolderNotWritable becomes a fatal report for this employee, and outside
// compare mode the employee is marked not calculated.
void T_rTabn::CalcAndCompare()
{
    try {
        Calculate();
        CompareResults();
    } catch (const EFolderNotWritable&) {
        // Nothing more can be stored: the run ends here, not employee by employee.
        throw;
    } catch (const Exception& e) {
        if (!CompareMode) {
            try {
                MarkUncalculated();
            } catch (const Exception&) {
                // The message below already says the employee was not calculated.
            }
        }
        ReportError(
            Format(QStringLiteral("Ошибка при выполнении расчета табельного номера [%d]\r\n"), TabNum()) + e.Message(),
            true);
    }
}

// ---------------------------------------------------------------- many employees

namespace {

// The handler's text appended as lines, as the error list takes it.
void AppendLines(QStringList& lines, const QString& msg)
{
    // Line breaks are normalized and a trailing empty line dropped, e.g. "a\r\nb\r\n" gives two
    // lines.
    QStringList parts = QString(msg).replace(S("\r\n"), S("\n")).split(QLatin1Char('\n'));
    if (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    lines << parts;
}

bool CalcOne(const TCalcSources& sources, qint32 tabNum, TDateTime date, QStringList& errors,
    const std::function<void(T_rTabn&, bool)>& onCalculated, bool* calculatedOut = nullptr)
{
    T_rTabn calc(sources);
    calc.SetTabNum(tabNum);
    // A positive date overrides the settings' Workdate; with neither the calculator keeps its date
    // unset.
    if (const TDateTime period = date > 0 ? date : sources.Workdate; period > 0)
        calc.SetDate(period);
    QStringList lines;
    // The handler never sets raise, so fatal reports do not throw and the batch goes on to the
    // next employee.
    calc.OnError = [&lines](T_rTabn*, const QString& msg, bool&) { AppendLines(lines, msg); };
    if (sources.Formulas != nullptr)
        sources.Formulas->LastFormulaError().DopNum = -1;
    bool loaded = false;
    try {
        // The run's card cursor when it has one.
        if (sources.Cursors != nullptr) {
            Cursor& sr = sources.Cursors->Get(TTabnCursors::Sr);
            if (!sr.FindKey({Variant(tabNum)}))
                RaiseTabnNotFound(tabNum);
            calc.LoadFromTable(sr);
        } else {
            calc.Load();
        }
        loaded = true;
    } catch (const EFolderNotWritable&) {
        // Not being able to write ends the whole run, not just this employee.
        throw;
    } catch (const Exception& e) {
        AppendLines(lines, e.Message());
    }
    calc.CompareMode = sources.CalcCompare;
    if (loaded)
        calc.CalcAndCompare();
    // ok means no message lines at all were collected for this employee.
    const bool ok = lines.isEmpty();
    if (!ok) {
        errors << Format(QStringLiteral("***  Ошибки при расчете. Табельный номер [%s]"), calc.GetNumberText());
        errors << lines << QString();
    }
    // Calculated only when the card loaded and no fatal report marked it failed.
    const bool calculated = loaded && !calc.Failed();
    if (calculatedOut != nullptr)
        *calculatedOut = calculated;
    if (onCalculated)
        onCalculated(calc, calculated);
    return ok;
}

} // namespace

bool CalcOneTabn(const TCalcSources& sources, qint32 tabNum, TDateTime date, QStringList& errors)
{
    return CalcOne(sources, tabNum, date, errors, {});
}

namespace {

// The one message of a department that could not be stored.
QString NotSavedText(
    const QList<qint32>& podrs, const TCalcSources& sources, int failed, int groups, int saved, const QString& reason)
{
    const auto name = [&](int i) {
        // A department is named by its name in quotes, or else by its 1-based position in the run.
        const T_Podr* podr = sources.Podrs != nullptr && i < podrs.size() ? sources.Podrs->FindPodr(podrs[i]) : nullptr;
        return podr != nullptr ? QStringLiteral("\"%1\"").arg(podr->GetName()) : QStringLiteral("№%1").arg(i + 1);
    };
    QStringList rest;
    // The departments after the failed one were never started.
    for (int i = failed + 1; i < groups; ++i)
        rest << name(i);
    QString text = QStringLiteral("Расчет прерван: подразделение %1 не сохранено|").arg(EscapeBars(name(failed)))
        + MessageDetails(reason) + QStringLiteral("\r\n");
    if (!rest.isEmpty())
        text += QStringLiteral("Не рассчитаны подразделения: ") + EscapeBars(rest.join(QStringLiteral(", ")))
            + QStringLiteral("\r\n");
    return text + QStringLiteral("Сохранены результаты работников: %1").arg(saved);
}

// The groups with the departments they are (podrs may be empty).
void CalcGroups(const TCalcSources& sources, const QList<QList<qint32>>& groups, const QList<qint32>& podrs,
    const TCalcBatchOptions& options, TCalcBatchResult& result)
{
    // Without a progress sink in the options the application's default is used.
    IProgress& sink = options.Progress != nullptr ? *options.Progress : Progress();
    // The run's cursors stay open and its tables are read once, across
    // every employee and department.
    TCalcSources run = sources;
    // The optionals live for the whole run, and run points at them only when the caller supplied
    // none.
    std::optional<TTabnCursors> cursors;
    std::optional<TRtTableCache> rtTables;
    if (run.Cursors == nullptr)
        run.Cursors = &cursors.emplace();
    if (run.RtTables == nullptr)
        run.RtTables = &rtTables.emplace();
    qsizetype total = 0;
    for (const QList<qint32>& group : groups)
        total += group.size();
    ProgressSession session(sink, 0, int(total));
    for (int g = 0; g < groups.size(); ++g) {
        const QList<qint32>& group = groups[g];
        if (group.isEmpty())
            continue;
        // Only a committed department counts: its employees are stored.
        int done = 0;
        QList<qint32> notCalculated;
        try {
            // One commit per department; each employee is a savepoint inside it.
            Transaction tx(QStringList{S("NC"), S("SR")});
            for (qint32 tabNum : group) {
                // A stop is checked before each employee; the break still commits the employees
                // already done.
                if (session.Stopped()) {
                    result.Stopped = true;
                    break;
                }
                bool calculated = false;
                const bool ok = CalcOne(run, tabNum, options.Date, result.Errors, options.OnCalculated, &calculated);
                ++done;
                if (!calculated)
                    notCalculated << tabNum;
                result.LastOk = ok;
                // Only the first failing employee's number is kept.
                if (!ok && result.FirstErrTabn < 1)
                    result.FirstErrTabn = tabNum;
                sink.IncPos1();
                // SQLite ends a transaction itself after some failed writes.
                if (!tx.Alive())
                    throw EDatabaseError(QStringLiteral("Транзакция отменена из-за ошибки записи"));
            }
            tx.Commit();
        } catch (const EAbort&) {
            throw;
        } catch (const Exception& e) {
            result.SaveError = NotSavedText(podrs, sources, g, int(groups.size()), result.Calculated, e.Message());
            return;
        }
        result.Calculated += done;
        result.NotCalculated << notCalculated;
        // A stopped run ends after its department has been committed.
        if (result.Stopped)
            break;
    }
}

} // namespace

void CalcTabnGroups(const TCalcSources& sources, const QList<QList<qint32>>& groups, const TCalcBatchOptions& options,
    TCalcBatchResult& result)
{
    // No department numbers are given, so a failure names the group by its position.
    CalcGroups(sources, groups, {}, options, result);
}

namespace {

QList<qint32> WorkingEmployees(const TCalcSources& sources, qint32 podr)
{
    // Without departments the list is empty and the group is skipped.
    QList<qint32> numbers;
    if (sources.Podrs == nullptr)
        return numbers;
    T_TNList cards(sources.Podrs);
    // Only working cards of the department are calculated.
    cards.SetFilter(tfWorking);
    cards.SetPodr(podr);
    for (const T_Tabn* card : cards)
        numbers << card->TabNum();
    return numbers;
}

} // namespace

void CalcPodr(const TCalcSources& sources, qint32 podr, const TCalcBatchOptions& options, TCalcBatchResult& result)
{
    const T_Podr* shown = sources.Podrs != nullptr ? sources.Podrs->FindPodr(podr) : nullptr;
    // TRunOperation lasts for the whole call and describes what is left stored if the run breaks.
    const TRunOperation running(QStringLiteral("Расчет подразделения ")
            + (shown ? QStringLiteral("\"%1\"").arg(shown->GetName()) : QStringLiteral("№%1").arg(podr)),
        QStringLiteral("результаты подразделения остались прежними или сохранены целиком"));
    // One group, so the whole department commits or none of it does.
    CalcGroups(sources, {WorkingEmployees(sources, podr)}, {podr}, options, result);
}

void CalcEnterprise(const TCalcSources& sources, const TCalcBatchOptions& options, TCalcBatchResult& result)
{
    QList<QList<qint32>> groups;
    QList<qint32> podrs;
    if (sources.Podrs != nullptr) {
        for (int i = 0; i < sources.Podrs->PodrCount(); ++i) {
            const T_Podr* podr = sources.Podrs->GetPodr(i);
            // Departments with a negative NumPdp and the dismissed group are skipped; podrs stays
            // parallel to groups so that a failure can be named by index.
            if (podr->NumPdp < 0 || podr->Num == DismissedGroupNum)
                continue;
            groups << WorkingEmployees(sources, podr->Num);
            podrs << podr->Num;
        }
    }
    const TRunOperation running(QStringLiteral("Расчет предприятия"),
        QStringLiteral("результаты каждого подразделения остались прежними или сохранены целиком"));
    CalcGroups(sources, groups, podrs, options, result);
}
