// The import on a synthetic predecessor folder (tests/support/OldFolder.h)
// against the committed references in tests/fixtures/import: every table it
// fills, the object store's rows, the settings, the counters and
// ImportEr.000. After a change of the import that is meant, rewrite them
// with QOR_UPDATE_GOLDEN=1 and commit them on their own.

#include "archive/ImportData.h"
#include "data/AppContext.h"
#include "data/CalcMethods.h"
#include "data/Calendar.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Rights.h"
#include "db/Cursor.h"
#include "db/Tables.h"
#include "foundation/IniFiles.h"
#include "foundation/IniPersist.h"
#include "platform/Codec.h"
#include "reports/RasVedImport.h"
#include "support/DataFolderFixture.h"
#include "support/NetworkDisk.h"
#include "support/OldFolder.h"
#include "support/OtherCopy.h"
#include "support/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds year-month-day text with the month and day padded to two digits and the year unpadded, so
// 1999, 3, 1 gives "1999-03-01", the form the reference files and the PN row expectation further
// down use.
QString DateText(TDateTime d)
{
    int y = 0, m = 0, day = 0;
    DecodeDate(d, y, m, day);
    return QStringLiteral("%1-%2-%3").arg(y).arg(m, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
}

// Turns one field into stable text for a dump: null gives "-", a boolean gives T or F, and a float
// gives up to 15 significant digits. A blob of the Bin table is quoted text for the user formula
// class and hex bytes for every other class. A blob of any other table is read as an integer list,
// so 1, 2, 3 becomes "[1,2,3]".
QString Show(const Field& f, const QString& table, int binClass)
{
    if (f.IsNull())
        return QStringLiteral("-");
    switch (f.Type()) {
    case FieldType::Date: return DateText(f.AsDateTime());
    case FieldType::Boolean: return f.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F");
    case FieldType::Float: return QString::number(f.AsFloat(), 'g', 15);
    case FieldType::Blob: {
        if (table == QStringLiteral("Bin"))
            return binClass == binUserFormulas ? QLatin1Char('"') + ReadTextBlob(f.AsBlob()) + QLatin1Char('"')
                                               : QString::fromLatin1(f.AsBlob().toHex());
        T_yqIntegerList list;
        ReadIntegerListBlob(f.AsBlob(), list);
        QStringList items;
        for (int i = 0; i < list.Count(); ++i)
            items << QString::number(list.GetInteger(i));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    default: return f.AsString();
    }
}

// Every field but the AutoInc numbers, row by row in the index's order.
QString DumpTable(const QString& table, const QString& index = QString())
{
    // Rows come in the order of the named index, so the dump only compares equal across runs if
    // the index gives a fixed order.
    Cursor c(table);
    c.SetIndexName(index);
    c.Open();
    QString out = QLatin1Char('[') + table + QStringLiteral("]\n");
    for (c.First(); !c.Eof(); c.Next()) {
        // Only tables with a CLASS column have a Bin class; the others pass -1, and Show reads the
        // class only when the table is Bin.
        const int binClass = c.FindField(QStringLiteral("CLASS")).IsValid() ? c.FieldByName("CLASS").AsInteger() : -1;
        QStringList row;
        for (int i = 0; i < c.FieldCount(); ++i) {
            const Field f = c.FieldAt(i);
            // Leaving the AutoInc fields out lets dumps taken after separate imports be compared
            // field by field.
            if (f.Type() != FieldType::AutoInc)
                row << f.Name() + QLatin1Char('=') + Show(f, table, binClass);
        }
        out += row.join(QLatin1Char(' ')) + QLatin1Char('\n');
    }
    return out;
}

QString DumpTables()
{
    QString out;
    // The tables are dumped in a fixed order, so the text can be compared with a committed
    // reference. Bin comes last and is walked through its own index.
    for (const char* t : {"SP", "DP", "DPT", "SR", "SRD", "PNT", "PN", "PNL", "VVARC", "VVOD", "NC", "NCARC"})
        out += DumpTable(QLatin1String(t));
    return out + DumpTable(QStringLiteral("Bin"), BinIndexName());
}

QString DumpSettings(TImportData& import)
{
    // Reads the live configuration after the import and a freshly defaulted one, used here only to
    // compare the password.
    const Tcfg& c = AppContext().Cfg;
    Tcfg defaults;
    SetCfgDefaults(defaults);
    const auto b = [](bool v) { return v ? QStringLiteral("T") : QStringLiteral("F"); };
    QString out = QStringLiteral("[Settings]\n");
    // A multi-argument arg call fills the remaining placeholders in order, so Rub, Kop, NaimGlBuh
    // and NaimDirector take %3 to %6.
    out += QStringLiteral("Workdate=%1 DecimalPos=%2 Rub=%3 Kop=%4 NaimGlBuh=%5 NaimDirector=%6\n")
               .arg(DateText(c.Workdate))
               .arg(c.DecimalPos)
               .arg(c.Rub, c.Kop, c.NaimGlBuh, c.NaimDirector);
    out += QStringLiteral("NumYears=%1 NumFullYears=%2 AutoCalc=%3 CalcCompare=%4 PNInt=%5\n")
               .arg(c.NumYears)
               .arg(c.NumFullYears)
               .arg(b(c.AutoCalc), b(c.CalcCompare), b(c.PNInt));
    // The password itself never goes into the dump, only whether it still equals the default.
    out += QStringLiteral("Round=%1 RoundB=%2 RoundS=%3 PassCheck=%4 DefaultPassword=%5\n")
               .arg(b(c.Round), b(c.RoundB))
               .arg(c.RoundS)
               .arg(b(c.PassCheck), b(c.Password == defaults.Password));
    out += QStringLiteral("[Counters]\n");
    // Counters are listed in the order the import run holds them, one name=value line each.
    const TClipperMemVarList& counters = import.Run().Counters();
    for (int i = 0; i < counters.Count(); ++i)
        out += counters.Items(i).Name + QLatin1Char('=') + counters.Items(i).Value.AsString() + QLatin1Char('\n');
    return out;
}

// Each test gets a fresh old folder in a temporary source directory and a separate temporary error
// folder. The import is aimed at the fixture's data folder.
class ImportDataTest : public AppContextTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so the data folder exists before PathTo is read from
        // it.
        AppContextTest::SetUp();
        WriteOldFolder(source.path());
        // Installs the old pay sheet importer for the duration of the test; TearDown clears it so
        // that no later test inherits it.
        SetPaySheetImporter(ImportOldPaySheet);
        import.PathFrom = source.path();
        import.PathTo = fx.DataPath();
        import.ErrorFolder = errors.path();
    }
    void TearDown() override
    {
        SetPaySheetImporter({});
        AppContextTest::TearDown();
    }
    QByteArray ErrorBytes(int n)
    {
        // Returns an empty array when the numbered error file does not exist, which the tests use
        // to tell that no list was written.
        QFile f(import.Run().Errors().FileName(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The import to its end, with the messages it shows on the way.
    void ImportToTheEnd()
    {
        // The scripted messages must arrive in the order they are expected here, so the replace
        // question, if any, must come before the two errors.
        ScriptedMessages msgs;
        // Over employees of an earlier import it asks first.
        if (Tables::RecordCount("SR", fx.DataPath()) > 0)
            msgs.Expect(MsgKind::Question).Title("Заменить данные программы данными QO (DOS)?").Yes();
        // The synthetic old folder holds these two accrual files that the import cannot identify,
        // and it reports one error message for each.
        for (const char* unknown : {"NC199913.DBF", "NC9905.DBF"})
            msgs.Expect(MsgKind::Error).Title("Неопознанный файл начислений:").Details(unknown);
        msgs.Expect(MsgKind::StandardBox).Containing("Импорт закончен");
        // ASSERT stops this helper only, so a failed import leaves the calling test to fail on its
        // own later checks.
        ASSERT_TRUE(import.Execute());
    }

    QTemporaryDir source, errors;
    TImportData import;
};

} // namespace

TEST_F(ImportDataTest, ImportsTheOldFolderAsTheReferencesSay)
{
    // Setting a password and PassCheck lets the settings reference show what the import does to
    // them.
    AppContext().Cfg.Password = QStringLiteral("Secret");
    AppContext().Cfg.PassCheck = true;
    AppContext().Cfg.CalcCompare = false;
    // Once the new data are in place a stop is not offered: no question comes.
    const auto stopLate = [&](const QString& s) {
        if (s == QStringLiteral("Обновление данных...")) {
            // The callback runs at each stage; at the update stage AskStop must return false
            // without showing a question, since no question is scripted.
            EXPECT_FALSE(import.AskStop());
        }
    };
    import.Run().OnStage = stopLate;
    ImportToTheEnd();
    ExpectReference(QStringLiteral("import"), QStringLiteral("tables.txt"), DumpTables());
    ExpectReference(QStringLiteral("import"), QStringLiteral("settings.txt"), DumpSettings(import));
    // CP1251 with CRLF, as the program's other text files.
    const QByteArray bytes = ErrorBytes(0);
    ASSERT_FALSE(bytes.isEmpty());
    // Each line feed must belong to a CRLF pair: equal counts mean there is no bare LF in the
    // file.
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    // The list is decoded from CP1251 and its line ends are changed to LF before the comparison
    // with the reference.
    ExpectReference(QStringLiteral("import"), QStringLiteral("ImportEr.000"),
        FromCp1251(bytes).replace(QStringLiteral("\r\n"), "\n"));
    // This list is short enough to fit into the first file, so no second file appears.
    EXPECT_FALSE(QFile::exists(import.Run().Errors().FileName(1)));
    EXPECT_EQ(import.ErrorListToShow(), import.Run().Errors().FileName(0));

    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), source.path());
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathTo", ""), fx.DataPath());
    // The settings the tax stage changed are written too, and the data
    // sets are open again.
    EXPECT_TRUE(DataIni().ReadBool("Configuration", "PNInt", false));
    EXPECT_TRUE(DM()->SP.Active());
    EXPECT_FALSE(import.Running());
}

