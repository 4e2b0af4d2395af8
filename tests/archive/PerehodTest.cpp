// The close of the month on a small enterprise: two working employees and a
// dismissed one, March 2000, archives kept two years.

#include "archive/Perehod.h"
#include "archive/SaveRest.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/Podr.h"
#include "data/TabnDops.h"
#include "db/Cursor.h"
#include "db/Tables.h"
#include "db/Transaction.h"
#include "foundation/IniFiles.h"
#include "platform/Exceptions.h"
#include "support/CalcBuilders.h"
#include "support/NetworkDisk.h"
#include "support/OtherCopy.h"
#include "support/RecordingProgress.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable lists in failure messages.
void PrintTo(const QList<QString>& list, std::ostream* os) { *os << list.join(QStringLiteral(" | ")).toStdString(); }

namespace {

// The month being closed. Workdate is set to it and the results below are dated with it.
const TDateTime kMar2000 = EncodeDate(2000, 3, 31);
// The new period the transition should move to: the last day of the next month.
const TDateTime kApr2000 = EncodeDate(2000, 4, 30);
// Department of all three cards; also the value expected in the uncalculated-employee message.
constexpr qint32 kPodr = 2;

// "TABNUM DOPNUM DATEBEG SUM date" per row, sorted.
QStringList Dump(const char* table, const char* dateField)
{
    // Opens a fresh cursor for each dump, so rows written by the transition are read back from the
    // table.
    Cursor c(QString::fromLatin1(table));
    c.Open();
    QStringList rows;
    for (c.First(); !c.Eof(); c.Next())
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(c.FieldByName(QStringLiteral("TABNUM")).AsInteger())
                    .arg(c.FieldByName(QStringLiteral("DOPNUM")).AsInteger())
                    .arg(c.FieldByName(QStringLiteral("DATEBEG")).AsDateTime())
                    .arg(c.FieldByName(QStringLiteral("SUM")).AsFloat(), 0, 'f', 2)
                    .arg(c.FieldByName(QString::fromLatin1(dateField)).AsDateTime());
    // Sorted so the comparison does not depend on the table's row order.
    rows.sort();
    return rows;
}

// Lists each card's DATERAS mark in cursor order, unsorted. ClosesTheMonth takes its last three
// entries as first, second and gone.
QStringList DateRas()
{
    Cursor sr(QStringLiteral("SR"));
    sr.Open();
    QStringList rows;
    for (sr.First(); !sr.Eof(); sr.Next())
        rows << QStringLiteral("%1 %2")
                    .arg(sr.FieldByName(QStringLiteral("TABNUM")).AsInteger())
                    .arg(sr.FieldByName(QStringLiteral("DATERAS")).AsDateTime());
    return rows;
}

// Builds a small enterprise: built-in kinds, a bonus kind 250, department 2, and three cards with
// the bonus as a permanent accrual. The third card is released on 15 Feb 2000 and moved to
// OLDPODR. All three are marked calculated for March 2000.
class PerehodTest : public CalcTest {
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        // The transition closes this month, so every DATERAS below is set to it.
        Cfg.Workdate = kMar2000;
        // Archives are kept two years. From March 2000 this gives the window starting 1 Feb 1998
        // that the archive dates below straddle.
        Cfg.NumYears = 2;
        Cfg.Round = true;
        Cfg.RoundS = 1;
        Cfg.RoundB = false;
        AddBuiltInKinds();
        // Type 12 is the kind the transition posts the previous month's net pay to.
        // RefusalsChangeNothing clears its type to provoke the missing-kind error.
        pay = KindOfTip(12);
        bonus = AddKind({.DopNum = 250, .Naim = QStringLiteral("Доплата"), .Sum = 500});
        AppendRecordValues(DM()->SP, kPodr, {QStringLiteral("NUMPDP"), QStringLiteral("NUMUP"), QStringLiteral("NAIM")},
            {Variant(1), Variant(1), Variant(QStringLiteral("Цех"))});
        PNList()->Reload();
        TCardSpec card;
        card.Podr = kPodr;
        card.Permanent = {bonus};
        first = AddCard(card);
        second = AddCard(card);
        card.DateRelease = EncodeDate(2000, 2, 15);
        gone = AddCard(card);
        // The released card leaves the department and keeps it only in OLDPODR.
        SetRecordValuesByKey(*Table("SR"), {Variant(gone)}, {QStringLiteral("PODR"), QStringLiteral("OLDPODR")},
            {Variant(0), Variant(kPodr)});
        // The old month's input for the first card, a bonus of 100. It reappears in VVARC dated 1
        // Mar 2000 after the transition.
        SaveInput(first, {{bonus, 8, 100}});
        // The archives around the window [1 Feb 1998, 30 Apr 2000].
        for (const TDateTime d : {EncodeDate(1998, 1, 31), EncodeDate(1998, 2, 1), kApr2000}) {
            AppendRecordValues(*Table("VVARC"), 0,
                {QStringLiteral("TABNUM"), QStringLiteral("DOPNUM"), QStringLiteral("DATEBEG"), QStringLiteral("SUM"),
                    QStringLiteral("DATEVV")},
                {Variant(first), Variant(bonus), Variant::FromDate(d), Variant(1.0), Variant::FromDate(d)});
            AppendRecordValues(*Table("NCARC"), 0,
                {QStringLiteral("TABNUM"), QStringLiteral("DOPNUM"), QStringLiteral("DATEBEG"), QStringLiteral("SUM"),
                    QStringLiteral("DATERAS")},
                {Variant(first), Variant(bonus), Variant::FromDate(d), Variant(2.0), Variant::FromDate(d)});
        }
        // Net pay results. 1234.99 and 10.4 are expected to be posted as 1234.00 and 10.00, and
        // the negative -5 posts nothing.
        Result(first, dnVsego, 1234.99);
        Result(first, bonus, 100);
        Result(second, dnVsego, -5);
        Result(gone, dnVsego, 10.4);
        // Without these marks the transition stops with the uncalculated-employee error.
        // RefusalsChangeNothing clears one mark for that reason.
        for (qint32 t : {first, second, gone})
            SetRecordValuesByKey(
                *Table("SR"), {Variant(t)}, {QStringLiteral("DATERAS")}, {Variant::FromDate(kMar2000)});
    }

