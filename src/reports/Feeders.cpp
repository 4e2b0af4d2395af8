// The documents' handlers: how each prototype walks the employees, the
// departments or the accrual kinds, and what it adds up. The counters and
// lists are the holder's working state (FastRep.h).

#include "reports/FastRep.h"

#include "data/AppContext.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Money.h"
#include "data/Podr.h"
#include "data/Tabn.h"
#include "data/TabnDops.h"
#include "foundation/Progress.h"
#include "platform/Exceptions.h"

namespace {

// Turns a UTF-8 literal into a QString; used both for field names and for the Cyrillic texts
// below.
QString S(const char* text) { return QString::fromUtf8(text); }

// The summary takes every current kind of the directory, both accruals and
// deductions (a filter of 0 would admit none).
constexpr quint8 kSummaryFilter = dfAccruals | dfDeductions;

} // namespace

// Every document's end closes the progress bar that the begin-page handlers size with InitBar1.
void TFormFastRep::EndDoc(TDocument&) { Progress().Close(); }

// Advances master_ and loads each employee until keep accepts one; false once the list is passed,
// with master_ left at EmployeeCount(). Example: master_ -1, keep rejects index 0 and accepts 1,
// so it returns true with master_ 1. A null keep accepts the first loaded.
bool TFormFastRep::NextEmployee(bool (TFormFastRep::*keep)())
{
    for (;;) {
        // Incremented before the bound check, so callers reset master_ to -1 to start at index 0.
        ++master_;
        if (master_ >= EmployeeCount())
            return false;
        // Loaded before keep runs, because the predicates read the current employee's amounts.
        LoadEmployee(employees_[master_]);
        if (keep == nullptr || (this->*keep)())
            return true;
    }
}

// ---------------------------------------------------------------- pay slips

void TFormFastRep::RLBeginDoc(TDocument& doc)
{
    EmployeeSet();
    // The first employee is loaded so the header fields have data before the first master band.
    LoadEmployee(employees_.first());
    const QString name = doc.NameDocument();
    doc.SetNameDocument(name);
    doc.Title = TitleOf(name, EmployeeCount() == 1);
}

void TFormFastRep::RLBeginPage(TDocument&)
{
    master_ = -1;
    // With several employees the bar counts employees; with one it counts that slip's lines,
    // matching the two IncPos1 branches below.
    Progress().InitBar1(0, EmployeeCount() > 1 ? EmployeeCount() : lineCount_);
}

void TFormFastRep::RLANeedData(TDocument&, int b, bool& more)
{
    if (b == btMasterData) {
        ++master_;
        if (EmployeeCount() > 1)
            Progress().IncPos1();
        // Reaching the end only clears more; no employee is loaded past the list.
        more = master_ < EmployeeCount();
        if (more)
            LoadEmployee(employees_[master_]);
    } else if (b == btDetailData) {
        ++detail_;
        if (EmployeeCount() < 2)
            Progress().IncPos1();
        more = detail_ < lineCount_;
    }
}

// Layout B: each employee's detail band runs twice, section 1 for supplements and section 2 for
// deductions, each printing subdetail lines from one shared detail_ counter.
void TFormFastRep::RLBNeedData(TDocument& doc, int b, bool& more)
{
    if (b == btMasterData) {
        RLANeedData(doc, b, more);
        // section_ restarts per employee so the detail band gets its two passes again.
        section_ = 0;
    } else if (b == btDetailData) {
        ++section_;
        // Sections go 0→1 (true), →2 (true), →3 (false), so the detail band prints exactly twice.
        more = section_ == 1 || section_ == 2;
    } else if (b == btSubdetailData) {
        ++detail_;
        if (EmployeeCount() < 2)
            Progress().IncPos1();
        more = detail_ < lineCount_;
        if (more && section_ == 1 && IsDeduction(RowAt(detail_))) {
            // The first deduction ends the supplements and opens section 2.
            more = false;
            // Stepping back lets section 2's first increment land on this deduction. Example: rows
            // 0–1 supplements, row 2 deduction: section 1 prints 0 and 1, stops with detail_ 1,
            // section 2 begins at row 2.
            --detail_;
        }
    }
}

// ---------------------------------------------------------------- pay sheet, certificates, payment sheets

void TFormFastRep::RVBeginDoc(TDocument& doc)
{
    EmployeeSet();
    LoadEmployee(employees_.first());
    const QString name = doc.NameDocument();
    doc.SetNameDocument(name);
    // Unlike the pay slip, this title is never the single-employee form.
    doc.Title = TitleOf(name, false);
}