TEST_F(ImportDataTest, ASecondImportGivesTheSameTables)
{
    // Both runs go through ImportToTheEnd; the second finds employees from the first and so gets
    // the replace question.
    ImportToTheEnd();
    const QString first = DumpTables();
    const QString counters = DumpSettings(import);
    ImportToTheEnd();
    EXPECT_EQ(DumpTables(), first);
    EXPECT_EQ(DumpSettings(import), counters);
}

// A stop halfway keeps the data base whole as it was, not half of the new
// data beside the old results, and says so.
TEST_F(ImportDataTest, AStopLeavesTheDataBaseAsItWasAndSaysSo)
{
    // An employee already present makes the import ask the replace question and gives the dump a
    // row that the stop must keep.
    AppendRecordValues(DM()->SR, 77, {"FIO"}, {Variant(QStringLiteral("Сидоров С.С."))});
    // An earlier path in the program INI, which a stopped import must leave as it is.
    ProgramIni().WriteString("Import", "PathFrom", "/old/from/");
    const QString tables = DumpTables();
    const QByteArray ini = ReadFileBytes(DataIni().FileName());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Title("Заменить данные программы данными QO (DOS)?").Yes();
    msgs.Expect(MsgKind::Question)
        .Title("Остановить процесс импорта данных?")
        .Details("Данные программы останутся такими, какими были до импорта")
        .Yes();
    // The expected text contains CRLF inside the message itself.
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт прерван !\r\nДанные программы не изменены");
    QStringList stages;
    // Named first: a line that begins with "import" reads to clang-format as a module import.
    const auto stopAtInput = [&](const QString& s) {
        stages << s;
        // Asking for a stop at the VVOD input stage is answered Yes by the second scripted
        // question.
        if (s == QStringLiteral("Входные данные: VVOD"))
            import.AskStop();
    };
    import.Run().OnStage = stopAtInput;
    EXPECT_FALSE(import.Execute());
    EXPECT_FALSE(import.Completed());
    EXPECT_TRUE(stages.contains("Справочник работников")) << "the earlier stages ran";
    // The stage list still ends with the update stage, yet the tables and both INI files below
    // must equal their earlier state.
    EXPECT_EQ(stages.last(), "Обновление данных...");
    EXPECT_EQ(DumpTables(), tables);
    EXPECT_EQ(ReadFileBytes(DataIni().FileName()), ini);
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), "/old/from/");
    EXPECT_TRUE(DM()->SP.Active());
}