    // Returns an opened cursor owned by the caller; the helpers use it for a single append or
    // update.
    std::unique_ptr<Cursor> Table(const char* name)
    {
        auto c = std::make_unique<Cursor>(QString::fromLatin1(name));
        c->Open();
        return c;
    }

    // Adds a result row to NC for March 2000, dated by both DATEBEG and DATERAS.
    void Result(qint32 tabn, qint32 dopNum, double sum)
    {
        AppendRecordValues(*Table("NC"), 0,
            {QStringLiteral("TABNUM"), QStringLiteral("DOPNUM"), QStringLiteral("DATEBEG"), QStringLiteral("SUM"),
                QStringLiteral("DATERAS")},
            {Variant(tabn), Variant(dopNum), Variant::FromDate(kMar2000), Variant(sum), Variant::FromDate(kMar2000)});
    }

    // Every table the transition writes, and the working date.
    QStringList State()
    {
        // Entries run in this order: working date, VVOD, VVARC, NC, NCARC, SRD, then the cards'
        // DATERAS marks. Each table is followed by "-" so one table's rows cannot pass for
        // another's.
        return QStringList{QString::number(Cfg.Workdate)}
        << Dump("VVOD", "DATEVV") << QStringLiteral("-") << Dump("VVARC", "DATEVV") << QStringLiteral("-")
        << Dump("NC", "DATERAS") << QStringLiteral("-") << Dump("NCARC", "DATERAS") << QStringLiteral("-")
        << Dump("SRD", "DATEEND") << DateRas();
    }

    TDateTime StoredWorkdate()
    {
        // Saves the in-memory configuration and reloads the stored one to read its working date.
        // The saved copy is then put back so the reload leaves the test's settings untouched.
        const Tcfg mem = Cfg;
        LoadDataConfiguration();
        const TDateTime stored = Cfg.Workdate;
        Cfg = mem;
        return stored;
    }

