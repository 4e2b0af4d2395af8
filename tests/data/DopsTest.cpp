// The accrual directory on a fresh data base: loading with its built-in
// slots, saving kinds with their tables, the built-in kinds, deleting.

#include "DopFixture.h"

#include "data/AppContext.h"
#include "data/Globals.h"
#include "db/Tables.h"
#include "platform/Exceptions.h"
#include "support/ScriptedMessages.h"

#include <QSet>

namespace {

using DopDirectory = DopFixture;

// Reads entries 0 to Count()-1 through GetInteger, so an empty table gives an empty list; the
// pointer is dereferenced unchecked, so callers must pass a real table.
QList<int> TableNumbers(const T_DopTabl* table)
{
    QList<int> out;
    for (int i = 0; i < table->Count(); ++i)
        out << table->GetInteger(i);
    return out;
}

// One built-in kind as the first test expects it; tabl says whether the kind must come with its
// own table (tip 0) or with none.
struct ConstKind {
    int dopNum;
    const char* naim;
    int tip;
    bool uder;
    int stadiaF;
    bool fbalans;
    bool tabl;
};

// Fourteen rows, the count GenerateConstDops must report; six have tabl set (3, 40, 60, 200, 201,
// 202), which gives the six DPT rows checked below.
const ConstKind kExpected[] = {
    {0, "Баланс рабочего времени", 1, false, 1, false, false},
    {1, "Сдельно", 2, false, 1, true, false},
    {2, "Повременно", 3, false, 1, true, false},
    {3, "Премия", 4, false, 150, false, true},
    {40, "Отпуск", 5, false, 150, false, true},
    {60, "Больничный", 7, false, 150, false, true},
    {100, "Прочие доплаты", 8, false, 150, false, false},
    {200, "Подоходный налог", 9, true, 40, false, true},
    {201, "Подоходный налог прошлого", 10, true, 41, false, true},
    {202, "Подоходный налог будущего", 11, true, 42, false, true},
    {207, "Зарплата за прошлый месяц", 12, true, 150, false, false},
    {208, "Касса", 13, true, 150, false, false},
    {209, "Аванс", 14, true, 150, false, false},
    {300, "Прочие удержания", 15, true, 150, false, false},
};

// On an empty base the first run makes all fourteen kinds; a second run on the same list and a run
// on a freshly loaded list make none.
TEST_F(DopDirectory, GenerateConstDopsMakesTheBuiltInKindsOnce)
{
    T_DNList dn;
    // The directory must start empty so that every kind counted afterwards comes from the
    // generation.
    ASSERT_EQ(dn.DopCount(), 0);
    EXPECT_EQ(dn.GenerateConstDops(), 14);
    ASSERT_EQ(dn.DopCount(), 14);
    ASSERT_EQ(RowCount("DP"), 14);

    for (const ConstKind& k : kExpected) {
        SCOPED_TRACE(k.naim);
        // Each built-in kind must be found both under its number and by its type, and both lookups
        // must return the same object.
        T_Dop* d = dn.FindDop(k.dopNum);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Naim, QString::fromUtf8(k.naim));
        EXPECT_EQ(d->Tip, k.tip);
        EXPECT_EQ(d->Uder, k.uder);
        EXPECT_EQ(d->StadiaF, k.stadiaF);
        EXPECT_EQ(d->FBalans, k.fbalans);
        EXPECT_EQ(d->StadiaD, -1);
        EXPECT_EQ(d->Formula, 1);
        EXPECT_EQ(d->SNum, k.dopNum);
        // Generated kinds start on the configured working date.
        EXPECT_EQ(d->DateBeg, Cfg.Workdate);
        EXPECT_FALSE(d->Deleted || d->New);
        EXPECT_EQ(dn.FindDopByTip(k.tip), d);
        if (k.tabl) {
            ASSERT_NE(d->TablTable, nullptr);
            // A generated table is numbered positively, and the kind's Tabl points at that table's
            // Num.
            EXPECT_GT(d->Tabl, 0);
            EXPECT_EQ(d->TablTable->Num, d->Tabl);
            EXPECT_EQ(d->TablTable->DopNum, k.dopNum);
            EXPECT_EQ(d->TablTable->Tip, 0);
            EXPECT_EQ(d->TablTable->Naim, d->Naim);
            // The income tax is taken from the accruals made with it.
            EXPECT_EQ(TableNumbers(d->TablTable), k.tip >= 9 ? QList<int>({1, 2, 3, 40, 60, 100}) : QList<int>());
        } else {
            EXPECT_EQ(d->Tabl, 0);
            EXPECT_EQ(d->TablTable, nullptr);
        }
    }
    // One DPT row for each of the six kinds flagged tabl.
    EXPECT_EQ(RowCount("DPT"), 6);
    // 150 is the largest StadiaF in the expected rows.
    EXPECT_EQ(dn.MaxStadiaF(), 150);

