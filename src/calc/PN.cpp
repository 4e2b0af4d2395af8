/*
 * Loads income tax tables from the PNT, PN and PNL tables and computes the tax for one period from
 * them. T_PxList holds one T_PxTip per type, each T_PxTip holds the dated T_PxTable versions of
 * that type, and each table holds its T_PxLine bands. The list loads lazily and bumps a generation
 * counter on each reload. T_PN keeps pointers to the selected type and table and uses that counter
 * to notice that a reload freed them. T_PN::Select must pick a type and date before Calc, and
 * TaxTableProblem words the reasons a selection can lack a usable table.
 */
#include "calc/PN.h"

#include "data/AppContext.h"
#include "data/Money.h"
#include "db/Cursor.h"
#include "platform/Exceptions.h"
#include "platform/Rounding.h"
#include "platform/SysUtils.h"

#include <cmath>

namespace {

// Money columns are kept to 4 decimals, as the old runtime's currency held them.
Currency MoneyField(Cursor& row, const QString& name) { return Currency::FromDouble(row.FieldByName(name).AsFloat()); }

} // namespace

// ---------------------------------------------------------------- T_PxTable

void T_PxTable::Load(Cursor& row)
{
    // DateEnd stays open here; T_PxTip::AddTable closes it once a later table follows.
    Clear();
    Num = row.FieldByName(QStringLiteral("NUM")).AsInteger();
    DateBeg = row.FieldByName(QStringLiteral("DATEBEG")).AsDateTime();
    DateEnd = kPxOpenDate;
    FYear = row.FieldByName(QStringLiteral("FYEAR")).AsBoolean();
    Sum = MoneyField(row, QStringLiteral("SUM"));
    SumMinZp = MoneyField(row, QStringLiteral("SUMMINZP"));
    CursValut = row.FieldByName(QStringLiteral("CURSVALUT")).AsFloat();
    KMinZp = row.FieldByName(QStringLiteral("KMINZP")).AsInteger();
    Metod = row.FieldByName(QStringLiteral("METOD")).AsInteger();
    YearBeg = row.FieldByName(QStringLiteral("YEARBEG")).AsDateTime();
    YearEnd = row.FieldByName(QStringLiteral("YEAREND")).AsDateTime();

    // Own cursor: the data module's PNL cursor keeps its place for the reference book.
    Cursor pnl(QStringLiteral("PNL"));
    pnl.Open();
    // Limits PNL to the lines of this table number. Calc reads the lines in this order as bands,
    // with line i+1's Sum as band i's upper bound.
    pnl.SetRange({Variant(Num)}, {Variant(Num)});
    const Field sum = pnl.FieldByName(QStringLiteral("SUM"));
    const Field sumNal = pnl.FieldByName(QStringLiteral("SUMNAL"));
    const Field proc = pnl.FieldByName(QStringLiteral("PROC"));
    for (pnl.First(); !pnl.Eof(); pnl.Next()) {
        auto* line = new T_PxLine;
        line->Sum = sum.AsFloat();
        line->SumNal = sumNal.AsFloat();
        line->Proc = proc.AsFloat();
        AddObject(line);
    }
}

QString T_PxTable::GetTipName() const { return Owner != nullptr ? Owner->Naim : QString(); }

// ---------------------------------------------------------------- T_PxTip

void T_PxTip::Load(Cursor& row)
{
    Clear();
    Naim = row.FieldByName(QStringLiteral("NAIM")).AsString();
    Tip = row.FieldByName(QStringLiteral("TIP")).AsInteger();

    Cursor pn(QStringLiteral("PN"));
    pn.SetIndexName(QStringLiteral("TIP"));
    pn.Open();
    pn.SetRange({Variant(Tip)}, {Variant(Tip)});
    for (pn.First(); !pn.Eof(); pn.Next()) {
        auto* table = new T_PxTable(this);
        // The table is not owned by the list until AddTable, so it is deleted here if its load
        // throws.
        try {
            table->Load(pn);
        } catch (...) {
            delete table;
            throw;
        }
        AddTable(table);
    }
}

// Ends the previous last table the day before the new one starts, keeping the ranges back to back.
// For example, tables from 100 and 200 leave the first ending at 199 and the second open.
void T_PxTip::AddTable(T_PxTable* table)
{
    table->Owner = this;
    if (T_PxTable* last = LastTable())
        last->DateEnd = table->DateBeg - 1;
    table->DateEnd = kPxOpenDate;
    AddObject(table);
}

