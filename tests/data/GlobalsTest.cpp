/*
 * Checks the program's global settings: the Cfg record, the INI in the data folder and the one in
 * the program folder, the run state kept under [Errors], the work folders, and the copying of
 * shipped templates. Before each test the fixture turns INI saving off, closes the program INI,
 * calls InitGlobals and sets the data folder; afterwards it undoes the globals, the current user
 * and the position providers. A fake clock fixes today for defaults and saved dates. Restart
 * replays the start-up order, showing which values survive on disk. Most saves write only while
 * IniSavingEnabled is true, but the run state is written regardless.
 */
#include "data/Globals.h"
#include "foundation/DateFuncs.h"
#include "foundation/FileFuncs.h"
#include "foundation/FileList.h"
#include "foundation/IniFiles.h"
#include "platform/Codec.h"
#include "platform/ProgramFolder.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The clock runs 0.4 of a day past this date, and the date settings still equal it, so they keep
// only the date part.
const TDateTime kToday = EncodeDate(2024, 3, 15);

class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saving starts off, so tests that never turn it on leave no INI behind. The program INI
        // is closed so that nothing from the previous test stays open.
        IniSavingEnabled = false;
        CloseProgramIni();
        InitGlobals();
        SetDataFolder(dataDir.path());
    }
    void TearDown() override
    {
        // Undoes every global the tests change, including CurrentUser and both position providers,
        // because those outlive the fixture.
        DoneGlobals();
        CloseProgramIni();
        IniSavingEnabled = false;
        CurrentUser = 0;
        SetTNPositionProvider({});
        SetDNPositionProvider({});
    }

    // The data INI is named after the program and lies in the temporary data folder. The program
    // INI lies in the fake program folder, whose Path already ends in a slash.
    QString DataIniPath() const { return dataDir.path() + QLatin1Char('/') + ProgramName() + QStringLiteral(".ini"); }
    QString ProgramIniPath() const { return prog.Path() + ProgramName() + QStringLiteral(".ini"); }
    // INI files hold CP1251 bytes, so the helpers convert text in both directions.
    static QString FileText(const QString& path) { return FromCp1251(ReadFileBytes(path)); }
    void WriteDataIni(const QString& text) { WriteFileBytes(DataIniPath(), ToCp1251(text)); }

    // A later run: the program starts again and reads what the files hold.
    void Restart()
    {
        // The globals are rebuilt first and the files are then read in start-up order. The data
        // folder must be set before LoadDataConfiguration, which throws when there is none.
        DoneGlobals();
        CloseProgramIni();
        InitGlobals();
        SetDataFolder(dataDir.path());
        ReadErrorsSection();
        LoadDataConfiguration();
        ReloadUserSettings();
    }

    // Members are built in order: the clock, then the program folder, then the data folder. SetUp
    // runs only after all three exist.
    ScopedFakeClock clock{kToday + 0.4};
    ScopedProgramFolder prog;
    QTemporaryDir dataDir;
};

TEST_F(GlobalsTest, WithoutIniFilesEverySettingKeepsItsDefault)
{
    // Nothing is on disk, so every value is its default. Dates follow the fake today or the first
    // of January 1995, LastDate stays 0, and the counters keep their built-in numbers.
    ReadErrorsSection();
    LoadDataConfiguration();
    ReloadUserSettings();

    EXPECT_EQ(StartDate, kToday);
    EXPECT_EQ(Cfg.BegDate, EncodeDate(1995, 1, 1));
    EXPECT_EQ(Cfg.BegPeriod, EncodeDate(1995, 1, 1));
    EXPECT_EQ(Cfg.EndPeriod, kToday);
    EXPECT_EQ(Cfg.Workdate, kToday);
    EXPECT_EQ(Cfg.LastDate, 0.0);
    EXPECT_EQ(Cfg.NaimGlBuh, QStringLiteral("Гл. бухгалтер"));
    EXPECT_EQ(Cfg.NaimDirector, QStringLiteral("Директор"));
    EXPECT_EQ(Cfg.Rub, QStringLiteral("руб."));
    EXPECT_EQ(Cfg.Kop, QStringLiteral("коп."));
    EXPECT_EQ(Cfg.CurrencyDivider, QStringLiteral("-"));
    EXPECT_EQ(Cfg.Password, QStringLiteral("Marigold"));
    EXPECT_FALSE(Cfg.PassCheck);
    EXPECT_EQ(Cfg.RoundS, 1.0);
    EXPECT_TRUE(Cfg.Round);
    EXPECT_FALSE(Cfg.RoundB);
    EXPECT_TRUE(Cfg.AutoCalc);
    EXPECT_TRUE(Cfg.PNInt);
    EXPECT_EQ(Cfg.MinUderNum, 200);
    EXPECT_EQ(Cfg.NumYears, 2);
    EXPECT_EQ(Cfg.NumFullYears, 2);
    EXPECT_EQ(Cfg.DecimalPos, 2);
    EXPECT_EQ(Cfg.Version, 0);
    EXPECT_EQ(Cfg.Error, 0);
    // Reading writes nothing.
    EXPECT_FALSE(QFileInfo::exists(DataIniPath()));
    EXPECT_FALSE(QFileInfo::exists(ProgramIniPath()));
}