    // Types 5 and 7 have no slot: a second run must still find them.
    EXPECT_EQ(dn.GenerateConstDops(), 0);
    EXPECT_EQ(RowCount("DP"), 14);
    EXPECT_EQ(RowCount("DPT"), 6);

    // A new list reads the kinds from the base, so it finds all fourteen and generates nothing.
    T_DNList fresh;
    EXPECT_EQ(fresh.GenerateConstDops(), 0);
}

// A base with kinds of its own keeps its choice: the tax kinds start with an empty base.
TEST_F(DopDirectory, GenerateConstDopsLeavesAnExistingBaseAsItWas)
{
    // Kind 2 already holds type 3, so only the other 13 are made, and the existing row is not
    // replaced.
    AddKind(KindRow{2, QStringLiteral("Оклад"), false, 3, false, 2, 1});
    T_DNList dn;
    EXPECT_EQ(dn.GenerateConstDops(), 13);
    // FindDopByTip is dereferenced unchecked here, because each of types 9 to 11 was just
    // generated.
    for (int tip : {9, 10, 11})
        EXPECT_EQ(TableNumbers(dn.FindDopByTip(tip)->TablTable), QList<int>()) << tip;
}

TEST_F(DopDirectory, GenerateConstDopsSearchesFreeNumbersUpwardFirst)
{
    // Occupied numbers: 200, 40 and 41, and the run 51 to 70, which covers slot 60 and the ten
    // numbers below it.
    AddKind(200, QStringLiteral("Занято 200"));
    for (int n : {40, 41})
        AddKind(n, QStringLiteral("Занято %1").arg(n));
    for (int n = 51; n <= 70; ++n)
        AddKind(n, QStringLiteral("Занято %1").arg(n));
    T_DNList dn;
    // All fourteen are still made; only the numbers move away from the occupied slots.
    EXPECT_EQ(dn.GenerateConstDops(), 14);

    struct Row {
        int tip;
        int expected;
        const char* why;
    };
    // Traces: type 9 wants 200, which is taken, so it gets 201; type 10 wants 201, which type 9
    // now holds, so it gets 202; type 11 gets 203 the same way; type 5 wants 40 and gets 39; type
    // 7 wants 60 and, with 51 to 70 full, gets 71.
    const Row rows[] = {
        {9, 201, "200 taken: one up"},
        {10, 202, "201 taken by tax: one up"},
        {11, 203, "202 taken: one up"},
        {5, 39, "40 and 41 taken: one down before two up"},
        {7, 71, "60..70 and 51..59 taken: below 10 steps down only"},
        {1, 0, "0 free"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        T_Dop* d = dn.FindDopByTip(r.tip);
        ASSERT_NE(d, nullptr);
        // The display number follows the number actually chosen, not the slot.
        EXPECT_EQ(d->DopNum, r.expected);
        EXPECT_EQ(d->SNum, r.expected);
    }
}

// Two kinds of type 9 and two of type 5 are loaded; only the type with a slot (9) is reported,
// naming the later kind 250.
TEST_F(DopDirectory, SecondKindOfABuiltInTypeIsReportedAndTheFirstKeepsTheSlot)
{
    AddKind(KindRow{200, QStringLiteral("Налог"), true, 9});
    AddKind(KindRow{250, QStringLiteral("Ещё налог"), true, 9});
    AddKind(KindRow{40, QStringLiteral("Отпуск 1"), false, 5});
    AddKind(KindRow{41, QStringLiteral("Отпуск 2"), false, 5});
    // ScriptedMessages expects exactly this error; the details give number and type on two
    // CRLF-separated lines.
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Дважды определено начисление, заложенное в расчет"))
        .Details(QStringLiteral("Номер начисления : 250\r\nТип начисления : 9"));
    T_DNList dn;
    // The duplicate is reported but not dropped: all four kinds stay in the list.
    EXPECT_EQ(dn.DopCount(), 4) << "loading goes on";
    ASSERT_NE(dn.FindDopByTip(9), nullptr);
    EXPECT_EQ(dn.FindDopByTip(9)->DopNum, 200);
    EXPECT_EQ(dn.FindDopByTip(5)->DopNum, 40) << "types without a slot: the first kind";
    // No kind has type 6, so the lookup by type returns null.
    EXPECT_EQ(dn.FindDopByTip(6), nullptr);
}

// Tables 5 and 6 are the ones the row's TABL and VLIST columns name; each field of the row is then
// checked against its column.
TEST_F(DopDirectory, LoadReadsEveryColumnAndLooksUpTheTables)
{
    AddTable(5, 3, 0, {1, 2});
    AddTable(6, 3, 1, {200});
    // Column names and values pair by position, 22 of each, so adding a column means adding to
    // both lists in the same place.
    AppendRecordValues(DM()->DP, 0,
        {"DOPNUM", "DELETED", "UDER", "SNUM", "NAIM", "DOPNOMER", "DATEBEG", "BASENUM", "NABOR", "TIP", "FRAZOV",
            "NUMVALUTA", "INDIVID", "NAKOPL", "FDAYCLOCK", "FORMULA", "STADIAF", "STADIAD", "SUM", "TABL", "FBALANS",
            "VLIST"},
        {Variant(3), Variant(true), Variant(false), Variant(7), Variant(QStringLiteral("Премия|Прем.")),
            Variant(QStringLiteral("П-3")), Variant::FromDate(45000), Variant(4), Variant(9), Variant(4), Variant(true),
            Variant(2), Variant(true), Variant(true), Variant(true), Variant(129), Variant(150), Variant(-1),
            Variant(12.5), Variant(5), Variant(true), Variant(6)});
    T_DNList dn;
    T_Dop* d = dn.FindDop(3);
    ASSERT_NE(d, nullptr);
    // A loaded kind's Owner is the directory that read it.
    EXPECT_EQ(d->Owner, &dn);
    EXPECT_TRUE(d->Deleted && !d->Uder && d->FRazov && d->Individ && d->Nakopl && d->FDayClock && d->FBalans);
    EXPECT_EQ(d->SNum, 7);
    EXPECT_EQ(d->DopNomer, QStringLiteral("П-3"));
    EXPECT_EQ(d->DateBeg, 45000);
    EXPECT_EQ(d->BaseNum, 4);
    EXPECT_EQ(d->Nabor, 9);
    EXPECT_EQ(d->NumValuta, 2);
    EXPECT_EQ(d->Formula, 129);
    EXPECT_EQ(d->StadiaD, -1);
    EXPECT_DOUBLE_EQ(d->Sum, 12.5);
    ASSERT_NE(d->TablTable, nullptr);
    EXPECT_EQ(d->TablTable->GetInteger(1), 2);
    ASSERT_NE(d->VListTable, nullptr);
    EXPECT_EQ(d->VListTable->GetInteger(0), 200);
    // A table that has just been read is not marked modified, so saving the kind will not rewrite
    // it.
    EXPECT_FALSE(d->TablTable->Modified());
}

TEST_F(DopDirectory, ABadTableBlobStopsTheLoadingWithItsNumber)
{
    // The DPT row numbered 8 carries an INFO blob the loader cannot parse.
    AddKind(1, QStringLiteral("Вид"));
    Cursor dpt(QStringLiteral("DPT"));
    dpt.Open();
    dpt.Append();
    dpt.FieldByName("NUM").SetInteger(8);
    dpt.FieldByName("INFO").SetBlob(QByteArray::fromHex("010000000500000006000000"));
    dpt.Post();
    T_DNList dn;
    try {
        // Loading waits until first use, so the table error is raised by FindDop and not by the
        // constructor.
        dn.FindDop(1);
        FAIL() << "no exception";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка загрузки таблицы начисления №8"));
    }
    // After the failure the directory stays unloaded and will try to load again at its next use.
    EXPECT_FALSE(dn.Loaded());
}

TEST_F(DopDirectory, SavingMakesMissingTablesUnderTheFinalNumber)
{
    AddKind(1, QStringLiteral("Первый"));
    T_DNList dn;
    // Tabl and VList set to -1 ask Save to make both tables; DopNum is left at its default, so
    // Save assigns the number.
    T_Dop d(&dn);
    d.Naim = QStringLiteral("Новая премия");
    d.Tabl = -1;
    d.VList = -1;
    d.Save();
    EXPECT_EQ(d.DopNum, 2) << "numbered after the last kind";
    EXPECT_EQ(d.SNum, 2) << "a display number below 1 is the kind's number";
    ASSERT_NE(d.TablTable, nullptr);
    ASSERT_NE(d.VListTable, nullptr);
    EXPECT_EQ(d.Tabl, d.TablTable->Num);
    EXPECT_EQ(d.VList, d.VListTable->Num);
    EXPECT_NE(d.Tabl, d.VList);
    // FindByOwner takes the kind number and the table tip: 0 for Tabl, 1 for VList.
    EXPECT_EQ(dn.Tables().FindByOwner(2, 0), d.TablTable) << "the directory holds the new tables";
    EXPECT_EQ(dn.Tables().FindByOwner(2, 1), d.VListTable);

    // Reload drops the objects and reads them again, so read is a different object from d.
    dn.Reload();
    T_Dop* read = dn.FindDop(2);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->TablTable, nullptr);
    EXPECT_EQ(read->TablTable->DopNum, 2);
    EXPECT_EQ(read->TablTable->Tip, 0);
    EXPECT_EQ(read->TablTable->Naim, QStringLiteral("Новая премия"));
    EXPECT_EQ(read->VListTable->Tip, 1);
    EXPECT_EQ(read->SNum, 2);
    EXPECT_EQ(RowCount("DPT"), 2);

    // A changed table is written back with the kind; an unchanged one is not rewritten.
    read->TablTable->AddInteger(1);
    read->Naim = QStringLiteral("Премия");
    read->Save();
    EXPECT_EQ(RowCount("DPT"), 2);
    T_DNList again;
    EXPECT_EQ(again.FindDop(2)->TablTable->Count(), 1);
    EXPECT_EQ(again.FindDop(2)->Naim, QStringLiteral("Премия"));
}

