/*
 * Drives payroll calculation from the main window for one employee, one department or the whole
 * enterprise, and handles the period-input pages where a clerk adds, changes and deletes an
 * employee's input rows. Each run calls the shared calc functions with the application's sources.
 * Batch runs report each employee through a callback that updates the count line and lets queued
 * events through, while BlockWindow keeps the menu, the pages and the enabled window actions off
 * until the run returns. Errors are collected in errors_ or in the batch result, shown in a text
 * view, and the list moves to a failing employee. Input edits change inputDops_ or inputUders_,
 * then SaveInputRows writes both lists together and refreshes the card, caption and status.
 */
#include "desk/Main.h"

#include "calc/RTabl.h"
#include "calc/TabnCalc.h"
#include "calc/ui/AccrualEditors.h"
#include "calc/ui/EditFml.h"
#include "data/AppContext.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Tabn.h"
#include "data/TabnDops.h"
#include "data/ui/InVvod.h"
#include "data/ui/SrSelect.h"
#include "desk/MainOpeners.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/dialogs/TextView.h"
#include "platform/Clock.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QMenuBar>
#include <QTreeView>

namespace {

// Other actions wait while a department or the enterprise is calculated:
// the menu, the pages and the window's own keys (F3, Alt+X, ...).
class BlockWindow {
public:
    // Only actions that are enabled now are disabled and remembered in keys_, so the destructor
    // turns back on exactly those and leaves actions that were already off as they were.
    explicit BlockWindow(QMainWindow* w) : w_(w)
    {
        w_->menuBar()->setEnabled(false);
        w_->centralWidget()->setEnabled(false);
        for (QAction* a : w_->actions())
            if (a->isEnabled()) {
                a->setEnabled(false);
                keys_ << a;
            }
    }
    // Runs when the run's scope ends, including when an exception leaves that scope, so the window
    // is not left locked after a failed run.
    ~BlockWindow()
    {
        w_->menuBar()->setEnabled(true);
        w_->centralWidget()->setEnabled(true);
        for (QAction* a : keys_)
            a->setEnabled(true);
    }
    // Copying is deleted because two copies would each re-enable the same remembered actions.
    BlockWindow(const BlockWindow&) = delete;
    BlockWindow& operator=(const BlockWindow&) = delete;

private:
    QMainWindow* w_;
    QList<QAction*> keys_;
};

// Wraps the not-found text for an accrual number in quotes; the edit, delete and formula paths all
// use it.
QString NotFoundDopText(qint32 dopNum)
{
    return QStringLiteral("\"") + Format(QStringLiteral("Начисление №%s в справочнике не найдено"), dopNum)
        + QStringLiteral("\"");
}

} // namespace

// ---------------------------------------------------------------- calculation drive

bool TFormMain::CalcOneTabn(qint32 tabNum, bool show)
{
    // Clearing the list and setting the formula error's accrual to -1 first means the DopNum > 0
    // checks below only see an error left by this run.
    errors_.clear();
    AppContext().FormulaError.DopNum = -1;
    bool ok = true;
    {
        const BusyScope busy;
        // The calculation runs in its own block, so the busy scope has ended before the error view
        // or the formula editor opens.
        ok = ::CalcOneTabn(CalcSources(AppContext()), tabNum, 0, errors_);
    }
    if (!ok && show) {
        bool found = false;
        // The card is read only to show the employee's formatted number; when it is not found the
        // raw number is shown instead, e.g. 1234.
        auto card = T_Tabn::CreateByTabNum(tabNum, found);
        const QString shown = found ? card->GetNumberText() : QString::number(tabNum);
        ShowView(QStringLiteral("Ошибки при расчете"), Format(QStringLiteral("Табельный номер [%s]"), shown), errors_,
            AppContext().FormulaError.DopNum > 0);
        ShowFormulaError();
    }
    // Runs after every single calculation; ProcessRunEvents itself limits how often events are
    // actually processed.
    ProcessRunEvents();
    return ok;
}