TEST_F(GlobalsTest, StartUpMakesTheWorkFoldersAndTheProcessObjects)
{
    // Both folder paths end in a slash, and TmpTableName is a name inside TMP. InitGlobals has
    // already created both folders.
    EXPECT_EQ(TMP, prog.Path() + QStringLiteral("TMP/"));
    EXPECT_EQ(TxtDir, prog.Path() + QStringLiteral("TXT/"));
    EXPECT_EQ(TmpTableName, prog.Path() + QStringLiteral("TMP/TMP"));
    EXPECT_TRUE(QFileInfo(TMP).isDir());
    EXPECT_TRUE(QFileInfo(TxtDir).isDir());
    EXPECT_NE(GlobalOwner(), nullptr);
    // An entry is added so that the check after the second InitGlobals shows the list starting
    // empty again.
    GlobalFileList().append(QStringLiteral("x"));

    // After DoneGlobals the paths are empty, and asking for the file list or the data INI throws
    // until InitGlobals runs again.
    DoneGlobals();
    EXPECT_TRUE(TMP.isEmpty());
    EXPECT_TRUE(TxtDir.isEmpty());
    EXPECT_THROW(GlobalFileList(), EAppException);
    EXPECT_THROW(DataIni(), EAppException);
    InitGlobals();
    EXPECT_TRUE(GlobalFileList().isEmpty());
}

TEST_F(GlobalsTest, RunStateReachesTheDiskWhileSavingIsOff)
{
    ASSERT_FALSE(IniSavingEnabled);
    // The run state reaches the program INI's [Errors] section even with saving off. rsStarting
    // stores 1, and each of the three -1 calls raises the count, ending at 4.
    SetRunState(rsStarting);
    EXPECT_TRUE(FileText(ProgramIniPath()).contains(QStringLiteral("[Errors]\r\nError=1\r\n")));
    SetRunState(-1);
    SetRunState(-1);
    SetRunState(-1);
    EXPECT_EQ(Cfg.Error, 4);
    EXPECT_TRUE(FileText(ProgramIniPath()).contains(QStringLiteral("[Errors]\r\nError=4\r\n")));

    // Restart reads the count back from disk. rsClean stores 0, which the next start reads in
    // turn.
    Restart();
    EXPECT_EQ(Cfg.Error, 4);
    SetRunState(rsClean);
    Restart();
    EXPECT_EQ(Cfg.Error, 0);
}