// Returns the table whose range holds the date. Failing that it returns a fallback: for tables
// from 100, 200 and 300 and date 50, the candidate moves 100, 200, 300 and the table from 300 is
// returned. An empty tip gives null.
T_PxTable* T_PxTip::FindTable(TDateTime date) const
{
    T_PxTable* candidate = nullptr;
    for (T_PxTable* table : *this) {
        if (table->DateBeg <= date && date <= table->DateEnd)
            return table;
        if (candidate == nullptr)
            candidate = table;
        else if ((candidate->DateBeg >= date && table->DateBeg <= date) || table->DateBeg > candidate->DateBeg)
            candidate = table;
    }
    return candidate;
}

// ---------------------------------------------------------------- T_PxList

T_PxList::~T_PxList() { Clear(); }

void T_PxList::Load()
{
    // loaded_ is cleared and the generation bumped before the old objects are freed, so T_PN sees
    // its pointers as stale. A load that throws leaves the list empty and unloaded, so
    // EnsureLoaded tries again on the next access.
    loaded_ = false;
    ++generation_;
    Clear();
    Cursor pnt(QStringLiteral("PNT"));
    pnt.Open();
    for (pnt.First(); !pnt.Eof(); pnt.Next()) {
        auto* tip = new T_PxTip;
        try {
            tip->Load(pnt);
        } catch (...) {
            delete tip;
            Clear();
            throw;
        }
        AddObject(tip);
    }
    loaded_ = true;
}

void T_PxList::EnsureLoaded()
{
    if (!loaded_)
        Load();
}

// Only false has an effect. Loading again happens through EnsureLoaded.
void T_PxList::SetLoaded(bool loaded)
{
    if (!loaded)
        loaded_ = false;
}

T_PxTip* T_PxList::GetTip(int index)
{
    EnsureLoaded();
    return Item(index);
}

int T_PxList::IndexOfTip(qint32 tip)
{
    EnsureLoaded();
    for (int i = 0; i < Count(); ++i)
        if (Item(i)->Tip == tip)
            return i;
    // -1 when no type has this number.
    return -1;
}

T_PxTip* T_PxList::FindTip(qint32 tip)
{
    const int i = IndexOfTip(tip);
    return i >= 0 ? Item(i) : nullptr;
}

void T_PxList::FillStrings(TStringItems& strings)
{
    EnsureLoaded();
    strings.clear();
    for (const T_PxTip* tip : *this)
        strings.append({tip->Naim, tip->Tip});
}

T_PxList* PxList() { return AppContext().IncomeTax.Get<T_PxList>(); }

// Returns an empty string when the type and date give a table with at least two lines, the minimum
// Calc accepts. Otherwise it returns a message that names what is missing.
QString TaxTableProblem(T_PxList* list, qint32 tip, TDateTime date)
{
    const QString book = QStringLiteral("справочнике \"Подоходный налог\" (меню \"Справочники\")");
    const QString cardField = QStringLiteral("в поле \"Таблица налога\" карточки работника");
    if (list != nullptr)
        list->EnsureLoaded();
    if (list == nullptr || list->Count() == 0)
        return QStringLiteral("Не определена таблица подоходного налога: в справочнике нет ни одной таблицы налога\r\n"
                              "Создайте таблицу в ")
            + book + QStringLiteral(" и укажите ее ") + cardField;
    const T_PxTip* type = list->FindTip(tip);
    // A positive number names a type missing from the book, while zero or less means the card
    // names no type.
    if (type == nullptr)
        return (tip > 0 ? QStringLiteral("Не определена таблица подоходного налога: в карточке работника указана "
                                         "таблица налога №%1, которой нет в справочнике\r\n")
                              .arg(tip)
                        : QStringLiteral("Не определена таблица подоходного налога: в карточке работника не указана "
                                         "таблица налога\r\n"))
            + QStringLiteral("Укажите таблицу ") + cardField;
    const T_PxTable* table = type->FindTable(date);
    const int lines = table != nullptr ? table->Count() : 0;
    if (lines >= 2)
        return QString();
    QString text = QStringLiteral("Таблица подоходного налога \"%1\"").arg(type->Naim);
    // The start date is shown only for a table that has one set.
    if (table != nullptr && table->DateBeg >= 1)
        text += QStringLiteral(" от ") + DateToStr(table->DateBeg);
    text += QStringLiteral(" на дату ") + DateToStr(date)
        + (lines == 0 ? QStringLiteral(" не имеет строк")
                      : QStringLiteral(" имеет одну строку, а нужно не менее двух"));
    return text + QStringLiteral("\r\nЗаполните ее в ") + book;
}

// ---------------------------------------------------------------- T_PN

