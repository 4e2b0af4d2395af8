/*
 * Checks the conversions used when old DBF data are imported: old kind codes to built-in types,
 * flag and number texts to integer-list blobs, and the import of kinds from DOPLAT.DBF into DP and
 * DPT and of cards from SR.DBF into SR and SRD. Each import test first writes a DBF into a
 * temporary folder with DbfBytes. It then opens and empties the target cursors and sends the run's
 * error log to that folder. Last it calls the import and turns the written rows into text lines,
 * so a failing comparison shows whole rows.
 */
#include "archive/ImportMappings.h"
#include "archive/ImportRun.h"
#include "data/CalcMethods.h"
#include "data/DatModl.h"
#include "db/Cursor.h"
#include "foundation/DbfFile.h"
#include "foundation/TypeList.h"
#include "support/DataFolderFixture.h"
#include "support/OldFiles.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Lines joined, readable in a failure.
std::string Lines(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// Decodes a blob written by FlagsToInfo or NumbersToInfo through ReadIntegerListBlob, so the tests
// can compare plain vectors instead of bytes.
std::vector<int> Items(const QByteArray& blob)
{
    T_yqIntegerList list;
    ReadIntegerListBlob(blob, list);
    std::vector<int> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.GetInteger(i));
    return out;
}

} // namespace

TEST(ImportMappings, OldCodesGetTheirBuiltInTypes)
{
    // Pairs of old code and expected type. 40 and 41 both give 5, 60 and 61 both give 7. Codes
    // with no built-in type (4, 205, 210, 224, 225) must give 0.
    const std::pair<int, int> cases[]
        = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {40, 5}, {41, 5}, {50, 6}, {60, 7}, {61, 7}, {69, 8}, {200, 9}, {201, 10},
            {202, 11}, {207, 12}, {208, 13}, {209, 14}, {230, 15}, {210, 0}, {224, 0}, {225, 0}, {4, 0}, {205, 0}};
    // The code is streamed into the failure message so a wrong pair can be told from the others.
    for (const auto& [code, tip] : cases)
        EXPECT_EQ(OldKindTip(code), tip) << code;
}

TEST(ImportMappings, FlagAndNumberTextsBecomeIntegerLists)
{
    // Any character other than '0' sets a flag, and items are 1-based positions. In "0100x0" index
    // 1 gives 2 and the 'x' at index 4 gives 5.
    EXPECT_EQ(Items(FlagsToInfo("0100x0")), (std::vector<int>{2, 5}));
    // Past the end of a short text nothing is set; position 200 is not a flag.
    QByteArray full(200, '0');
    // Index 198 is position 199 and is taken. Index 199 is the last character and is not turned
    // into an item even though it is not '0'.
    full[198] = '1';
    full[199] = '3';
    EXPECT_EQ(Items(FlagsToInfo(full)), (std::vector<int>{199}));
    // Numbers are read in groups of three characters. "001" gives 1, " 02" gives 2, "abc" gives 0,
    // and the trailing "12" is too short to form a group and is dropped.
    EXPECT_EQ(Items(NumbersToInfo("001 02abc12")), (std::vector<int>{1, 2, 0}));
    // A text shorter than one group yields an empty list.
    EXPECT_EQ(Items(NumbersToInfo("12")), std::vector<int>{});
}

// A trailing blank spoils a group: "12 " becomes 0, while " 12" and " -1" are read.
TEST(ImportMappings, NumberGroupsAcceptLeadingBlanksOnly)
{
    // " 12", "12 ", " -1"
    EXPECT_EQ(Items(NumbersToInfo(" 1212  -1")), (std::vector<int>{12, 0, -1}));
}

namespace {

// Runs inside the application context, so the Cursor objects below open the app's DP, DPT, SR and
// SRD tables.
class ImportKindsTest : public AppContextTest {};

} // namespace