    qint32 pay = 0, bonus = 0, first = 0, second = 0, gone = 0;
};

TEST_F(PerehodTest, DatesOfTheNewPeriodAndWindow)
{
    // The new period is the last day of the following month, and December rolls into January of
    // the next year.
    EXPECT_EQ(PerehodNewPeriod(kMar2000), kApr2000);
    EXPECT_EQ(PerehodNewPeriod(EncodeDate(2000, 12, 31)), EncodeDate(2001, 1, 31));
    // The window starts on the first day of the month one month before the date shifted back
    // NumYears years. March 2000 with 2 years gives 1 Feb 1998, and January 2000 with 0 years
    // gives 1 Dec 1999.
    EXPECT_EQ(PerehodWindowStart(kMar2000, 2), EncodeDate(1998, 2, 1));
    EXPECT_EQ(PerehodWindowStart(EncodeDate(2000, 1, 10), 0), EncodeDate(1999, 12, 1));
    EXPECT_EQ(PerehodHeader(EncodeDate(2001, 1, 31)), QStringLiteral("Переход на Январь 2001"));
}

TEST_F(PerehodTest, ClosesTheMonth)
{
    // A warning acknowledged with OK, then the confirmation question answered Yes; any other
    // message fails the test.
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning).Ok();
    msgs.Expect(MsgKind::Question).Title(QStringLiteral("Выполнить переход ?")).Yes();
    RecordingProgress progress;
    int saves = 0;
    TPerehodSteps steps;
    // The offered save is a hook here and must be called exactly once.
    steps.OfferSave = [&] { ++saves; };
    bool done = false;
    RunPerehod(steps, done);
    EXPECT_TRUE(done);
    EXPECT_EQ(saves, 1);
    const auto r = [](qint32 tabn, qint32 dopNum, TDateTime beg, const char* sum, TDateTime date) {
        return QStringLiteral("%1 %2 %3 %4 %5").arg(tabn).arg(dopNum).arg(beg).arg(QLatin1String(sum)).arg(date);
    };
    const TDateTime feb98 = EncodeDate(1998, 2, 1);
    const QStringList expected = {QString::number(kApr2000),
        // VVOD: the net pay cut to whole units (the dismissed one's too; -5
        // posts nothing) and the working employees' permanent accruals, all
        // in the new period.
        r(first, pay, kApr2000, "1234.00", kApr2000), r(first, bonus, kApr2000, "1.00", kApr2000),
        r(second, bonus, kApr2000, "1.00", kApr2000), r(gone, pay, kApr2000, "10.00", kApr2000), "-",
        // VVARC: the window's bounds are kept, 31 Jan 1998 is gone; the old input added.
        r(first, bonus, feb98, "1.00", feb98), r(first, bonus, EncodeDate(2000, 3, 1), "100.00", kMar2000),
        r(first, bonus, kApr2000, "1.00", kApr2000), "-",
        // NC empty, NCARC trimmed the same way with the old results added.
        "-", r(first, dnVsego, kMar2000, "1234.99", kMar2000), r(first, bonus, feb98, "2.00", feb98),
        r(first, bonus, kMar2000, "100.00", kMar2000), r(first, bonus, kApr2000, "2.00", kApr2000),
        r(second, dnVsego, kMar2000, "-5.00", kMar2000), r(gone, dnVsego, kMar2000, "10.40", kMar2000), "-"};
    // The part compared against expected ends with NCARC's separator. What follows is SRD and the
    // DATERAS marks, which are checked only at their end.
    QStringList state = State();
    // SRD and the cards: permanent rows unchanged, marks cleared but the dismissed one's.
    const QStringList tail = state.mid(expected.size());
    state = state.mid(0, expected.size());
    EXPECT_EQ(state, expected);
    // The working cards' marks are cleared to 0, while the released card keeps March 2000.
    EXPECT_EQ(tail.mid(tail.size() - 3),
        QStringList({QStringLiteral("%1 0").arg(first), QStringLiteral("%1 0").arg(second),
            QStringLiteral("%1 %2").arg(gone).arg(kMar2000)}));
    // The new date is written to the stored configuration, not only to memory.
    EXPECT_EQ(StoredWorkdate(), kApr2000);
    EXPECT_FALSE(Tables::Exists(NewPeriodMarkName())) << "the date mark outlived the INI's update";
    EXPECT_FALSE(progress.Active());
    EXPECT_TRUE(progress.Log().contains(QStringLiteral("Mess 1 Разноска постоянных начислений из справочника")));
}