// The money precision and the scale counts of QO.CFG go into formatting and
// loops: an impossible one is listed with its default taken.
TEST_F(ImportDataTest, ImpossibleCountsOfTheConfigurationTakeTheirDefaults)
{
    // The version, date and year are valid. ZSIZE has a fraction, AMAXPN is far above 99, and
    // MAXPN is text, so each of the three must be listed and replaced by its default.
    WriteBytes(QDir(source.path()).filePath("qo.cfg"),
        MemNumber("CFG_VERSIA", 5.2, 1) + MemNumber("CFG_DATE", 5) + MemNumber("CFG_YEAR", 1999)
            + MemNumber("CFG_ZSIZE", 2.5, 1) + MemNumber("CFG_AMAXPN", 1e9) + MemText("CFG_MAXPN", "abc"));
    // DecimalPos is set to the default of 2 beforehand, so the check further down shows the
    // default was taken rather than 2.5 rounded or truncated.
    AppContext().Cfg.DecimalPos = 2;
    ImportToTheEnd();
    const QString list = FromCp1251(ErrorBytes(0));
    for (const char* line : {"значение CFG_ZSIZE = 2,5 невозможно (знаков после запятой в суммах: от 0 до 4), взято 2",
             "значение CFG_AMAXPN = 1000000000 невозможно (шкал подоходного налога: от 0 до 99), взято 4",
             "значение CFG_MAXPN = abc невозможно (строк в шкале подоходного налога: от 0 до 99), взято 6"})
        EXPECT_TRUE(list.contains(QStringLiteral("Конфигурация\r\nВ файле QO.CFG ") + QString::fromUtf8(line))) << line;
    EXPECT_EQ(AppContext().Cfg.DecimalPos, 2);
    // The counters hold the defaults of 4 and 6 in place of the impossible values.
    EXPECT_EQ(import.Run().Counter("CFG_AMAXPN"), 4);
    EXPECT_EQ(import.Run().Counter("CFG_MAXPN"), 6);
    // With the default of 4 scales, PNT receives four rows.
    EXPECT_EQ(Tables::RecordCount("PNT", fx.DataPath()), 4);
}