void TFormMain::ProcessRunEvents()
{
    // Unsigned subtraction keeps the 500 ms limit correct across a tick-count wrap: 5 - 4294967291
    // gives 10, so events are skipped.
    const uint32_t now = GetTickCount();
    if (now - lastEventsTick_ < 500)
        return;
    lastEventsTick_ = now;
    // User input is held back, so clicks and keys are not acted on in the middle of a run; only
    // other events are processed.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool TFormMain::CalcPodr(qint32 num, bool show, qint32& firstErrTabn)
{
    // When show is false the caller's value is kept, so across several departments it ends up
    // holding the first failure of the earliest department that had one.
    if (show)
        firstErrTabn = 0;
    TCalcBatchResult result;
    TCalcBatchOptions options;
    qint32 last = 0;
    // The callback records the last employee processed, so a failed last employee can be located
    // afterwards, and passes 1 to either the calculated or the not-calculated side of the count
    // line.
    options.OnCalculated = [&](T_rTabn& calc, bool calculated) {
        last = calc.TabNum();
        ShowCalcCount(calculated ? 1 : 0, calculated ? 0 : 1);
        ProcessRunEvents();
    };
    {
        BlockWindow block(this);
        const BusyScope busy;
        // PNList may be null; in that case, or when the department is not found, the caption is
        // shown without a name.
        const T_Podr* podr = PNList() ? PNList()->FindPodr(num) : nullptr;
        Progress().Mess(0,
            QStringLiteral("Расчет подразделения")
                + (podr ? QStringLiteral(" \"%1\"").arg(podr->GetName()) : QString()));
        ::CalcPodr(CalcSources(AppContext()), num, options, result);
    }
    // A save failure returns false before any error list is shown or any employee is located,
    // leaving the count line as ShowSaveFailure set it.
    if (!ShowSaveFailure(result))
        return false;
    if (firstErrTabn < 1)
        firstErrTabn = result.FirstErrTabn;
    // Without show, the errors go to errors_ instead of a view, so the caller can gather or show
    // them itself.
    if (!result.Errors.isEmpty()) {
        if (show)
            ShowView(QStringLiteral("Ошибки при расчете подразделения"),
                Format(QStringLiteral("Номер подразделения [%d]"), num), result.Errors, false);
        else
            errors_ = result.Errors;
        // Moves to the first failing employee, whether it came from this run or from an earlier
        // one the caller passed in.
        LocateTabn(firstErrTabn);
    }
    // When the last employee failed and the view was shown, the list ends on that employee rather
    // than on the first error.
    if (show && !result.LastOk)
        LocateTabn(last);
    // Every employee's outcome counts, not only the last one's.
    return result.Errors.isEmpty();
}

bool TFormMain::CalcEnterprise()
{
    TCalcBatchResult result;
    TCalcBatchOptions options;
    // Unlike CalcPodr, this callback keeps no last employee; it only updates the count line and
    // events.
    options.OnCalculated = [this](T_rTabn&, bool calculated) {
        ShowCalcCount(calculated ? 1 : 0, calculated ? 0 : 1);
        ProcessRunEvents();
    };
    {
        BlockWindow block(this);
        const BusyScope busy;
        Progress().Mess(0, QStringLiteral("Расчет предприятия")); // the caption its window starts with
        ::CalcEnterprise(CalcSources(AppContext()), options, result);
    }
    if (!ShowSaveFailure(result))
        return false;
    // Only a positive number is located; 0 means no employee failed.
    if (result.FirstErrTabn > 0)
        LocateTabn(result.FirstErrTabn);
    if (!result.Errors.isEmpty())
        ShowView(
            QStringLiteral("Ошибки при расчете предприятия"), QStringLiteral("Список ошибок"), result.Errors, false);
    return result.Errors.isEmpty();
}

void TFormMain::ShowRunResults()
{
    // The menu calls this after every batch run, whatever the result, so the card list, status,
    // caption and input pages are refreshed even after a failed run.
    cards_->Reload();
    ShowTabnStatus();
    UpdateCalcCaption();
    RefreshVvodPages();
}

bool TFormMain::ShowSaveFailure(const TCalcBatchResult& result)
{
    if (result.SaveError.isEmpty())
        return true;
    // The line counted each employee as he was calculated: it shows what was stored.
    ShowCalcCount(0);
    ShowCalcCount(result.Calculated, int(result.NotCalculated.size()));
    ShowError(result.SaveError);
    return false;
}

void TFormMain::ShowFormulaError()
{
    const TFormulaError& e = AppContext().FormulaError;
    // Zero or below means no formula error is tied to an accrual; CalcOneTabn sets -1 before each
    // run.
    if (e.DopNum <= 0)
        return;
    // An editor already open on the kind is brought forward at the error;
    // the parser counts lines from 0, the editor from 1.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* editor = qobject_cast<TFormEditFml*>(w);
        // Only a visible editor for the same accrual is reused; hidden editors and editors for
        // other accruals are passed over.
        if (!editor || !editor->isVisible() || editor->DopNum() != e.DopNum)
            continue;
        editor->SetCaretPos(e.Col, e.Line < 0 ? 1 : e.Line + 1);
        editor->SetStatus(e.Message);
        if (editor->isMinimized())
            editor->showNormal();
        editor->raise();
        editor->activateWindow();
        return;
    }
    // With no suitable editor open, the registered opener opens one at the error; without an
    // opener nothing more happens here.
    if (FormulaEditorOpener())
        FormulaEditorOpener()(e.DopNum, e.Line, e.Col, e.Message);
}

// ---------------------------------------------------------------- period input

void TFormMain::AddInputRow()
{
    // Adding works only on the input page and only while input is editable.
    if (pcMain->currentWidget() != tabVvod || !InputEditable())
        return;
    qint32 num = -1;
    // A registered picker returns the number or -1 for none; without one the clerk types it, and a
    // cancelled entry returns before anything is edited.
    if (DopPicker()) {
        num = DopPicker()(QStringLiteral("Выбор начисления для ввода"));
    } else {
        int typed = 0;
        if (!InputDopNum(QStringLiteral("Номер начисления"), typed))
            return;
        num = typed;
    }
    if (num >= 0)
        EditInputRow(num);
}