// Of the five rows only 205 is expected in the message. The message is expected only when debug is
// true, yet every row is still written and no error is logged in either mode.
TEST_F(ImportKindsTest, AnUnknownUndeletableKindIsShownInDebugModeOnly)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("DOPLAT.DBF");
    // Rows give values for the leading columns only. The remaining fields of each row are left
    // empty in the file.
    WriteBytes(path,
        DbfBytes({{"KODD", 'N', 3}, {"NAZV", 'C', 10}, {"OTM", 'C', 1}, {"NLTNAL", 'C', 200}, {"FDELETED", 'L', 1},
                     {"DOPNOMER", 'C', 4}, {"FORMULA", 'C', 1}, {"STADIAF", 'C', 1}, {"STADIAD", 'C', 1},
                     {"PROZENT", 'N', 6, 2}, {"FTABL", 'L', 1}, {"FBALANS", 'L', 1}, {"FUDERNAL", 'L', 1},
                     {"FDAYCLOCK", 'L', 1}, {"FRAZOV", 'L', 1}},
            {{"205", "A|Z", "2"}, {"206", "B", "1"}, {"207", "C", "2"}, {"210", "D", "2"}, {"208", "E", ""}}));
    // The same file is imported twice. DP is emptied on each pass, so the second run starts from
    // the same state as the first.
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        ScriptedMessages msgs;
        // ScriptedMessages fails the test on any message not declared here, so in the non-debug
        // pass the silence is checked too.
        if (debug)
            msgs.Expect(MsgKind::Error).Details("Неопознанное неудаляемое\r\n205  A|Z");
        TDbfFile source(path);
        Cursor dp("DP"), dpt("DPT");
        dp.Open();
        dpt.Open();
        dp.EmptyTable();
        TImportRun run;
        run.Errors().SetFolder(dir.path());
        TClipperMemVarList deductions, prof;
        // The deduction and PROF lists stay empty, so only DOPLAT's own fields drive the result.
        ImportKinds(source, dp, dpt, deductions, prof, run, debug);
        // All five rows land in DP, including 205, whose type is unknown.
        EXPECT_EQ(dp.RecordCount(), 5);
        EXPECT_EQ(run.Errors().ErrorCount(), 0);
    }
}

TEST(ImportMappings, FlagsGiveTheIntegerListBytes)
{
    QByteArray flags(200, '0');
    flags[2] = '1';
    flags[198] = '1';
    // The blob is a 32-bit little-endian count followed by 32-bit items. Here the count is 2, then
    // position 3 (index 2) and position 199 (0xc7, index 198).
    EXPECT_EQ(FlagsToInfo(flags).toHex(),
        QByteArray("02000000"
                   "03000000"
                   "c7000000"));
    // With no flag set the blob still holds a zero count rather than being empty.
    EXPECT_EQ(FlagsToInfo(QByteArray(200, '0')).toHex(), QByteArray("00000000"));
}

namespace {

// The DP and DPT rows of the kinds, with the run's errors and counters.
struct KindsRun {
    // DP and DPT rows rendered as text, plus the PROF list as "name=value" entries.
    QStringList dp, dpt, prof;
    // The run's "DPT" counter, which the tests read as the number of DPT rows that could not be
    // written.
    int dptFailed = 0;
    int errors = 0;
};

// takenDpt pre-seeds a DPT row with that NUM, so the import's own table of the same number
// collides with it. Zero adds none.
KindsRun RunKinds(const QString& folder, const std::vector<std::vector<QByteArray>>& rows,
    const TClipperMemVarList& deductions, int takenDpt = 0)
{
    const QString path = QDir(folder).filePath("DOPLAT.DBF");
    // The column order differs from the other DOPLAT test. Each row's values follow this order:
    // KODD NAZV NLTNAL FTABL FUDERNAL FORMULA STADIAF STADIAD, then the rest.
    WriteBytes(path,
        DbfBytes({{"KODD", 'N', 3}, {"NAZV", 'C', 10}, {"NLTNAL", 'C', 200}, {"FTABL", 'L', 1}, {"FUDERNAL", 'L', 1},
                     {"FORMULA", 'C', 1}, {"STADIAF", 'C', 1}, {"STADIAD", 'C', 1}, {"OTM", 'C', 1},
                     {"FDELETED", 'L', 1}, {"DOPNOMER", 'C', 4}, {"PROZENT", 'N', 6, 2}, {"FBALANS", 'L', 1},
                     {"FDAYCLOCK", 'L', 1}, {"FRAZOV", 'L', 1}},
            rows));
    TDbfFile source(path);
    Cursor dp("DP"), dpt("DPT");
    dp.Open();
    dpt.Open();
    dp.EmptyTable();
    dpt.EmptyTable();
    // The seeded row has TIP 0 and no DOPNUM, so it appears in the dump as "NUM TIP=0 DOPNUM=null
    // []".
    if (takenDpt > 0)
        AppendRecordValues(dpt, 0, {"NUM", "TIP"}, {Variant(takenDpt), Variant(0)});
    TImportRun run;
    run.Errors().SetFolder(folder);
    // An empty idle callback, so the import's progress calls do nothing.
    run.OnIdle = [] {};
    TClipperMemVarList prof;
    ImportKinds(source, dp, dpt, deductions, prof, run, false);
    KindsRun out;
    // DP is walked in cursor order, and the expected lists below are written in KODD order.
    for (dp.First(); !dp.Eof(); dp.Next())
        out.dp << QStringLiteral("%1 TIP=%2 FORMULA=%3 STADIAF=%4 STADIAD=%5 NAKOPL=%6 TABL=%7 VLIST=%8")
                      .arg(dp["DOPNUM"].AsInteger())
                      .arg(dp["TIP"].AsInteger())
                      .arg(dp["FORMULA"].AsInteger())
                      .arg(dp["STADIAF"].AsInteger())
                      .arg(dp["STADIAD"].AsInteger())
                      .arg(dp["NAKOPL"].AsBoolean())
                      .arg(dp["TABL"].AsInteger())
                      .arg(dp["VLIST"].AsInteger());
    for (dpt.First(); !dpt.Eof(); dpt.Next()) {
        QStringList items;
        // A DPT row without INFO is shown with empty brackets rather than failing on the blob
        // read.
        if (!dpt["INFO"].IsNull())
            for (int i : Items(dpt["INFO"].AsBlob()))
                items << QString::number(i);
        out.dpt << QStringLiteral("%1 TIP=%2 DOPNUM=%3 [%4]")
                       .arg(dpt["NUM"].AsInteger())
                       .arg(dpt["TIP"].AsInteger())
                       .arg(dpt["DOPNUM"].IsNull() ? QStringLiteral("null") : dpt["DOPNUM"].AsString())
                       .arg(items.join(','));
    }
    for (int i = 0; i < prof.Count(); ++i)
        out.prof << prof.Items(i).Name + QLatin1Char('=') + prof.Items(i).Value.AsString();
    // Read after the import so that failed DPT writes are counted.
    out.dptFailed = run.Counter("DPT");
    out.errors = run.Errors().ErrorCount();
    return out;
}

} // namespace