TEST_F(ImportDataTest, AnOldVersionIsRefusedAndNothingChanges)
{
    // Version 4.9 is below the 5.0 the import accepts.
    WriteOldFolder(source.path(), 4.9);
    const QString before = DumpTables();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Details("Модификация данных версии ниже 5.0 невозможна");
    // The refusal is thrown as EAbort, yet the data sets must be open again and the import no
    // longer running.
    EXPECT_THROW(import.Execute(), EAbort);
    EXPECT_EQ(DumpTables(), before);
    EXPECT_TRUE(DM()->SP.Active());
    EXPECT_FALSE(import.Running());
    // The "none" default comes back only if the import never wrote PathFrom.
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", "none"), "none");
}

TEST_F(ImportDataTest, AbsentValuesKeepTheirDefaults)
{
    // No version, no deduction list of the tax, no PX_END, PX_PNINT or PN_ARRP1.
    WriteBytes(QDir(source.path()).filePath("qo.cfg"),
        MemNumber("CFG_DATE", 5) + MemNumber("CFG_YEAR", 1999) + MemNumber("CFG_AMAXPN", 1)
            + MemNumber("CFG_MAXPN", 2));
    // PX_BEGIN of 3 with CFG_YEAR 1999 becomes YEARBEG 1999-03-01. With PX_END absent, YEAREND
    // takes its default, which the expectation shows as 1999-12-01.
    WriteBytes(QDir(source.path()).filePath("QO.PON"), MemNumber("PX_BEGIN", 3));
    WriteBytes(QDir(source.path()).filePath("QO.POD"),
        MemText("PN_ARR11", "0 999999") + MemText("PN_ARR12", "0 0") + MemText("PN_ARR13", "13 0"));
    // PNInt is set beforehand so that the absent PX_PNINT is shown to leave it unchanged.
    AppContext().Cfg.PNInt = true;
    // No old calendar: the basic one is made as at a start.
    QFile::remove(QDir(source.path()).filePath("qo.cal"));
    ImportToTheEnd();
    // Without qo.cal, exactly one calendar must exist after the import.
    ASSERT_EQ(CalendarList()->TipCount(), 1);
    EXPECT_EQ(CalendarList()->GetTip(0)->Name, "Основной календарь");
    // And the built-in kinds: the period close needs "Зарплата за прошлый месяц" at once.
    EXPECT_NE(DNList()->Find([](const T_Dop* d) { return d->Tip == 12; }), nullptr);
    // The first data row of the PN dump, after its header line, is cut to its first seven fields.
    EXPECT_EQ(DumpTable("PN").section('\n', 1, 1).section(' ', 0, 6).toStdString(),
        "NUM=1 TIP=1 DATEBEG=1899-12-30 FYEAR=F YEARBEG=1999-03-01 YEAREND=1999-12-01 METOD=0");
    EXPECT_TRUE(AppContext().Cfg.PNInt);
    // No error line is written for the PN section when its optional values are simply absent.
    EXPECT_FALSE(FromCp1251(ErrorBytes(0)).contains("PN\r\n"));
    Cursor dp("DP");
    dp.Open();
    // The test expects a DP row with key 200 and a VLIST of 0 after the import.
    ASSERT_TRUE(dp.FindKey({200}));
    EXPECT_EQ(dp["VLIST"].AsInteger(), 0);
}