T_TabnDop* TFormMain::SelectedInput(T_TabnDopList*& list) const
{
    // lvd, the view of inputDops_, is used only when it has focus and a current row; otherwise
    // lvu, the view of inputUders_, is read.
    QTreeView* view = lvd->hasFocus() && lvd->currentIndex().isValid() ? lvd : lvu;
    list = view == lvd ? inputDops_.get() : inputUders_.get();
    const QModelIndex idx = view->currentIndex();
    // A row at or past the list's count counts as no selection, e.g. row 5 of a 5-item list.
    if (!idx.isValid() || idx.row() >= list->Count()) {
        // When lvu has no usable row, a current row in lvd is taken even without focus, and list
        // is switched to inputDops_ to match it.
        if (view == lvu && lvd->currentIndex().isValid()) {
            list = inputDops_.get();
            const int row = lvd->currentIndex().row();
            return row < list->Count() ? list->GetTabnDop(row) : nullptr;
        }
        return nullptr;
    }
    return list->GetTabnDop(idx.row());
}

void TFormMain::ChangeInputRow()
{
    if (!InputEditable())
        return;
    T_TabnDopList* list = nullptr;
    if (T_TabnDop* e = SelectedInput(list))
        EditInputRow(e->DopNum);
}

void TFormMain::EditInputRow(qint32 dopNum)
{
    if (dopNum < 0)
        return;
    RequireTabn();
    if (!InputEditable())
        return;
    T_Dop* dop = DNList()->FindDop(dopNum);
    if (!dop)
        ErrorAbort(NotFoundDopText(dopNum));
    // Uder decides the target list: a deduction goes to inputUders_ and any other accrual to
    // inputDops_.
    T_TabnDopList* list = dop->Uder ? inputUders_.get() : inputDops_.get();
    T_TabnDop row(curTabn_, DNList(), tdkInput);
    row.DopNum = dopNum;
    // An existing row for the same accrual provides the sum, time and percent, so editing starts
    // from the stored values; otherwise the row keeps its own defaults.
    if (const T_TabnDop* old = list->FindTabnDop(dopNum)) {
        row.Sum = old->Sum;
        row.DTime = old->DTime;
        row.Proc = old->Proc;
    }
    // Both dates are set to the working date whether or not a row already existed.
    row.DateBeg = Cfg.Workdate;
    row.DateOp = Cfg.Workdate;
    // Called after DopNum is set and before the form opens, so the row is linked to the chosen
    // accrual.
    row.RelinkDop();
    if (!FormInVvod().Execute(&row))
        return;
    // Only a confirmed form reaches this point; the values are then stored, saved at once and both
    // input pages rebuilt.
    list->SetValues(row.DopNum, row.DTime, row.Sum, row.Proc);
    SaveInputRows();
    RefreshVvodPages();
}

void TFormMain::DeleteInputRow()
{
    if (!InputEditable())
        return;
    T_TabnDopList* list = nullptr;
    T_TabnDop* e = SelectedInput(list);
    if (!e)
        return;
    T_Dop* dop = e->GetDop();
    const QString text
        = dop ? QStringLiteral("\"") + dop->GetName() + QStringLiteral("\"") : NotFoundDopText(e->DopNum);
    if (!ConfirmDelete(QString(), text))
        return;
    // The row is removed only after the clerk confirms, and the change is saved immediately.
    list->FreeObject(e);
    SaveInputRows();
    RefreshVvodPages();
}

void TFormMain::SaveInputRows()
{
    // Both lists must belong to the current employee; if either was loaded for another number, the
    // save is aborted instead of writing rows under the wrong employee.
    if (inputDops_->TabNum != curTabn_ || inputUders_->TabNum != curTabn_)
        ErrorAbort(QStringLiteral("Не определен табельный номер"));
    // The lists' own month: the list of a past month is refused by the save.
    T_TabnDopList all(DNList(), tdkInput);
    all.Date = inputDops_->Date;
    all.TabNum = curTabn_;
    all.AddFrom(*inputDops_);
    all.AddFrom(*inputUders_);
    // Both kinds are combined into one temporary list, so a single SaveInput call writes accruals
    // and deductions together.
    all.SaveInput();
    all.ClearRefs();
    // The card, caption and status are refreshed only after the save, so they show stored data.
    ReloadCard(curTabn_);
    UpdateCalcCaption();
    ShowTabnStatus();
}

void TFormMain::EditInputFormula()
{
    // Follows the change action's enabled state, so the formula opens only where changing a row is
    // allowed.
    if (!Action(QStringLiteral("acVvodChange"))->isEnabled() || !InputEditable())
        return;
    T_TabnDopList* list = nullptr;
    T_TabnDop* e = SelectedInput(list);
    if (!e)
        return;
    T_Dop* dop = e->GetDop();
    if (!dop)
        ErrorAbort(NotFoundDopText(e->DopNum));
    // Only accruals with a user formula open the editor, with no position (-1) and no message.
    if (dop->Formula == cmUserFormula && FormulaEditorOpener())
        FormulaEditorOpener()(e->DopNum, -1, 0, QString());
}
