/*
 * Closes the working month under the exclusive lock, with the data sets closed. The steps run in
 * order: checks, warning, optional save offer, confirmation, then every table write inside
 * WriteTables' single transaction. RunPerehod sets Cfg.Workdate to the new period before writing,
 * and puts the old date back only when the commit has not happened. A new-period mark, created
 * before the writes and written inside the transaction, lets a later start bring the INI forward;
 * it is dropped once the INI is saved. ForEachWorkingCard serves both the check and the writing
 * steps.
 */
#include "archive/Perehod.h"

#include "archive/SaveRest.h"
#include "data/AppContext.h"
#include "data/CalcMethods.h"
#include "data/DBSetup.h"
#include "data/Dops.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/Podr.h"
#include "data/Tabn.h"
#include "data/TabnDops.h"
#include "db/Transaction.h"
#include "foundation/DataSetFuncs.h"
#include "foundation/DateFuncs.h"
#include "foundation/IniPersist.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "platform/Exceptions.h"

#include <QStringList>

namespace {

// The DP TIP that LastMonthPayKind requires a kind for.
const int kTipLastMonthPay = 12;

const QString kNoExclusive = QStringLiteral(
    "Невозможен исключительный доступ к данным.|\r\nЗакройте программы других пользователей для выполнения этой "
    "операции");

void LockExclusive()
{
    if (!LockDataBaseExclusive())
        ErrorAbort(kNoExclusive);
}

// The departments whose working employees the transition handles: neither
// the enterprise rows nor the dismissed groups.
template <typename F> void ForEachWorkingCard(F&& f)
{
    // Calls f for every card of each department left, then once with nullptr at that department's
    // end; the progress bars advance on those nullptr calls.
    T_PNList* pn = PNList();
    T_TNList cards(pn);
    cards.SetFilter(1);
    for (int i = 0; i < pn->PodrCount(); ++i) {
        T_Podr* podr = pn->GetPodr(i);
        if (podr->IsEnterprise() || podr->IsDismissedGroup())
            continue;
        cards.SetPodr(podr->Num);
        cards.EnsureLoaded();
        for (int j = 0; j < cards.GetCount(); ++j)
            f(podr, cards.GetTabn(j));
        f(podr, nullptr);
    }
}

// Stops at the first working card without Calculated, naming its department and number.
void CheckCalculated()
{
    ForEachWorkingCard([](T_Podr* podr, T_Tabn* card) {
        if (card && !card->Calculated)
            ErrorAbort(QStringLiteral("Не выполнен полный расчет.|\r\nПодразделение:   \t%1\r\nТабельный номер: \t%2")
                           .arg(podr->Num)
                           .arg(card->TabNum()));
    });
}

qint32 LastMonthPayKind()
{
    T_Dop* dop = DNList()->FindDopByTip(kTipLastMonthPay);
    if (!dop)
        ErrorAbort(QStringLiteral("Не определено начисление \"Зарплата за прошлый месяц\""));
    return dop->DopNum;
}

// Every permanent entry in force in the new period becomes an input row of
// it as it stands: one with all values zero (an individual deduction the
// import made) and a second entry of one kind are kept, not merged or dropped.
void PostPermanent(qint32 tabn, TDateTime period, TTabnCursors& cursors)
{
    // The permanent entries of card tabn, read through the shared cursors; each one in force is
    // rewritten as an unbound input entry dated period and saved to VVOD.
    T_TabnDopList perm(DNList(), tdkPermanent);
    perm.Cursors = &cursors;
    perm.SetTabn(tabn);
    Cursor& vvod = cursors.Get(TTabnCursors::Vvod);
    for (int i = 0; i < perm.GetCount(); ++i) {
        T_TabnDop* entry = perm.GetTabnDop(i);
        if (!entry->InForceInMonth(period))
            continue;
        entry->Kind = tdkInput;
        entry->Bound = false;
        entry->DateBeg = period;
        entry->DateOp = period;
        entry->SaveToTable(vvod);
    }
}

// Steps 7 to 13 run in order inside one transaction over SR, SRD, VVOD, VVARC, NC, NCARC and the
// mark table. The commit comes only after the mark is written, so an exception from any step or
// from AfterStep reaches RunPerehod with nothing committed.
void WriteTables(
    const TPerehodSteps& steps, TDateTime oldWorkdate, TDateTime windowStart, TDateTime period, qint32 payKind)
{
    IProgress& bar = Progress();
    const auto step = [&bar] { bar.IncPos1(); };
    const auto after = [&steps](int n) {
        if (steps.AfterStep)
            steps.AfterStep(n);
    };
    Transaction tx(QStringList{QStringLiteral("SR"), QStringLiteral("SRD"), QStringLiteral("VVOD"),
        QStringLiteral("VVARC"), QStringLiteral("NC"), QStringLiteral("NCARC"), NewPeriodMarkName()});

    bar.Mess1(QStringLiteral("Перенос входных данных в архив"));
    bar.InitBar1(0, InputRowCount());
    ArchiveInput(step);
    bar.FillBar1();
    after(7);

    bar.Mess1(QStringLiteral("Удаление устаревших архивных данных"));
    // Archive input before windowStart is removed.
    TrimInputArchive(windowStart, period);
    after(8);

    bar.Mess1(QStringLiteral("Разноска зарплаты за прошлый месяц"));
    bar.InitBar1(0, ResultRowCount());
    // The clerk's net pay is posted as kind payKind for period, one bar step per result row.
    PostNetPay(payKind, period, step);
    after(9);

    bar.Mess1(QStringLiteral("Перенос текущих начислений в архив"));
    bar.InitBar1(0, ResultRowCount());
    ArchiveResults(step);
    bar.FillBar1();
    after(10);

    bar.Mess1(QStringLiteral("Удаление устаревших архивных данных"));
    TrimResultArchive(windowStart, period);
    after(11);

    const int podrCount = PNList()->PodrCount();
    {
        // The cursors are shared by every card's PostPermanent and released before the calculated
        // marks are reset.
        TTabnCursors cursors;
        bar.Mess1(QStringLiteral("Разноска постоянных начислений из справочника"));
        bar.InitBar1(0, podrCount - 1);
        ForEachWorkingCard([&](T_Podr*, T_Tabn* card) {
            if (card)
                PostPermanent(card->TabNum(), period, cursors);
            else
                bar.IncPos1();
        });
    }
    after(12);

    bar.Mess1(QStringLiteral("Удаление признаков выполненного расчета"));
    bar.InitBar1(0, podrCount);
    ForEachWorkingCard([&](T_Podr*, T_Tabn* card) {
        if (card)
            ResetCalcDate(card->TabNum());
        else
            bar.IncPos1();
    });
    after(13);

    // The mark holds the old and new dates and commits with the tables.
    WriteNewPeriodMark(oldWorkdate, period);
    tx.Commit();
}

} // namespace