TEST_F(ImportDataTest, BothImportsNeedRightThree)
{
    QList<int> asked;
    // The policy records each right that is asked for and refuses right 3 only.
    SetRightsPolicy([&](quint8 op) {
        asked << op;
        return op != 3;
    });
    const QString before = DumpTables();
    for (const bool local : {false, true}) {
        SCOPED_TRACE(local);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Details("Пункт не доступен для данного пользователя");
        // Both entry points must throw EAbort after the scripted error, the network import and the
        // local one alike.
        EXPECT_THROW(local ? import.LocalImport() : import.Execute(), EAbort);
    }
    SetRightsPolicy({});
    // Each entry point asks for right 3 exactly once, and for nothing else before refusing.
    EXPECT_EQ(asked, QList<int>({3, 3}));
    EXPECT_EQ(DumpTables(), before);
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", "none"), "none");
}

TEST_F(ImportDataTest, TheLocalImportRefusesAQoRasWithoutColumns)
{
    // QO.RAS holds two entries, and the import finds no ledger columns among them.
    WriteBytes(QDir(source.path()).filePath("QO.RAS"), MemText("GRAFX", "x") + MemText("OTHER", "y"));
    const QString before = DumpTable("Bin", BinIndexName());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Title("Нет столбцов расчетной ведомости");
    EXPECT_FALSE(import.LocalImport());
    EXPECT_EQ(DumpTable("Bin", BinIndexName()), before);
}