// Deduction lists come from UD_VYCH<code> values. "200201" splits into 200 and 201 and becomes a
// DPT list row for kind 201 (VLIST=2). "20" is too short and gives nothing. The integer value for
// 207 gives the one logged error.
TEST_F(ImportKindsTest, KindsTakeRawBytesAndTheirDeductionLists)
{
    QTemporaryDir dir;
    TClipperMemVarList deductions;
    // Read in groups of three as by NumbersToInfo: "200", "201".
    deductions.SetValue("UD_VYCH201", QStringLiteral("200201"));
    deductions.SetValue("UD_VYCH202", QStringLiteral("20"));
    deductions.SetValue("UD_VYCH207", 123); // not a text: listed, no list
    // KODD NAZV NLTNAL FTABL FUDERNAL FORMULA STADIAF STADIAD
    const KindsRun r = RunKinds(dir.path(),
        {{"1", "A", "001", "T", "F", "\xB0", "\"", ""}, {"200", "B", "", "F", "F", "x", "$", "!"},
            {"201", "C", "", "F", "F", "", " ", " "}, {"202", "D", "", "F", "F", "", "", ""},
            {"207", "E", "", "F", "T"}},
        deductions);
    // Kind 1's FORMULA is the raw byte's code (0xB0 = 176), and its flag text "001" gives DPT row
    // 1 with item 3, so TABL=1.
    EXPECT_EQ(Lines(r.dp),
        Lines(QStringList({"1 TIP=2 FORMULA=176 STADIAF=1 STADIAD=-1 NAKOPL=0 TABL=1 VLIST=0",
            "200 TIP=9 FORMULA=4097 STADIAF=203 STADIAD=0 NAKOPL=1 TABL=0 VLIST=0",
            "201 TIP=10 FORMULA=0 STADIAF=200 STADIAD=-1 NAKOPL=0 TABL=0 VLIST=2",
            "202 TIP=11 FORMULA=0 STADIAF=200 STADIAD=-1 NAKOPL=0 TABL=0 VLIST=0",
            "207 TIP=12 FORMULA=0 STADIAF=200 STADIAD=-1 NAKOPL=0 TABL=0 VLIST=0"})));
    // The list of 201 although FUDERNAL is false; DOPNUM stays empty there.
    EXPECT_EQ(Lines(r.dpt), Lines(QStringList({"1 TIP=0 DOPNUM=1 [3]", "2 TIP=1 DOPNUM=null [200,201]"})));
    // The only logged error is the non-text value of UD_VYCH207.
    EXPECT_EQ(r.errors, 1);
}