// Every permanent entry goes into the new month as it stands: a second
// entry of one kind is not merged into the first, and an entry whose
// time, sum and percent are all zero (an individual deduction the import
// made) is not dropped. Entries whose dates do not reach the new month stay out.
TEST_F(PerehodTest, EveryPermanentEntryIsPostedAsItStands)
{
    // A deduction kind with no sum, used for an entry whose time, sum and percent are all zero.
    const qint32 deduction = AddKind({.DopNum = 260, .Naim = QStringLiteral("Удержание"), .Uder = true});
    const struct {
        qint32 dopNum;
        double sum;
        TDateTime beg, end;
    } rows[] = {
        {bonus, 20.0, 0, 0}, {deduction, 0.0, 0, 0}, {bonus, 30.0, EncodeDate(2000, 5, 1), 0}, // from May
        {bonus, 40.0, 0, EncodeDate(2000, 3, 31)}, // ended in March
        {bonus, 50.0, EncodeDate(2000, 4, 15), EncodeDate(2000, 4, 20)}, // days of April
    };
    for (const auto& row : rows)
        AppendRecordValues(*Table("SRD"), 0,
            {QStringLiteral("TABNUM"), QStringLiteral("DOPNUM"), QStringLiteral("SUM"), QStringLiteral("DATEBEG"),
                QStringLiteral("DATEEND")},
            {Variant(second), Variant(row.dopNum), Variant(row.sum), Variant::FromDate(row.beg),
                Variant::FromDate(row.end)});
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning).Ok();
    msgs.Expect(MsgKind::Question).Yes();
    bool done = false;
    // Empty steps: no save hook and no step callback.
    RunPerehod({}, done);
    QStringList posted;
    // Only the second employee's rows are kept, so the first's and the released card's postings do
    // not interfere.
    for (const QString& row : Dump("VVOD", "DATEVV"))
        if (row.startsWith(QString::number(second) + QLatin1Char(' ')))
            posted << row;
    const auto r = [&](qint32 dopNum, const char* sum) {
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(second)
            .arg(dopNum)
            .arg(kApr2000)
            .arg(QLatin1String(sum))
            .arg(kApr2000);
    };
    // Expected: the card's own bonus 1.00, the entries 20 and 50 (15–20 April lies within April),
    // and the zero deduction. The entry from May and the one ended in March are absent; sorted
    // text order places the deduction last.
    EXPECT_EQ(posted, QStringList({r(bonus, "1.00"), r(bonus, "20.00"), r(bonus, "50.00"), r(deduction, "0.00")}));
}