TEST_F(GlobalsTest, BegDateMovesBackToTheWorkingMonth)
{
    struct Row {
        const char* name;
        const char* workdate;
        const char* begDate;
        TDateTime expected;
    };
    // Every row ends on the first of a month. When BegDate lies after the working month, it moves
    // back to the first of the working month; 1996-04-01 with work date 1996-03-15, for example,
    // gives 1996-03-01. Otherwise it becomes the first of its own month.
    const Row rows[] = {
        {"work month before", "19960315", "19960401", EncodeDate(1996, 3, 1)},
        {"same month", "19960415", "19960410", EncodeDate(1996, 4, 1)},
        {"work month after", "19960515", "19960401", EncodeDate(1996, 4, 1)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteDataIni(QStringLiteral("[Configuration]\r\nBegDate=%1\r\nWorkdate=%2\r\n")
                         .arg(QLatin1String(r.begDate), QLatin1String(r.workdate)));
        SetDataFolder(dataDir.path());
        LoadDataConfiguration();
        EXPECT_EQ(Cfg.BegDate, r.expected);
        EXPECT_EQ(Cfg.Workdate, StoD(QLatin1String(r.workdate)));
    }
}

TEST_F(GlobalsTest, RoundingStepIsReadWithEitherSeparatorAndSurvivesARestart)
{
    struct Row {
        const char* name;
        const char* stored;
        double expected;
    };
    // A comma or a point is accepted as the decimal separator, with or without quotes. An empty
    // value leaves the step as it was, which is why SetCfgDefaults runs before each load.
    const Row rows[] = {
        {"legacy comma, quoted", "\"0,5\"", 0.5},
        {"point", "0.25", 0.25},
        {"comma unquoted", "0,1", 0.1},
        {"missing value keeps the default", "", 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteDataIni(QStringLiteral("[Configuration]\r\nRoundS=%1\r\n").arg(QLatin1String(r.stored)));
        SetDataFolder(dataDir.path());
        SetCfgDefaults(Cfg);
        LoadDataConfiguration();
        EXPECT_DOUBLE_EQ(Cfg.RoundS, r.expected);
    }

    // Entered in the settings, saved at exit, read at the next start.
    IniSavingEnabled = true;
    // The save writes the quoted form with a comma, which the first row shows is read back as 0.5.
    Cfg.RoundS = 0.5;
    SaveSettings();
    EXPECT_TRUE(FileText(DataIniPath()).contains(QStringLiteral("RoundS=\"0,5\"")));
    Restart();
    EXPECT_DOUBLE_EQ(Cfg.RoundS, 0.5);
}

TEST_F(GlobalsTest, RoundingStepOfZeroOrLessBecomesOneAndIsReportedOnce)
{
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning).Containing(QStringLiteral("шаг округления"));
    // A step of 0, and later one of −2.5, is replaced by 1. The single log entry shows that the
    // warning appears only once across both loads.
    WriteDataIni(QStringLiteral("[Configuration]\r\nRoundS=\"0\"\r\n"));
    SetDataFolder(dataDir.path());
    LoadDataConfiguration();
    EXPECT_EQ(Cfg.RoundS, 1.0);

    WriteDataIni(QStringLiteral("[Configuration]\r\nRoundS=\"-2,5\"\r\n"));
    SetDataFolder(dataDir.path());
    LoadDataConfiguration();
    EXPECT_EQ(Cfg.RoundS, 1.0);
    EXPECT_EQ(msgs.Log().size(), 1);

    // The mended step is written back at the next save.
    IniSavingEnabled = true;
    SaveDataConfiguration();
    EXPECT_TRUE(FileText(DataIniPath()).contains(QStringLiteral("RoundS=\"1\"")));
}

TEST_F(GlobalsTest, FirstSaveWritesEveryEntryInItsOrder)
{
    SaveDataConfiguration();
    EXPECT_FALSE(QFileInfo::exists(DataIniPath())) << "written while saving was off";

    // After Version is set, the keys come out in CfgDataFields order, the dates as yyyymmdd digits
    // (today gives 20240315) and the strings in quotes.
    IniSavingEnabled = true;
    Cfg.Version = 10001;
    SaveDataConfiguration();
    TMemIniFile ini(DataIniPath());
    QStringList keys;
    ini.ReadSection(QStringLiteral("Configuration"), keys);
    QStringList expected;
    for (const CfgFieldDesc& d : CfgDataFields)
        expected.append(QString::fromLatin1(d.Name));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuration"), QStringLiteral("Version"), {}), QStringLiteral("10001"));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Configuration"), QStringLiteral("Workdate"), {}), QStringLiteral("20240315"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Configuration"), QStringLiteral("NaimGlBuh"), {}),
        QStringLiteral("\"Гл. бухгалтер\""));
}

TEST_F(GlobalsTest, FullDiskAtTheSaveNamesTheDataIniAndIsToldOnce)
{
    IniSavingEnabled = true;
    SaveDataConfiguration();
    // The bytes saved before the failure show that a full disk leaves the file exactly as it was.
    const QByteArray before = ReadFileBytes(DataIniPath());
    Cfg.NaimDirector = QStringLiteral("Генеральный директор");
    {
        ScriptedMessages msgs;
        ScopedFullDisk full;
        // EDiskFull carries the whole message, including the data INI's path, and no message box
        // is raised, so the log stays empty.
        try {
            SaveDataConfiguration();
            ADD_FAILURE() << "no EDiskFull";
        } catch (const EDiskFull& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Недостаточно места на диске, файл не записан:\r\n") + DataIniPath());
        }
        SetDataFolder(QString()); // the data INI is closed on the full disk: nothing more is said
        EXPECT_EQ(msgs.Log().size(), 0);
    }
    EXPECT_EQ(ReadFileBytes(DataIniPath()), before);
}