void T_PN::Select(qint32 tip, TDateTime date)
{
    // A reload freed what TipObj and Table pointed to: select afresh.
    const bool stale = TipObj != nullptr && (List == nullptr || List->Generation() != generation_);
    // A new type, or stale pointers, resets the cached date and table, so the date steps below run
    // again. A negative type, no list, or an unknown type leaves Tip at -1 and nothing selected.
    if (tip != Tip || stale) {
        Date = 0;
        Table = nullptr;
        TipObj = nullptr;
        Tip = tip;
        if (tip >= 0 && List != nullptr) {
            TipObj = List->FindTip(tip);
            generation_ = List->Generation();
        }
        if (TipObj == nullptr) {
            Tip = -1;
            return;
        }
    }
    if (date == Date)
        return;
    Date = date;
    // A non-positive date is remembered but selects no table, so IsValid stays false.
    if (date <= 0)
        return;
    if (Table != nullptr && Table->DateBeg <= date && date <= Table->DateEnd)
        return;
    Table = TipObj != nullptr ? TipObj->FindTable(date) : nullptr;
    // Date is cleared when no table fits, so the same date is looked up again on the next call.
    if (Table == nullptr)
        Date = 0;
}

bool T_PN::IsValid() const
{
    return Tip >= 0 && Date > 0 && TipObj != nullptr && Table != nullptr && List != nullptr
        && List->Generation() == generation_;
}

// Adds this period to the running totals copied from in and returns the rounded tax, also storing
// it in out.Tax and adding it to out.Pay. Example: KMinZp 1, MinZarp 0, SumMinZp 100, Sum 0,
// CursValut 1 and Vychet 0 give an exempt sum of 100. Base 1000 then gives amount 900. With lines
// (0, 0, 10%) and (500, 50, 20%), the second band applies and the tax is 50 + 400 × 20 / 100 =
// 130.
double T_PN::Calc(const T_PNResult& in, T_PNResult& out)
{
    if (!IsValid())
        throw EAppException(QStringLiteral("Не определен подоходный налог"));
    const T_PxTable& table = *Table;

    out.Assign(in);
    out.DopOsvCount = in.MinZarp + in.DopOsvCount;
    out.Months = in.Months + 1;
    out.DopOsv = in.DopOsv + in.Vychet;
    out.SumTo = in.SumTo + in.Base;

    const double exempt
        = ((table.KMinZp + in.MinZarp) * table.SumMinZp.ToDouble() + table.Sum.ToDouble()) * table.CursValut
        + in.Vychet;
    out.SumOsv = in.SumOsv + exempt;

    // A negative total, a relief outside (kZeroThreshold, 1], or method 0 returns 0 after the
    // totals are updated, leaving Tax and Pay as copied.
    if (out.SumTo < 0 || in.LgotaPN < kZeroThreshold || in.LgotaPN > 1 || table.Metod == 0)
        return 0;

    // A rate of 0 is possible (edited or imported): say so instead of dividing by it.
    if (IsZero(table.CursValut))
        throw EAppException(QStringLiteral("Неверный курс валюты в таблице подоходного налога"));

    double ratio = 1;
    double amount = 0;
    // A yearly table taxes the year-to-date amount. Method 2 scales band bounds and fixed sums by
    // MonthNo / MonthsInYear, for example 3/12 = 0.25.
    if (table.FYear) {
        if (table.Metod == 2)
            ratio = double(in.MonthNo) / in.MonthsInYear;
        else if (table.Metod != 1)
            throw EAppException(Format(QStringLiteral("Не известен метод расчета №%d"), table.Metod));
        amount = RoundToKop((out.SumTo - out.SumOsv) / table.CursValut);
    } else {
        amount = RoundToKop((in.Base - exempt) / table.CursValut);
    }
    if (PNInt)
        amount = std::trunc(amount);

    const int count = table.Count();
    if (count < 2)
        throw EAppException(Format(
            QStringLiteral("Количество строк таблицы подоходного налога не может быть менее 2-х\r\nТаблица :\"%s\""),
            table.GetTipName()));

    double tax = 0;
    if (amount > 0) {
        for (int i = 0; i < count; ++i) {
            const T_PxLine& line = *table.GetLine(i);
            const double lower = i == 0 ? 0 : line.Sum * ratio;
            const bool last = i == count - 1;
            // The first band counts from 0 whatever its Sum. The last band takes any amount above
            // its lower bound.
            if (last || (amount >= lower && table.GetLine(i + 1)->Sum * ratio > amount)) {
                tax = line.SumNal * ratio + (amount - lower) * line.Proc / 100;
                break;
            }
        }
    }
    tax = RoundToKop(tax * table.CursValut);
    // A relief below 1 scales the tax, for example 130 × 0.5 = 65.
    if (in.LgotaPN < 1)
        tax = tax * in.LgotaPN;
    // A yearly table subtracts what was already paid this year, so the result is this period's
    // share.
    if (table.FYear)
        tax = tax - in.Pay;

    const double result = RoundToKop(tax);
    out.Tax = result;
    out.Pay = in.Pay + result;
    return result;
}