TEST_F(PerehodTest, RefusalsChangeNothing)
{
    const QStringList before = State();
    const TDateTime stored = StoredWorkdate();
    {
        // Clears the second employee's mark, so the pre-check must report that employee with the
        // department and tabel number.
        SetRecordValuesByKey(*Table("SR"), {Variant(second)}, {QStringLiteral("DATERAS")}, {Variant::FromDate(0)});
        const QStringList uncalculated = State();
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error)
            .Title(QStringLiteral("Не выполнен полный расчет."))
            .Details(QStringLiteral("\r\nПодразделение:   \t%1\r\nТабельный номер: \t%2").arg(kPodr).arg(second));
        bool done = false;
        // The uncalculated employee stops the run with EAbort before the question is asked, and
        // done stays false.
        EXPECT_THROW(RunPerehod({}, done), EAbort);
        EXPECT_FALSE(done);
        EXPECT_EQ(State(), uncalculated);
        SetRecordValuesByKey(
            *Table("SR"), {Variant(second)}, {QStringLiteral("DATERAS")}, {Variant::FromDate(kMar2000)});
    }
    {
        // With type 12 removed no kind carries the previous month's pay; DNList is marked not
        // loaded so the change is seen.
        SetRecordValuesByKey(*Table("DP"), {Variant(pay)}, {QStringLiteral("TIP")}, {Variant(0)});
        DNList()->SetLoaded(false);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Details(QStringLiteral("Не определено начисление \"Зарплата за прошлый месяц\""));
        bool done = false;
        EXPECT_THROW(RunPerehod({}, done), EAbort);
        EXPECT_FALSE(done);
        EXPECT_EQ(State(), before);
        // Type 12 is restored and the list marked not loaded again, so the next block sees the
        // original kinds.
        SetRecordValuesByKey(*Table("DP"), {Variant(pay)}, {QStringLiteral("TIP")}, {Variant(12)});
        DNList()->SetLoaded(false);
    }
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning).Ok();
        // Escape at the confirmation also aborts and changes nothing.
        msgs.Expect(MsgKind::Question).PressEsc();
        bool done = false;
        EXPECT_THROW(RunPerehod({}, done), EAbort);
        EXPECT_FALSE(done);
        EXPECT_EQ(State(), before);
    }
    // None of the three refusals touched the stored working date.
    EXPECT_EQ(StoredWorkdate(), stored);
}

TEST_F(PerehodTest, FailureInAnyStepLeavesTheMonthAsItWas)
{
    const QStringList before = State();
    const TDateTime stored = StoredWorkdate();
    // Steps 7 to 13 each throw after completing, in turn. Every injected failure must roll the
    // month back fully.
    for (int failing = 7; failing <= 13; ++failing) {
        SCOPED_TRACE(failing);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning).Ok();
        msgs.Expect(MsgKind::Question).Yes();
        RecordingProgress progress;
        TPerehodSteps steps;
        steps.AfterStep = [failing](int step) {
            if (step == failing)
                throw EAppException(QStringLiteral("injected"));
        };
        bool done = false;
        EXPECT_THROW(RunPerehod(steps, done), EAppException);
        // done is true because the confirmation was given, even though the run then failed.
        EXPECT_TRUE(done);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(StoredWorkdate(), stored);
        // The new-period mark table must not remain after a failed run, or RecoverNewPeriod could
        // act on it at the next start.
        EXPECT_FALSE(Tables::Exists(NewPeriodMarkName()));
        // The progress display must be closed even when the run throws.
        EXPECT_FALSE(progress.Active());
    }
}

// Copies share a network folder; the save offered in the middle must not
// let another copy in before the transition has run.
TEST_F(PerehodTest, TheSaveDialogKeepsTheDataBaseForTheTransitionAlone)
{
    ScopedNetworkDisk network;
    // The exclusive lock, then the shared lock a network copy would hold; the other copy below
    // then asks for its own shared lock.
    ASSERT_TRUE(LockDataBaseExclusive());
    ASSERT_TRUE(LockDataBaseShared()); // now as a network copy holds it
    OtherCopy other(DataFolder(), true);
    ASSERT_TRUE(other.Started());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning).Ok();
    msgs.Expect(MsgKind::Question).Yes();
    QString whileOpen;
    TPerehodSteps steps;
    steps.OfferSave = [&] {
        TSaveRestObject& o = SaveRestObject();
        // An empty copy path, so Save writes no extra copy while the other process waits.
        o.CopyPath.clear();
        ASSERT_TRUE(o.Save());
        // Asked while the save dialog is open; the other copy must be refused a shared lock.
        whileOpen = other.Ask("shared");
    };
    bool done = false;
    RunPerehod(steps, done);
    EXPECT_EQ(whileOpen, QStringLiteral("refused"));
    EXPECT_TRUE(done);
    EXPECT_EQ(StoredWorkdate(), kApr2000);
    // After the transition the shared lock is released and the other copy gets it.
    EXPECT_EQ(other.Ask("shared"), QStringLiteral("ok")) << "the shared lock was given back";
}