TEST_F(GlobalsTest, TwoCopiesOnOneDataFolderKeepEachOthersChanges)
{
    IniSavingEnabled = true;
    Cfg.Version = 10001;
    SaveDataConfiguration();

    // Both copies load from one TIniFile. Each save writes back only what that copy changed since
    // its load, so b's save does not restore the Workdate it had loaded over a's change.
    TIniFile ini(DataIniPath());
    Tcfg a, aLoaded, b, bLoaded;
    SetCfgDefaults(a);
    SetCfgDefaults(b);
    LoadDataConfiguration(ini, a, aLoaded);
    LoadDataConfiguration(ini, b, bLoaded);

    a.Workdate = EncodeDate(2024, 4, 1);
    SaveDataConfiguration(ini, a, aLoaded);
    b.RoundS = 0.1;
    SaveDataConfiguration(ini, b, bLoaded); // b never touched the working date

    // A third load through a fresh TIniFile sees both changes and the version.
    Tcfg c, cLoaded;
    SetCfgDefaults(c);
    TIniFile fresh(DataIniPath());
    LoadDataConfiguration(fresh, c, cLoaded);
    EXPECT_EQ(c.Workdate, EncodeDate(2024, 4, 1));
    EXPECT_DOUBLE_EQ(c.RoundS, 0.1);
    EXPECT_EQ(c.Version, 10001);
}

TEST_F(GlobalsTest, ChangeOfAnotherProgramSurvivesOurSave)
{
    IniSavingEnabled = true;
    Cfg.Version = 10001;
    SaveDataConfiguration();

    // Another workstation moves the period while this copy runs.
    QString text = FileText(DataIniPath());
    text.replace(QStringLiteral("Workdate=20240315"), QStringLiteral("Workdate=20240501"));
    // The ASSERT confirms the replacement happened, so the checks below really test a change made
    // outside.
    ASSERT_TRUE(text.contains(QStringLiteral("Workdate=20240501")));
    text.append(QStringLiteral("[Other]\r\nKey=1\r\n"));
    WriteDataIni(text);

    Cfg.NaimDirector = QStringLiteral("Генеральный директор");
    // The save keeps the outside Workdate and the foreign section while adding the changed
    // director name, and Cfg.Workdate in memory stays today.
    SaveSettings();

    const QString after = FileText(DataIniPath());
    EXPECT_TRUE(after.contains(QStringLiteral("Workdate=20240501")));
    EXPECT_TRUE(after.contains(QStringLiteral("NaimDirector=\"Генеральный директор\"")));
    EXPECT_TRUE(after.contains(QStringLiteral("[Other]")));
    EXPECT_EQ(Cfg.Workdate, kToday) << "our own working date is not changed under us";
}

TEST_F(GlobalsTest, ClearedCurrencyWordComesBackAsTheDefault)
{
    // An empty stored text keeps the current value (the INI persistence's
    // rule), so a cleared word returns as its default after a restart.
    IniSavingEnabled = true;
    Cfg.Rub = QString();
    SaveSettings();
    // The empty value is stored as two quotes.
    EXPECT_TRUE(FileText(DataIniPath()).contains(QStringLiteral("Rub=\"\"")));
    Restart();
    EXPECT_EQ(Cfg.Rub, QStringLiteral("руб."));
}