// Every page and the second pass of a double sheet walk from the start.
void TFormFastRep::RVBeginPage(TDocument&)
{
    master_ = -1;
    // Clearing every level keeps a repeated walk from adding the same employees into the totals
    // twice.
    ved_.ClearTotals();
    Progress().InitBar1(0, EmployeeCount());
}

bool TFormFastRep::KeepNegative() { return AmountToPay() < 0; }

void TFormFastRep::RVNeedData(TDocument&, int b, bool& more)
{
    if (b != btMasterData)
        return;
    Progress().IncPos1();
    // When kind_ is 5 only employees with a negative amount to pay pass; otherwise every employee
    // does. The bar moves on each call, the final false one included.
    more = NextEmployee(kind_ == 5 ? &TFormFastRep::KeepNegative : nullptr);
    if (more)
        ved_.AddTabn(Results());
}

// Variant 1 takes the rounded dnVsego sum of the results; otherwise the input list goes through
// ved2_, cleared first so it holds this employee only, and its first column's value is used, or 0
// when it has no columns.
double TFormFastRep::PaymentAmount()
{
    if (variant_ == 1)
        return RoundMoney(Results().GetSum(dnVsego).ToDouble());
    ved2_.ClearTotals();
    ved2_.AddTabn(card_->GetVvodList());
    return RoundMoney(ved2_.ColumnCount() > 0 ? ved2_.ColumnValue(0).ToDouble() : 0);
}

// Zero and negative payments are skipped.
bool TFormFastRep::KeepPayable() { return PaymentAmount() > 0; }

void TFormFastRep::PVNeedData(TDocument&, int b, bool& more)
{
    if (b != btMasterData)
        return;
    Progress().IncPos1();
    more = NextEmployee(&TFormFastRep::KeepPayable);
    if (!more)
        return;
    ved_.AddTabn(variant_ == 1 ? Results() : card_->GetVvodList());
    if (variant_ == 2)
        PostPayment();
}

// The paid sum goes into the deduction once per employee and forming: the
// pages and a double sheet walk the employees again.
void TFormFastRep::PostPayment()
{
    // Skipped when posting is off, no deduction kind is set, or this table number is already in
    // posted_.
    if (!params_.AutoPost || params_.DeductionNum == 0 || posted_.contains(tabNum_))
        return;
    posted_.insert(tabNum_);
    T_TabnDopList& input = card_->GetVvodList();
    double time = 0, proc = 0;
    Currency sum;
    // With AddToSum the paid sum lands on top of what is entered. Example: entered 100, paid 250
    // gives 350; without it the deduction gets 250, and time and percent become 0.
    if (params_.AddToSum)
        input.GetValues(params_.DeductionNum, time, sum, proc);
    // The first column's value was filled by the AddTabn call just made in PVNeedData.
    const Currency paid = ved_.ColumnCount() > 0 ? ved_.ColumnValue(0) : Currency();
    input.SetValues(params_.DeductionNum, time, sum + paid, proc);
    input.SaveInput();
}

// ---------------------------------------------------------------- certificates for the enterprise

void TFormFastRep::SPBeginDoc(TDocument&)
{
    podrLines_.clear();
    // Collects the numbers of current departments in tree order; items with no node or no
    // department, and enterprise nodes, are skipped.
    T_PNTree tree(PNList());
    tree.SetFilter(pfCurrent);
    TStringItems lines;
    tree.FillStrings(lines, -1);
    for (const TStringItem& line : lines)
        if (T_MPodr* node = T_PNTree::NodeOfItem(line); node && node->Podr && !node->Podr->IsEnterprise())
            podrLines_ << node->Podr->Num;
}

void TFormFastRep::SPBeginPage(TDocument&)
{
    podrCounter_ = -1;
    master_ = -1;
    ved_.ClearTotals();
    Progress().InitBar1(0, static_cast<int>(podrLines_.size()));
}

void TFormFastRep::SPNeedData(TDocument&, int b, bool& more)
{
    if (b == btMasterData) {
        // Departments whose employee list comes out empty are passed over without a master band.
        while (++podrCounter_ < podrLines_.size()) {
            Progress().IncPos1();
            FillDepartmentEmployees(podrLines_[podrCounter_]);
            if (!employees_.isEmpty()) {
                more = true;
                break;
            }
        }
        // The department's walk and totals restart so its detail band counts only its own
        // employees.
        master_ = -1;
        tabNum_ = 0;
        ved_.ClearDepartment();
    } else if (b == btDetailData) {
        more = NextEmployee(&TFormFastRep::PassesCondition);
        if (more)
            ved_.AddTabn(Results());
    }
}

// ---------------------------------------------------------------- summary of accruals