// When a kind's DPT row cannot be written, its DP row keeps TABL=0 instead of pointing at someone
// else's table.
TEST_F(ImportKindsTest, AFailedTableRowIsNotReferenced)
{
    QTemporaryDir dir;
    // Table number 2 is taken, so the second kind's table cannot be written.
    const KindsRun r = RunKinds(
        dir.path(), {{"1", "A", "1", "T", "F"}, {"2", "B", "01", "T", "F"}, {"3", "C", "", "F", "F"}}, {}, 2);
    // Kind 1 takes table 1. Kind 2 would take table 2, which is already used by the seeded row, so
    // its TABL stays 0 and kind 3 has no flags at all.
    EXPECT_EQ(Lines(r.dp),
        Lines(QStringList({"1 TIP=2 FORMULA=0 STADIAF=0 STADIAD=-1 NAKOPL=0 TABL=1 VLIST=0",
            "2 TIP=3 FORMULA=0 STADIAF=0 STADIAD=-1 NAKOPL=0 TABL=0 VLIST=0",
            "3 TIP=4 FORMULA=0 STADIAF=0 STADIAD=-1 NAKOPL=0 TABL=0 VLIST=0"})));
    // The second line is the seeded row, not one written by the import.
    EXPECT_EQ(Lines(r.dpt), Lines(QStringList({"1 TIP=0 DOPNUM=1 [1]", "2 TIP=0 DOPNUM=null []"})));
    // One DPT write failed and was counted; the same failure is the run's one logged error.
    EXPECT_EQ(r.dptFailed, 1);
    EXPECT_EQ(r.errors, 1);
}

// A kind whose own row fails takes its tables and its PROF bit with it:
// no orphan DPT rows, no cards' entries of a kind that does not exist.
TEST_F(ImportKindsTest, AKindIsWrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    QByteArray first(200, '0'), second(200, '0');
    // Index 0 gives list item 1. The last character, '5', is not a list item: it becomes a PROF
    // entry named "5" pointing at kind 205.
    first[0] = '1';
    first[199] = '5';
    second[1] = '1';
    second[199] = '3';
    // The second row repeats the code: its DP row violates the key.
    const KindsRun r = RunKinds(dir.path(), {{"205", "A", first, "T", "F"}, {"205", "B", second, "T", "F"}}, {});
    // The second 205 is rejected as a duplicate, so only the first kind, its table [1] and its
    // PROF entry remain. The second's table [2] and PROF "3" are not written.
    EXPECT_EQ(Lines(r.dp), Lines(QStringList({"205 TIP=0 FORMULA=0 STADIAF=200 STADIAD=-1 NAKOPL=0 TABL=1 VLIST=0"})));
    EXPECT_EQ(Lines(r.dpt), Lines(QStringList({"1 TIP=0 DOPNUM=205 [1]"})));
    EXPECT_EQ(r.prof, QStringList({"5=205"}));
    EXPECT_EQ(r.errors, 1);
}

namespace {

// Same context as ImportKindsTest, for the card tables SR and SRD.
class ImportCardsTest : public AppContextTest {};

} // namespace