// For example, 15 March 2000 gives 31 March, then 1 April, then 30 April.
TDateTime PerehodNewPeriod(TDateTime workdate) { return LastDayOfMonth(LastDayOfMonth(workdate) + 1); }

// For example, April 2000 with numYears 1 goes 13 months back, to 1 March 1999.
TDateTime PerehodWindowStart(TDateTime workdate, int numYears)
{
    TDateTime d = workdate;
    DecMonthStart(d, numYears * 12 + 1);
    return d;
}

QString PerehodHeader(TDateTime newPeriod)
{
    return QStringLiteral("Переход на %1 %2").arg(MonthNameByNum(MonthOfDate(newPeriod))).arg(YearOfDate(newPeriod));
}

void RunPerehod(const TPerehodSteps& steps, bool& done)
{
    LockExclusive();
    TDataSetList closed;
    // reopen is set only after CloseDataBases, so the catch reopens only data sets that were
    // closed.
    bool reopen = false;
    bool committed = false;
    TDateTime oldWorkdate = Cfg.Workdate;
    try {
        CloseDataBases(&closed);
        reopen = true;
        CheckCalculated();
        qint32 payKind = LastMonthPayKind();

        ShowWarning(QStringLiteral("Отменить переход на новый период возможно только\r\n восстановлением "
                                   "предварительно сохраненных данных\r\n\r\nСохраните данные для возможной отмены "
                                   "операции в случае\r\nсбоя операционной системы или отключения питания"));
        if (steps.OfferSave) {
            // A change in the restore count shows that the save offer restored other data.
            const int restores = SaveRestObject().Restores();
            steps.OfferSave();
            // The dialog keeps the lock as it found it; a restore's reopening may not.
            LockExclusive();
            if (SaveRestObject().Restores() != restores) {
                // Other data, maybe another month: the checks hold for the data now.
                oldWorkdate = Cfg.Workdate;
                CheckCalculated();
                payKind = LastMonthPayKind();
            }
        }
        // No ends in the silent abort, before anything is written.
        if (!AskYesNo(QStringLiteral("Выполнить переход ?"), QString(), false))
            Abort();

        // done is set before any write, and it stays true if a later step fails.
        done = true;
        const TRunOperation running(PeriodTransitionOperation(), DataUnchangedState());
        const TDateTime period = PerehodNewPeriod(oldWorkdate);
        const TDateTime windowStart = PerehodWindowStart(oldWorkdate, Cfg.NumYears);
        {
            IProgress& bar = Progress();
            BusyScope busy;
            bar.Init(0, 0, 100);
            bar.Mess(0, PerehodHeader(period));
            // The input lists of the new month are read and written for it.
            Cfg.Workdate = period;
            // The mark is created before the writes, so WriteTables can write it inside the
            // transaction.
            CreateNewPeriodMark();
            WriteTables(steps, oldWorkdate, windowStart, period, payKind);
            // From here the catch no longer puts the old date back.
            committed = true;
            SetRunOperationState(PeriodClosedState());
            bar.Close();
        }
        SaveSettings();
        // From here the INI holds the new date; until here the start-up
        // takes it from the committed mark (also when no INI is written now).
        if (IniSavingEnabled)
            DropNewPeriodMark();
    } catch (...) {
        // After the commit the new month stands; the mark left behind brings
        // the INI to it at the next start.
        if (!committed) {
            Cfg.Workdate = oldWorkdate;
            // Errors from dropping the mark are swallowed, so the original exception is the one
            // rethrown.
            try {
                DropNewPeriodMark();
            } catch (const Exception&) {
            }
        }
        // On every failure the progress is closed, the closed data sets are reopened and the
        // shared lock is taken back before rethrowing.
        CloseProgressLeftOpen();
        if (reopen)
            OpenDataBases(&closed);
        LockDataBaseShared();
        throw;
    }
    OpenDataBases(&closed);
    LockDataBaseShared();
}