TEST_F(DopDirectory, KindZeroIsWrittenUnderZero)
{
    // A DopNum of 0 with New set is kept as given; left at its default it would be numbered after
    // the last kind.
    T_Dop d;
    d.DopNum = 0;
    d.New = true;
    d.Naim = QStringLiteral("Баланс");
    d.Save();
    EXPECT_FALSE(d.New);
    T_Dop read;
    // LoadByNum reads a single kind straight from the base without any directory.
    read.LoadByNum(0);
    EXPECT_EQ(read.Naim, QStringLiteral("Баланс"));
    EXPECT_EQ(read.SNum, 0) << "the kind's own number; 0 stays below 1";
}

TEST_F(DopDirectory, SaveOfAVanishedKindOrADuplicateNumberIsRefused)
{
    // Without New, Save treats the kind as an update of an existing row, and no row 77 exists.
    T_Dop gone;
    gone.DopNum = 77;
    gone.Naim = QStringLiteral("Удалённый");
    try {
        gone.Save();
        FAIL() << "no exception";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Начисление №77 в справочнике не найдено"));
    }
    EXPECT_EQ(RowCount("DP"), 0);

    AddKind(5, QStringLiteral("Есть"));
    T_Dop dup;
    dup.DopNum = 5;
    dup.New = true;
    // A new kind under a number already taken throws; New stays set and no second row appears.
    EXPECT_THROW(dup.Save(), Exception);
    EXPECT_TRUE(dup.New);
    EXPECT_EQ(RowCount("DP"), 1);
}