// Five source cards go in; the one with COD "x1" fails. The four written cards are numbered 1 to 4
// in TABNUM, while SNUM keeps the source TABN.
TEST_F(ImportCardsTest, CardsAndTheirPermanentAccruals)
{
    QTemporaryDir dir;
    // The first row fills DOPL1..DOPL6 with "-1", "abc", "", "1.5", "inf" and "12". Only the last
    // is expected to become an accrual.
    const QString path = QDir(dir.path()).filePath("SR.DBF");
    // TABN COD FDELETED KSOP OKL MINZARP CALENDAR DOPL1 SUM1 .. DOPL6 SUM6 PROF
    WriteBytes(path,
        DbfBytes({{"TABN", 'N', 5}, {"COD", 'N', 3}, {"FDELETED", 'L', 1}, {"KSOP", 'N', 1}, {"OKL", 'N', 9, 2},
                     {"MINZARP", 'C', 1}, {"CALENDAR", 'N', 2}, {"DOPL1", 'C', 3}, {"SUM1", 'N', 7}, {"DOPL2", 'C', 3},
                     {"SUM2", 'N', 7}, {"DOPL3", 'C', 3}, {"SUM3", 'N', 7}, {"DOPL4", 'C', 3}, {"SUM4", 'N', 7},
                     {"DOPL5", 'C', 3}, {"SUM5", 'N', 7}, {"DOPL6", 'C', 3}, {"SUM6", 'N', 7}, {"PROF", 'C', 1},
                     {"FIO", 'C', 10}, {"TABNOMER", 'C', 5}, {"AVAN", 'N', 5}, {"VYCHET", 'N', 5}, {"LGOTAPN", 'N', 5},
                     {"SPNTABL", 'N', 1}},
            {{"1", "1", "F", "0", "0", "", "0", "-1", "5", "abc", "6", "", "1", "1.5", "2", "inf", "3", "12", "7",
                 "\x81"},
                // Fails: its department is no number.
                {"2", "x1", "F", "0", "10", "", "0", "40", "9"}, {"3", "2", "T", "1", "0.01", "A", "1"},
                {"4", "2", "F", "2", "-5", "", "9"}, {"5", "2", "F", "5", "100", "", "10"}}));
    // The import date passed below is 31 May 1999. Released cards get 30 Apr 1999, the last day of
    // the month before.
    TDbfFile source(path);
    Cursor sr("SR"), srd("SRD");
    sr.Open();
    srd.Open();
    sr.EmptyTable();
    srd.EmptyTable();
    TImportRun run;
    run.Errors().SetFolder(dir.path());
    run.OnIdle = [] {};
    TClipperMemVarList prof;
    // PROF entries name a bit and point at a kind. Card 1's PROF byte is expected to add an
    // accrual of kind 210 with zero sum and percent.
    prof.SetValue("1", 210);
    prof.SetValue("7", 213);
    // Source cards, target cursors, PROF list, import date and run are passed in that order.
    ImportCards(source, sr, srd, prof, EncodeDate(1999, 5, 31), run);

    // Cards and accruals are rendered as text in cursor order to compare whole rows.
    QStringList cards, accruals;
    for (sr.First(); !sr.Eof(); sr.Next())
        cards << QStringLiteral("%1 SNUM=%2 PODR=%3 OLDPODR=%4 KSOP=%5 MINZARP=%6 CALENDAR=%7 RELEASED=%8")
                     .arg(sr["TABNUM"].AsInteger())
                     .arg(sr["SNUM"].AsInteger())
                     .arg(sr["PODR"].AsInteger())
                     .arg(sr["OLDPODR"].AsInteger())
                     .arg(sr["KSOP"].AsInteger())
                     .arg(sr["MINZARP"].AsInteger())
                     .arg(sr["CALENDAR"].AsInteger())
                     .arg(sr["DATERELEASE"].IsNull() ? QStringLiteral("-")
                                                     : QString::number(sr["DATERELEASE"].AsDateTime()));
    for (srd.First(); !srd.Eof(); srd.Next())
        accruals << QStringLiteral("%1 %2 %3 %4")
                        .arg(srd["TABNUM"].AsInteger())
                        .arg(srd["DOPNUM"].AsInteger())
                        .arg(srd["SUM"].AsFloat())
                        .arg(srd["PROC"].AsFloat());
    // The release date that cards SNUM 1 and 4 are expected to carry.
    const QString released = QString::number(EncodeDate(1999, 4, 30));
    EXPECT_EQ(Lines(cards),
        Lines(QStringList({"1 SNUM=1 PODR=1 OLDPODR=0 KSOP=2 MINZARP=0 CALENDAR=0 RELEASED=" + released,
            "2 SNUM=3 PODR=0 OLDPODR=2 KSOP=1 MINZARP=33 CALENDAR=0 RELEASED=-",
            "3 SNUM=4 PODR=2 OLDPODR=0 KSOP=0 MINZARP=0 CALENDAR=8 RELEASED=" + released,
            "4 SNUM=5 PODR=2 OLDPODR=0 KSOP=0 MINZARP=0 CALENDAR=0 RELEASED=-"})));
    // Only DOPL6 "12" and PROF bit 128; nothing of the failed card.
    EXPECT_EQ(Lines(accruals), Lines(QStringList({"1 12 7 7", "1 210 0 0"})));
    // The card with the non-numeric department is counted as failed. It is also the run's one
    // logged error, and it leaves no SRD rows behind.
    EXPECT_EQ(run.Counter("SR"), 1);
    EXPECT_EQ(run.Errors().ErrorCount(), 1);
}