TEST_F(GlobalsTest, UserSettingsGoToTheUsersSectionWithTheWindowsPositions)
{
    CurrentUser = 3;
    Cfg.FioVid = 2;
    Cfg.PassCheck = true;
    Cfg.ScaleBy = 120;
    Cfg.LastDate = kToday;
    // The providers supply the windows' positions. They are only consulted when saving is on,
    // since TNPosition stays 0 after the first save.
    SetTNPositionProvider([] { return 77; });
    SetDNPositionProvider([] { return 205; });

    SaveUserSettings();
    EXPECT_FALSE(QFileInfo::exists(ProgramIniPath())) << "written while saving was off";
    EXPECT_EQ(Cfg.TNPosition, 0);

    IniSavingEnabled = true;
    SaveUserSettings();
    EXPECT_EQ(Cfg.TNPosition, 77);
    EXPECT_EQ(Cfg.DNPosition, 205);
    const QString text = FileText(ProgramIniPath());
    // The date and the scale go to [Configuration] in the program INI, and the positions go to a
    // section named after CurrentUser, here User3.
    EXPECT_TRUE(text.contains(QStringLiteral("[Configuration]\r\nLastDate=20240315\r\nScaleBy=120\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[User3]\r\nTNPosition=77\r\nDNPosition=205\r\n")));

    Restart();
    CurrentUser = 3;
    ReloadUserSettings();
    EXPECT_EQ(Cfg.TNPosition, 77);
    EXPECT_EQ(Cfg.DNPosition, 205);
    EXPECT_EQ(Cfg.FioVid, 2);
    EXPECT_TRUE(Cfg.PassCheck);
    EXPECT_EQ(Cfg.ScaleBy, 120);
    EXPECT_EQ(Cfg.LastDate, kToday);

    // Another user has a section of his own.
    CurrentUser = 0;
    // User 0 reads its own empty section. After SetCfgDefaults, both the positions and PassCheck
    // stay at their defaults, so PassCheck is kept per user.
    SetCfgDefaults(Cfg);
    ReloadUserSettings();
    EXPECT_EQ(UserSectionName(), QStringLiteral("User0"));
    EXPECT_EQ(Cfg.TNPosition, 0);
    EXPECT_FALSE(Cfg.PassCheck);
}

TEST_F(GlobalsTest, ProgramIniChangedOutsideIsReadAgain)
{
    IniSavingEnabled = true;
    SaveUserSettings();
    ASSERT_EQ(Cfg.FioVid, 0);
    QString text = FileText(ProgramIniPath());
    text.replace(QStringLiteral("FioVid=0"), QStringLiteral("FioVid=3"));
    WriteFileBytes(ProgramIniPath(), ToCp1251(text));
    // The reload reads the file again instead of a copy held in memory, so the FioVid of 3 edited
    // outside is seen.
    ReloadUserSettings();
    EXPECT_EQ(Cfg.FioVid, 3);
}

TEST_F(GlobalsTest, SettingsByName)
{
    Cfg.Version = 10001;
    Cfg.Error = 3;
    Cfg.LastDate = kToday;
    struct Row {
        const char* name;
        VarType type;
        Variant value;
    };
    const Row rows[] = {
        {"RoundS", VarType::Double, Variant(1.0)},
        {"rounds", VarType::Double, Variant(1.0)},
        {"PNInt", VarType::Boolean, Variant(true)},
        {"Version", VarType::Integer, Variant(10001)},
        {"Workdate", VarType::Date, Variant::FromDate(kToday)},
        {"Rub", VarType::String, Variant(QStringLiteral("руб."))},
        {"LastDate", VarType::Date, Variant::FromDate(kToday)},
        {"ScaleBy", VarType::Integer, Variant(0)},
        {"Error", VarType::Integer, Variant(3)},
    };
    // Names match regardless of letter case, so RoundS and rounds agree, and each value comes back
    // as a Variant of its setting's type.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Variant v = GetCFGVarValue(QString::fromLatin1(r.name));
        EXPECT_EQ(v.Type(), r.type);
        EXPECT_TRUE(v == r.value);
    }
    // The user's section is not searched.
    EXPECT_TRUE(GetCFGVarValue(QStringLiteral("TNPosition")).IsEmpty());
    EXPECT_TRUE(GetCFGVarValue(QStringLiteral("Password")).IsEmpty());
    EXPECT_TRUE(GetCFGVarValue(QStringLiteral("Nothing")).IsEmpty());
}

TEST_F(GlobalsTest, DataIniOfAnotherLetterCaseIsUsed)
{
    QTemporaryDir other;
    // The data INI's name differs only in letter case, yet it is found, and DataIni() reports the
    // file name as it is on disk.
    const QString upper = other.path() + QLatin1Char('/') + ProgramName().toUpper() + QStringLiteral(".INI");
    WriteFileBytes(upper, ToCp1251(QStringLiteral("[Configuration]\r\nVersion=10001\r\nTabnDirector=12\r\n")));
    SetDataFolder(other.path());
    EXPECT_EQ(DataFolder(), other.path() + QLatin1Char('/'));
    EXPECT_EQ(DataIni().FileName(), upper);
    LoadDataConfiguration();
    EXPECT_EQ(Cfg.Version, 10001);
    EXPECT_EQ(Cfg.TabnDirector, 12);

    SetDataFolder(QString());
    // With no data folder set, loading throws instead of falling back to defaults.
    EXPECT_THROW(LoadDataConfiguration(), EAppException);
}