TEST_F(DopDirectory, AFailedSaveLeavesNoRowAndKeepsTheKind)
{
    T_DNList dn;
    T_Dop d(&dn);
    d.Naim = QStringLiteral("Сломанный");
    d.Tabl = -1;
    d.SNum = 40000; // beyond SNUM's range: refused at the last step
    EXPECT_THROW(d.Save(), Exception);
    // The throw puts back DopNum, Tabl and TablTable as they were before Save, so the same object
    // can be saved again.
    EXPECT_EQ(d.DopNum, -1);
    EXPECT_EQ(d.Tabl, -1);
    EXPECT_EQ(d.TablTable, nullptr);
    EXPECT_EQ(RowCount("DP"), 0);
    EXPECT_EQ(RowCount("DPT"), 0) << "the table made on the way is rolled back";
    // The table made during the failed save is also gone from the directory's table list, not only
    // from DPT.
    EXPECT_EQ(dn.Tables().Count(), 0);

    // With a valid SNum the retry succeeds: number 1 on the empty base, with one table row.
    d.SNum = 4;
    d.Save();
    EXPECT_EQ(d.DopNum, 1);
    EXPECT_EQ(RowCount("DPT"), 1);
}

TEST_F(DopDirectory, RefreshAndLoadByNum)
{
    AddKind(4, QStringLiteral("Вид 4"));
    T_Dop d;
    d.DopNum = 4;
    // Refresh rereads the kind under its current DopNum and returns false when there is none;
    // LoadByNum throws instead.
    EXPECT_TRUE(d.Refresh());
    EXPECT_EQ(d.Naim, QStringLiteral("Вид 4"));
    d.DopNum = 5;
    EXPECT_FALSE(d.Refresh());
    try {
        d.LoadByNum(6);
        FAIL() << "no exception";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Начисление №6 в справочнике не найдено"));
    }
}