void TFormFastRep::SvodNachBeginDoc(TDocument&)
{
    ved_.Clear();
    // One column per directory kind, each holding only that kind's number, so AddTabn adds each
    // row into its kind's column.
    dnView_->SetSortMode(1);
    dnView_->SetFilter(kSummaryFilter);
    for (int i = 0; i < dnView_->DopCount(); ++i) {
        T_Dop* dop = dnView_->GetDop(i);
        T_RasVedItem* column = ved_.AddColumn();
        column->Name = dop->GetName();
        column->AddInteger(dop->DopNum);
    }
    const auto addDepartment = [this](qint32 podr) {
        FillDepartmentEmployees(podr);
        for (qint32 tabNum : employees_) {
            LoadEmployee(tabNum);
            ved_.AddTabn(Results());
        }
    };
    if (variant_ == 1) {
        // Variant 1 covers every department listed by SPBeginDoc; otherwise only params_.Podr.
        SPBeginDoc(*forming_);
        Progress().InitBar1(0, static_cast<int>(podrLines_.size()));
        for (qint32 podr : podrLines_) {
            Progress().IncPos1();
            addDepartment(podr);
        }
    } else {
        FillDepartmentEmployees(params_.Podr);
        Progress().InitBar1(0, EmployeeCount());
        for (qint32 tabNum : QList<qint32>(employees_)) {
            Progress().IncPos1();
            LoadEmployee(tabNum);
            ved_.AddTabn(Results());
        }
    }
    tabNum_ = 0;
    rowCount_ = dnView_->DopCount();
    // boundary_ is the first kind with Uder set, or rowCount_ when there is none.
    boundary_ = rowCount_;
    for (int i = 0; i < rowCount_; ++i)
        if (dnView_->GetDop(i)->Uder) {
            boundary_ = i;
            break;
        }
    // Accruals and deductions print side by side, so the longer half sets the lines. Example: 7
    // kinds, first deduction at 4: halves of 4 and 3 give 4 lines; with no deduction, 7.
    lineCount_ = boundary_ < rowCount_ ? std::max(boundary_, rowCount_ - boundary_) : rowCount_;
    detail_ = -1;
}

void TFormFastRep::SvodNachBeginPage(TDocument&)
{
    detail_ = -1;
    Progress().InitBar1(0, lineCount_);
}

void TFormFastRep::SvodNachNeedData(TDocument&, int b, bool& more)
{
    if (b != btMasterData)
        return;
    ++detail_;
    Progress().IncPos1();
    more = detail_ < lineCount_;
}

// Answers the summary's own fields and returns false for any other name. NACHD reads accrual i,
// NACHU reads deduction boundary_+i, and NACH reads kind i directly.
bool TFormFastRep::SvodOwnValue(const QString& name, QString& value)
{
    if (name == S("PODRNAME") && variant_ == 1) {
        value = S("Предприятие");
        return true;
    }
    const int i = detail_;
    const auto kindValue = [&](const QString& rest, int index) {
        value.clear();
        if (index < 0)
            return;
        // The directory view and the columns built from it must agree; a missing column stops the
        // document.
        if (index >= ved_.ColumnCount())
            throw EAppException(S("Нет столбца №") + QString::number(index + 1));
        T_Dop* dop = dnView_->GetDop(index);
        if (rest == S("NUM"))
            value = dop->GetNumberText();
        else if (rest == S("NAME"))
            value = dop->GetName();
        else if (rest == S("SUM"))
            value = FormatMoney(ved_.ColumnTotal(index).ToDouble());
        else if (rest == S("TIME"))
            return; // offered with the pay slip's names; the summary adds up no time
        else {
            bool ok = false;
            // "N.2" gives part 2; a suffix that is not a number, or a negative one, falls back to
            // Cfg.NameDopVid.
            const int part = rest.mid(2).toInt(&ok);
            value = dop->GetNamePart(ok && part >= 0 ? part : Cfg.NameDopVid);
        }
    };
    const auto known = [](const QString& rest) {
        return rest == S("NUM") || rest == S("NAME") || rest == S("SUM") || rest == S("TIME")
            || rest.startsWith(S("N."));
    };
    const int count = rowCount_;
    if (name.startsWith(S("NACHD")) && known(name.mid(5))) {
        // Any index out of range gives an empty value, not an error.
        kindValue(name.mid(5), i >= 0 && i < lineCount_ && i < count && i < boundary_ ? i : -1);
        return true;
    }
    if (name.startsWith(S("NACHU")) && known(name.mid(5))) {
        kindValue(name.mid(5), i >= 0 && i < lineCount_ && boundary_ + i < count ? boundary_ + i : -1);
        return true;
    }
    if (name.startsWith(S("NACH")) && known(name.mid(4))) {
        kindValue(name.mid(4), i >= 0 && i < count ? i : -1);
        return true;
    }
    return false;
}