// A folder without the predecessor's configuration and personnel table, or
// with an old table that does not open whole (a record count its size
// belies), is refused before anything is emptied or changed: the tables,
// the settings, the INI, the error list of the last import.
TEST_F(ImportDataTest, AFolderWithoutThePredecessorsDataIsRefusedAndNothingChanges)
{
    // A complete first import gives the tables, INI, work date and error list that each refused
    // folder must leave untouched.
    ImportToTheEnd();
    const QString tables = DumpTables();
    const QByteArray ini = ReadFileBytes(DataIni().FileName());
    const TDateTime workdate = AppContext().Cfg.Workdate;
    const QByteArray list = ErrorBytes(0);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* said;
        const char* title = "В папке нет данных программы QO (DOS)";
    };
    // Shortens a file by the given number of bytes, leaving its header intact.
    const auto damage = [](const QString& file, qint64 cut) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.resize(f.size() - cut);
    };
    // Each case names a way to break the folder, the text the error must contain and, optionally,
    // its title. Cases without a title use the default given in Case.
    const Case cases[] = {
        {"empty folder", [](const QString&) {}, "нет файла настроек QO.CFG\r\nнет справочника работников SR.DBF"},
        {"unrelated files",
            [](const QString& d) {
                WriteBytes(QDir(d).filePath("notes.txt"), "hello");
                WriteBytes(QDir(d).filePath("photo.dbf"), "\x03 not a table");
            },
            "нет файла настроек QO.CFG"},
        {"damaged configuration",
            [](const QString& d) {
                WriteOldFolder(d);
                QByteArray bad = MemText("CFG_DATE", "x");
                // Overwrites a single byte of the memory variable entry with a type letter the
                // reader does not know.
                bad[11] = 'Z'; // an unknown type letter
                WriteBytes(QDir(d).filePath("qo.cfg"), bad);
            },
            "Файл настроек qo.cfg поврежден и не читается", "Поврежден файл qo.cfg"},
        {"damaged personnel table",
            [&](const QString& d) {
                WriteOldFolder(d);
                // Cutting 40 bytes off three records of 129 bytes leaves two whole records, which
                // is what the message reports.
                damage(QDir(d).filePath("SR.DBF"), 40);
            },
            "Поврежден файл SR.DBF: файл короче, чем указано в заголовке: в заголовке 3 записи, а в файле 2 (длина "
            "записи 129 байт)",
            "Поврежден файл SR.DBF"},
        {"a kinds table cut short",
            [&](const QString& d) {
                WriteOldFolder(d);
                damage(QDir(d).filePath("doplat.dbf"), 40);
            },
            "Поврежден файл doplat.dbf: файл короче", "Поврежден файл doplat.dbf"},
        {"an input table whose header counts fewer records than it holds",
            [&](const QString& d) {
                WriteOldFolder(d);
                QByteArray bytes = ReadFileBytes(QDir(d).filePath("VVOD.DBF"));
                // Byte 4 of a DBF header starts the record count; setting it to 1 makes the header
                // claim fewer records than the file holds.
                bytes[4] = 1;
                WriteBytes(QDir(d).filePath("VVOD.DBF"), bytes);
            },
            "Поврежден файл VVOD.DBF: в заголовке 1 запись, а в файле 2", "Поврежден файл VVOD.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        c.make(folder.path());
        import.PathFrom = folder.path();
        ScriptedMessages msgs;
        // The message must name the folder in its cleaned form as well as the reason.
        msgs.Expect(MsgKind::Error)
            .Title(QString::fromUtf8(c.title))
            .Containing(QDir::cleanPath(folder.path()))
            .Containing(QString::fromUtf8(c.said));
        EXPECT_FALSE(import.Execute());
        EXPECT_EQ(DumpTables(), tables);
        EXPECT_EQ(ReadFileBytes(DataIni().FileName()), ini);
        EXPECT_EQ(AppContext().Cfg.Workdate, workdate);
        EXPECT_EQ(ErrorBytes(0), list);
        // After a refusal, the list from the earlier import is not offered again.
        EXPECT_TRUE(import.ErrorListToShow().isEmpty()) << "the old list is not shown again";
        EXPECT_TRUE(DM()->SP.Active());
    }
}

// The error list is shown before the word that the import ended, which
// says how many lines it holds; unreadable memory files are named in it.
TEST_F(ImportDataTest, TheErrorListComesBeforeTheEndAndNamesUnreadableFiles)
{
    QByteArray bad = MemText("PN_ARR11", "0 12");
    // The same single-byte damage as in the configuration case makes QO.POD unreadable.
    bad[11] = 'Z';
    WriteBytes(QDir(source.path()).filePath("QO.POD"), bad);
    QStringList order;
    // A line that begins with the lambda and "import" reads to clang-format as a module import.
    const auto showList = [&](const QString& file) {
        order << QStringLiteral("list");
        // The hook receives the first error file and logs "list" before Execute returns, so it
        // must come before "end".
        EXPECT_EQ(file, import.Run().Errors().FileName(0));
    };
    import.ShowErrorList = showList;
    ScriptedMessages msgs;
    for (const char* unknown : {"NC199913.DBF", "NC9905.DBF"})
        msgs.Expect(MsgKind::Error).Details(unknown);
    // The end message must report the number of errors and, as checked further down, name the list
    // file.
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт закончен").Containing("Ошибок: ");
    ASSERT_TRUE(import.Execute());
    order << QStringLiteral("end");
    EXPECT_EQ(order, QStringList({"list", "end"}));
    EXPECT_TRUE(msgs.Log().last().details.contains(import.Run().Errors().FileName(0)));
    const QString list = FromCp1251(ErrorBytes(0));
    EXPECT_TRUE(list.contains("Файл QO.POD поврежден и не читается")) << list.toStdString();
    EXPECT_TRUE(list.contains("Строки шкал подоходного налога\r\nшкала №1: в файлах QO.POD и QO.PON нет ее строк"))
        << list.toStdString();
    // The list describes the problem in user terms and names no memory variable such as PN_ARR11.
    EXPECT_FALSE(list.contains("PN_ARR")) << "no internal names";
}