TEST_F(DopDirectory, DeleteFromBaseTakesHistoryAndUserFormulaAndMarksTheDirectory)
{
    AddKind(7, QStringLiteral("Уходит"));
    AddKind(8, QStringLiteral("Остаётся"));
    // History rows: two for kind 7 and one for kind 8, so one should remain after the delete.
    for (int dop : {7, 7, 8})
        AppendRecordValues(DM()->DPH, 0, {"DOPNUM"}, {Variant(dop)});
    for (int dop : {7, 8})
        BinWrite(DM()->Bin, TBinKey{binUserFormulas, dop, 0, 0, 0}, 0, QByteArray("x"));
    T_DNList dn;
    T_Dop* d = dn.FindDop(7);
    ASSERT_NE(d, nullptr);
    d->DeleteFromBase();
    // The delete marks the owning directory unloaded, so the next FindDop reloads without kind 7.
    EXPECT_FALSE(dn.Loaded());
    EXPECT_EQ(dn.FindDop(7), nullptr);
    EXPECT_NE(dn.FindDop(8), nullptr);
    EXPECT_EQ(RowCount("DPH"), 1);
    EXPECT_FALSE(BinFindKey(DM()->Bin, TBinKey{binUserFormulas, 7, 0, 0, 0}))
        << "a later kind under 7 must not inherit the formula";
    EXPECT_TRUE(BinFindKey(DM()->Bin, TBinKey{binUserFormulas, 8, 0, 0, 0}));
}