TEST_F(GlobalsTest, NetworkSectionRoundTrip)
{
    IniSavingEnabled = true;
    LocalPath = QStringLiteral("/data/local");
    NetworkPath = QStringLiteral("//server/qor");
    DriverLocalPath = QStringLiteral("STANDARD");
    // The paths go to the program INI, and UpdateFile flushes them. After Restart they stay empty
    // until ReadNetWorkCFG reads them back, and a path that was never set stays empty.
    WriteNetWorkCFG();
    ProgramIni().UpdateFile();
    Restart();
    EXPECT_TRUE(LocalPath.isEmpty());
    ReadNetWorkCFG();
    EXPECT_EQ(LocalPath, QStringLiteral("/data/local"));
    EXPECT_EQ(NetworkPath, QStringLiteral("//server/qor"));
    EXPECT_EQ(DriverLocalPath, QStringLiteral("STANDARD"));
    EXPECT_TRUE(DriverNetworkPath.isEmpty());
}

TEST(GlobalsRunState, FailedWriteIsReportedAndTheWorkGoesOn)
{
    QTemporaryDir dir;
    // The program folder lies under a plain file: nothing can be written there.
    WriteFileBytes(dir.path() + QStringLiteral("/file"), "x");
    SetProgramFolder(dir.path() + QStringLiteral("/file/sub"));
    CloseProgramIni();
    {
        ScriptedMessages msgs;
        // The failed write raises one error with this title, and Cfg.Error still takes the new
        // state.
        msgs.Expect(MsgKind::Error).Title(QStringLiteral("Не могу записать состояние программы"));
        SetRunState(rsStarting);
        EXPECT_EQ(Cfg.Error, rsStarting);
        // The INI's own last attempt when it is closed.
        msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Не удается записать файл"));
        CloseProgramIni();
    }
    // This test has no fixture, so the program folder and Cfg.Error are put back by hand.
    SetProgramFolder(QString());
    Cfg.Error = 0;
}

// A program folder away from the program gets the shipped templates it
// lacks; a template the clerk changed, in whatever letter case, stays.
TEST(CopyShippedTextsTest, CopiesOnlyWhatTheTextFolderLacks)
{
    QTemporaryDir shipped, txt;
    WriteFileBytes(shipped.filePath(QStringLiteral("RV.dcf")), "shipped RV");
    WriteFileBytes(shipped.filePath(QStringLiteral("CatList.cfg")), "shipped list");
    WriteFileBytes(txt.filePath(QStringLiteral("rv.DCF")), "the clerk's RV");
    ScriptedMessages msgs;
    // rv.DCF matches RV.dcf regardless of letter case, so only CatList.cfg is copied, and the
    // clerk's text is left as it was.
    CopyShippedTexts(shipped.path(), txt.path());
    EXPECT_EQ(ReadFileBytes(txt.filePath(QStringLiteral("CatList.cfg"))), "shipped list");
    EXPECT_EQ(ReadFileBytes(txt.filePath(QStringLiteral("rv.DCF"))), "the clerk's RV");
    EXPECT_FALSE(QFileInfo::exists(txt.filePath(QStringLiteral("RV.dcf"))));
    CopyShippedTexts(txt.path(), txt.path()); // the program's own folder: nothing to do
    // The folder still holds just two files: the copied list and the clerk's template.
    EXPECT_EQ(QDir(txt.path()).entryList(QDir::Files).size(), 2);
}

// Templates that cannot be copied (a full disk fails them all alike) are
// said once, with their number, not once each.
TEST(CopyShippedTextsTest, FailedCopiesAreOneMessage)
{
    QTemporaryDir shipped, txt;
    // Each template meets a folder of its own name in the target, so all three copies fail the
    // same way.
    for (const char* name : {"A.dcf", "B.dcf", "C.dcf"}) {
        WriteFileBytes(shipped.filePath(QLatin1String(name)), "template");
        // A folder where the file would go: the copy fails.
        QDir(txt.path()).mkpath(QLatin1String(name) + QStringLiteral("/x"));
    }
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Не могу скопировать шаблоны в папку шаблонов"))
        .Containing(QStringLiteral("Не скопировано файлов: 3"));
    CopyShippedTexts(shipped.path(), txt.path());
}

} // namespace