// "Локальный Импорт" without a folder reads nothing, not even a QO.RAS of
// the working directory.
TEST_F(ImportDataTest, TheLocalImportWithoutAFolderRefuses)
{
    const QString cwd = QDir::currentPath();
    // The working directory is changed so that a QO.RAS the import could read lies at hand. It is
    // restored before the checks so that a failure does not leave it changed.
    QDir::setCurrent(source.path()); // a QO.RAS with columns lies here
    const QString before = DumpTable("Bin", BinIndexName());
    import.PathFrom.clear();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Details("Не определены пути");
    EXPECT_FALSE(import.LocalImport());
    QDir::setCurrent(cwd);
    EXPECT_EQ(DumpTable("Bin", BinIndexName()), before);
}

// Another copy works on the (network) data folder: the import is refused
// before anything is closed or changed.
TEST(ImportLock, AnotherCopyOnTheDataFolderRefusesTheImport)
{
    // The scoped network disk and the fixture set up a data folder whose lock another process can
    // share.
    ScopedNetworkDisk network;
    DataFolderFixture fx;
    fx.OpenDataBase(true, true);
    QTemporaryDir source, errors;
    WriteOldFolder(source.path());
    // A second process opens the same data folder and must confirm that it holds a shared lock
    // before the import starts.
    OtherCopy other(fx.DataPath(), true);
    ASSERT_TRUE(other.Started());
    ASSERT_EQ(other.Ask("shared"), QStringLiteral("ok"));
    const QString before = DumpTables();
    TImportData import;
    import.PathFrom = source.path();
    import.PathTo = fx.DataPath();
    import.ErrorFolder = errors.path();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Title("Импорт невозможен: с данными работают другие пользователи");
    EXPECT_FALSE(import.Execute());
    EXPECT_EQ(DumpTables(), before);
    EXPECT_TRUE(DM()->SP.Active());
    EXPECT_FALSE(import.Running());
    // The other copy is still refused an exclusive lock afterwards, which shows that the import
    // did not drop or take over the shared lock.
    EXPECT_EQ(other.Ask("exclusive"), QStringLiteral("refused")) << "the shared lock is kept";
    fx.CloseDataBase();
}

TEST(ImportErrorList, LongListsContinueInTheNextFile)
{
    QTemporaryDir dir;
    // A leftover file of an earlier run must be gone afterwards, since only 000 and 001 may
    // remain.
    WriteBytes(QDir(dir.path()).filePath("ImportEr.007"), "old");
    TImportErrorList list;
    list.SetFolder(dir.path());
    list.Add(TImportErrorList::NewCommand());
    for (int i = 0; i < 10003; ++i)
        list.Add(QStringLiteral("line %1").arg(i));
    list.Add(TImportErrorList::FreeCommand());
    EXPECT_EQ(QDir(dir.path()).entryList({"ImportEr.*"}), QStringList({"ImportEr.000", "ImportEr.001"}));
    const auto lines = [&](int n) {
        QFile f(list.FileName(n));
        f.open(QIODevice::ReadOnly);
        return FromCp1251(f.readAll()).split("\r\n");
    };
    const QStringList first = lines(0), second = lines(1);
    EXPECT_EQ(first.size(), 10001 + 3 + 1);
    EXPECT_EQ(first[1], "|       Файл ошибок импорта данных №0");
    EXPECT_EQ(first[first.size() - 3], "|       Список продолжается в следующем файле...");
    EXPECT_EQ(second[1], "|       Файл ошибок импорта данных №1");
    EXPECT_EQ(second[3], "line 9998");
    EXPECT_EQ(second.size(), 3 + 5 + 3 + 1);
    EXPECT_EQ(second[second.size() - 3], "|                        Конец");
}

TEST(ImportErrorList, AListEndingOnAFileBoundaryStillEnds)
{
    QTemporaryDir dir;
    TImportErrorList list;
    list.SetFolder(dir.path());
    // Filling the first file up to its limit with kMaxLines - 3 lines pushes the closing lines
    // into a second file.
    for (int i = 0; i < TImportErrorList::kMaxLines - 3; ++i)
        list.Add("x");
    list.Free();
    // Free must still write the second file with the end marker, even though it holds none of the
    // added lines.
    EXPECT_TRUE(QFile::exists(list.FileName(1)));
    QFile last(list.FileName(1));
    ASSERT_TRUE(last.open(QIODevice::ReadOnly));
    EXPECT_TRUE(FromCp1251(last.readAll()).contains("|                        Конец"));
}