TEST_F(DopDirectory, NamesAndNumbersFollowTheSettings)
{
    // Cfg is global; the copy is restored at the end so later tests see the original settings.
    const Tcfg saved = Cfg;
    T_Dop d;
    d.DopNum = 12;
    d.DopNomer = QStringLiteral("A-12");
    d.Naim = QStringLiteral("Премия месячная|Премия|Прем.");
    struct Row {
        int vid;
        const char* expected;
    };
    // NameDopVid 0 gives the whole name, 1 to 3 give the parts split at '|', and 4, past the last
    // part, falls back to the first part.
    const Row rows[] = {{0, "Премия месячная|Премия|Прем."}, {1, "Премия месячная"}, {2, "Премия"}, {3, "Прем."},
        {4, "Премия месячная"}};
    for (const Row& r : rows) {
        Cfg.NameDopVid = r.vid;
        EXPECT_EQ(d.GetName(), QString::fromUtf8(r.expected)) << r.vid;
    }
    EXPECT_EQ(d.GetNamePart(-1), d.Naim);
    Cfg.DopNomer = false;
    // The DopNomer setting chooses between the plain kind number and the DopNomer text.
    EXPECT_EQ(d.GetNumberText(), QStringLiteral("12"));
    Cfg.DopNomer = true;
    EXPECT_EQ(d.GetNumberText(), QStringLiteral("A-12"));
    Cfg = saved;
}

TEST_F(DopDirectory, VychetListHoldsTheKindsOfTheVListTable)
{
    AddTable(3, 1, 1, {200, 999, 201});
    // Kind 1's row refers to table 3, which lists 200, 999 and 201.
    AddKind(KindRow{1, QStringLiteral("Оклад"), false, 0, false, 0, 0, 0, 3});
    AddKind(200, QStringLiteral("Налог"), true);
    AddKind(201, QStringLiteral("Взнос"), true);
    T_DNList dn;
    T_yqOwnerListOf<T_MDop> list;
    // The list starts with one entry, yet ends with exactly 200 and 201, so GetVychetList replaces
    // what the list held.
    list.AddObject(new T_MDop);
    dn.FindDop(1)->GetVychetList(list);
    // Only entries that match a loaded kind are kept, in table order.
    ASSERT_EQ(list.Count(), 2) << "999 is no kind";
    EXPECT_EQ(list[0]->Dop->DopNum, 200);
    EXPECT_EQ(list[1]->Dop->DopNum, 201);
}

// ---------------------------------------------------------------- change handlers

class Receiver : public TObject {
public:
    // A test handler that counts calls, records the directory's size at call time, and can remove
    // handlers or throw while a notification runs.
    explicit Receiver(T_DNList& dn) : dn_(dn) {}
    void Changed(TObject*)
    {
        ++calls;
        // Records DopCount inside the notification to show whether loading finished before the
        // handlers ran.
        counted = dn_.DopCount();
        if (removeSelf)
            dn_.RemoveNotify(TNotifyEvent(this, &Receiver::Changed));
        if (removeOther != nullptr)
            dn_.RemoveNotify(TNotifyEvent(removeOther, &Receiver::Changed));
        if (!fail.isEmpty())
            throw EAppException(fail);
    }
    int calls = 0;
    int counted = -1;
    bool removeSelf = false;
    Receiver* removeOther = nullptr;
    QString fail;

private:
    T_DNList& dn_;
};