// A restore in the offered dialog brings other data: the checks are made
// again on them. Here the restored copy has an employee not calculated.
TEST_F(PerehodTest, DataRestoredInTheSaveDialogAreCheckedAgain)
{
    QTemporaryDir reserve;
    // Stores March 2000 as the working date, so the reserve copy and the current data agree on the
    // month.
    DataIni().WriteDate(QStringLiteral("Configuration"), QStringLiteral("Workdate"), kMar2000);
    DataIni().UpdateFile();
    TSaveRestObject& o = SaveRestObject();
    o.ReservPath = reserve.path();
    // The reserve copy is made with the second employee uncalculated; the live data are then
    // fixed.
    SetRecordValuesByKey(*Table("SR"), {Variant(second)}, {QStringLiteral("DATERAS")}, {Variant::FromDate(0)});
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(o.ReserveSave());
    }
    // The state the restore must bring back; it is compared after the aborted run.
    const QStringList reserved = State();
    SetRecordValuesByKey(*Table("SR"), {Variant(second)}, {QStringLiteral("DATERAS")}, {Variant::FromDate(kMar2000)});
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning).Ok();
    // The question's details are matched too; a "Продолжить ?" question here confirms the flow
    // reached the offer to save.
    msgs.Expect(MsgKind::Question).Details(QStringLiteral("Продолжить ?")).Yes();
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Не выполнен полный расчет."))
        .Details(QStringLiteral("\r\nПодразделение:   \t%1\r\nТабельный номер: \t%2").arg(kPodr).arg(second));
    TPerehodSteps steps;
    // Restoring in the save hook swaps in the reserve data, in which the second employee is
    // uncalculated again.
    steps.OfferSave = [&] { ASSERT_TRUE(o.ReserveRestore()); };
    bool done = false;
    EXPECT_THROW(RunPerehod(steps, done), EAbort);
    EXPECT_FALSE(done);
    // The run aborts on the restored data and leaves them exactly as restored.
    EXPECT_EQ(State(), reserved);
}

// A process killed between the commit and the INI's update: the next
// start takes the new date from the mark the transaction committed.
TEST_F(PerehodTest, TheNextStartBringsTheIniToTheCommittedDate)
{
    const QString section = QStringLiteral("Configuration"), key = QStringLiteral("Workdate");
    const TDateTime may1999 = EncodeDate(1999, 5, 31);
    struct Row {
        const char* name;
        bool committed;
        TDateTime ini, expected;
    };
    // Four cases: INI behind a committed mark, INI already moved, mark not committed, and INI
    // already in another month. Only the first should change the INI, so only it should return
    // true.
    for (const Row& row : {Row{"committed, INI behind", true, kMar2000, kApr2000},
             Row{"committed, INI already moved", true, kApr2000, kApr2000},
             Row{"never committed", false, kMar2000, kMar2000},
             Row{"INI of another month since", true, may1999, may1999}}) {
        SCOPED_TRACE(row.name);
        DataIni().WriteDate(section, key, row.ini);
        DataIni().UpdateFile();
        // A fresh mark table for each case, since RecoverNewPeriod removes it every time.
        CreateNewPeriodMark();
        {
            Transaction tx(QStringList{NewPeriodMarkName()});
            // Records the move from March to April 2000. Without Commit the transaction's scope
            // end discards the mark.
            WriteNewPeriodMark(kMar2000, kApr2000);
            if (row.committed)
                tx.Commit();
        }
        // The return value is true only when the INI date was changed, which here is when the
        // stored date differs from the expected one.
        EXPECT_EQ(RecoverNewPeriod(DataFolder(), DataIni()), row.ini != row.expected);
        // Rereads the INI from disk so the check sees what recovery wrote rather than a cached
        // value.
        DataIni().Reread();
        EXPECT_EQ(DataIni().ReadDate(section, key, 0), row.expected);
        // The mark table is removed in every case, whether or not it was used.
        EXPECT_FALSE(Tables::Exists(NewPeriodMarkName()));
    }
}

} // namespace