TEST_F(DopDirectory, ChangedCallsEveryHandlerOnceAndGathersTheirErrors)
{
    AddKind(1, QStringLiteral("Вид"));
    T_DNList dn;
    Receiver a(dn), b(dn), c(dn), d(dn);
    // AddNotify returns the handler's index; adding one already registered returns its existing
    // index without adding again.
    EXPECT_EQ(dn.AddNotify(TNotifyEvent(&a, &Receiver::Changed)), 0);
    EXPECT_EQ(dn.AddNotify(TNotifyEvent(&b, &Receiver::Changed)), 1);
    EXPECT_EQ(dn.AddNotify(TNotifyEvent(&a, &Receiver::Changed)), 0) << "no duplicates";
    dn.AddNotify(TNotifyEvent(&c, &Receiver::Changed));
    dn.AddNotify(TNotifyEvent(&d, &Receiver::Changed));
    a.removeSelf = true;
    b.removeOther = &c; // c is skipped in this walk
    b.fail = QStringLiteral("Первая|ошибка");
    d.fail = QStringLiteral("Вторая");

    // Handlers are called only while the application is marked as running; the next test shows
    // this.
    const ScopedApplicationRunning running;
    ScriptedMessages msgs;
    // The errors are joined with CRLF in registration order, and the text of each is kept as
    // thrown, '|' included.
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Обнаружены ошибки реинициализации списка начислений:"))
        .Details(QStringLiteral("Первая|ошибка\r\nВторая"));
    // This first use loads the directory, which fires the handlers.
    EXPECT_EQ(dn.DopCount(), 1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(a.counted, 1) << "handlers see the loaded directory";
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(c.calls, 0);
    // d still runs after b throws, so one handler's error does not stop the walk.
    EXPECT_EQ(d.calls, 1);
    msgs.VerifyAndClear();

    d.fail.clear();
    b.fail.clear();
    // With no failures set, no message is expected; a and c were removed during the first walk.
    dn.Reload();
    EXPECT_EQ(a.calls, 1) << "removed itself";
    EXPECT_EQ(b.calls, 2);
    EXPECT_EQ(d.calls, 2);
}

TEST_F(DopDirectory, HandlersRunOnlyWhileTheApplicationRuns)
{
    AddKind(1, QStringLiteral("Вид"));
    T_DNList dn;
    Receiver a(dn);
    dn.AddNotify(TNotifyEvent(&a, &Receiver::Changed));
    // The sub-list is built on its first use, here the DopCount on the next line.
    T_DNSubList view(&dn, 3);
    ASSERT_EQ(view.DopCount(), 1);
    dn.Reload();
    // Before the application runs, a reload calls no handler and only marks the view unbuilt.
    EXPECT_EQ(a.calls, 0) << "start-up: not running yet";
    EXPECT_FALSE(view.Built());
    EXPECT_EQ(view.DopCount(), 1) << "rebuilt at its next use";

    const ScopedApplicationRunning running;
    // While the application is terminating, handlers are skipped even though it runs.
    SetApplicationTerminating(true);
    dn.Reload();
    SetApplicationTerminating(false);
    EXPECT_EQ(a.calls, 0);
    dn.Reload();
    EXPECT_EQ(a.calls, 1);
    // Once running, a reload also rebuilds the view at once.
    EXPECT_TRUE(view.Built()) << "rebuilt by the reload";
}

// ---------------------------------------------------------------- the program's directory

TEST(DopProgramDirectory, TheDataModuleMakesLoadsReloadsAndFreesIt)
{
    // The guard clears the hooks at scope exit even if an assertion returns early; being declared
    // before fx, it is destroyed after it.
    struct Uninstall {
        ~Uninstall() { SetDomainListHooks(TDomainList::Accruals, {}); }
    } uninstall;
    DataFolderFixture fx;
    // The hooks must be installed before the base is opened, so that opening creates the program's
    // DNList.
    InstallDNListHooks();
    fx.OpenDataBase();
    ASSERT_NE(DNList(), nullptr);
    EXPECT_TRUE(DNList()->Loaded());
    EXPECT_EQ(DNList()->DopCount(), 0);

    AppendRecordValues(DM()->DP, 0, {"DOPNUM", "NAIM"}, {Variant(5), Variant(QStringLiteral("Вид"))});
    // The row was written straight to DP, so only this reload makes kind 5 visible.
    ReloadAllLists();
    EXPECT_TRUE(DNList()->Loaded());
    ASSERT_NE(DNList()->FindDop(5), nullptr);

    // DeleteDopRecord marks the directory unloaded, so the next lookup rereads the base.
    DeleteDopRecord(5);
    EXPECT_FALSE(DNList()->Loaded()) << "the data module's writers mark it";
    EXPECT_EQ(DNList()->FindDop(5), nullptr);

    fx.CloseDataBase();
    // Closing the base frees the program's directory, and DNList returns null.
    EXPECT_EQ(DNList(), nullptr);
}

} // namespace
