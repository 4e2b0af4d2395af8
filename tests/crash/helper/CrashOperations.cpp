/*
 * Holds the catalogue of write operations that the crash helper can run. Each entry has a name, a
 * flag saying that the operation itself opens the data base, an optional set-up step and the run
 * step. Set-up steps fill the fixture data base with what one operation needs: departments, kinds,
 * employees and their entries, tax scales, saved copies and tables in an older layout. Each run
 * step then makes one write through the data layer and throws EAppException when the layer reports
 * that it failed. FindCrashOperation looks a name up in the list first and then in the self-check
 * operation.
 */
#include "CrashOperations.h"

#include "archive/ImportData.h"
#include "archive/Perehod.h"
#include "archive/SaveRest.h"
#include "calc/TabnCalc.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/FirstStart.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/Money.h"
#include "data/TableCatalogue.h"
#include "data/TabnDops.h"
#include "data/UserFormulas.h"
#include "db/Cursor.h"
#include "db/Tables.h"
#include "foundation/IniFiles.h"
#include "foundation/Messages.h"
#include "platform/Currency.h"
#include "platform/Exceptions.h"
#include "platform/ProgramFolder.h"
#include "reports/RasVedImport.h"
#include "support/FolderDisk.h"
#include "support/OldFolder.h"

#include <QDir>

namespace {

const QString kConfiguration = QStringLiteral("Configuration");
const QString kVersion = QStringLiteral("Version");

// UpdateFile writes the value to disk at once. The helper ends with _exit and no shutdown, so
// without this the next process would not find it.
void StoreDataVersion(int version)
{
    DataIni().WriteInteger(kConfiguration, kVersion, version);
    DataIni().UpdateFile();
}

// ---------------------------------------------------------------- departments: a numbered row

void AppendDepartment()
{
    // Appends one department row to SP. It runs alone as an operation and twice in
    // TwoSeparateWrites. SetUpSavedCopy calls it before and after the save, so the saved copy and
    // the live base differ by one department.
    AppendNumberedRecord(DM()->SP, {QStringLiteral("NAIM"), QStringLiteral("NUMPDP"), QStringLiteral("SNUM")},
        {Variant(QStringLiteral("Новый цех|Цех №2")), Variant(1), Variant(7)});
}

// ---------------------------------------------------------------- accrual directory: a kind with its table

void SaveNewAccrualKind()
{
    // The table is a local that dop points at through TablTable, so dop.Save() must run while the
    // table still exists.
    T_DopTabl table;
    table.Naim = QStringLiteral("База премии");
    for (int n : {1, 3, 5, 8})
        table.AddInteger(n);
    // New marks the kind as one to be added. Save then writes the kind and the table with the
    // integers 1, 3, 5 and 8 as one operation.
    T_Dop dop(DNList());
    dop.New = true;
    dop.Naim = QStringLiteral("Премия квартальная|Премия кв.");
    dop.Formula = 4;
    dop.StadiaF = 150;
    dop.Sum = 25;
    dop.Tabl = -1;
    dop.TablTable = &table;
    dop.Save();
}

// ---------------------------------------------------------------- user formulas

constexpr qint32 kFormulaDop = 41;

// Stores a first text for kind 41, so that ReplaceFormula overwrites an existing formula instead
// of creating one.
void SetUpFormula() { UserFormulaList()->SetText(kFormulaDop, QStringLiteral("Результат := Оклад * 0.5;")); }

void ReplaceFormula()
{
    // The new text differs from the set-up text in every line and spans several CR LF lines, so a
    // dump can tell the old text, the new text and anything else apart.
    UserFormulaList()->SetText(kFormulaDop,
        QStringLiteral("Если Стаж > 5 То\r\n  Результат := Оклад * 0.75\r\nИначе\r\n  Результат := Оклад * 0.5;"));
}

// ---------------------------------------------------------------- an employee's entries

constexpr qint32 kTabn = 17;

// Appends a kind to DP. Its number is written to both DOPNUM and SNUM.
void AddKind(qint32 num, const QString& naim, bool uder, int stadiaF)
{
    AppendRecordValues(DM()->DP, 0, {"DOPNUM", "NAIM", "UDER", "STADIAF", "SNUM"},
        {Variant(num), Variant(naim), Variant(uder), Variant(stadiaF), Variant(num)});
}

// Appends an entry for employee 17, dated from the first day of the working month (DATEBEG) to the
// working date (DATEVV).
void AddInput(qint32 dopNum, double sum)
{
    AppendRecordValues(DM()->VVOD, 0, {"TABNUM", "DOPNUM", "SUM", "DATEBEG", "DATEVV"},
        {Variant(kTabn), Variant(dopNum), Variant(sum), Variant::FromDate(GetMonthBeg(Cfg.Workdate)),
            Variant::FromDate(Cfg.Workdate)});
}

// Three kinds, of which 501 and 502 already have entries of 100 and 200. The save that follows
// therefore changes both of them and gives 503 its first value.
void SetUpEmployee()
{
    AddKind(501, QStringLiteral("Оклад"), false, 10);
    AddKind(502, QStringLiteral("Премия"), false, 150);
    AddKind(503, QStringLiteral("Удержание"), true, 40);
    AppendRecordValues(DM()->SR, kTabn, {"FIO", "DATERAS"},
        {Variant(QStringLiteral("Иванов И. И.")), Variant::FromDate(Cfg.Workdate)});
    AddInput(501, 100);
    AddInput(502, 200);
}

void SaveEmployeeInput()
{
    // One list for employee 17 on the working date. The three SetValues calls set 501 to zero, 502
    // from 200 to 250.5 and 503 to 40, and the single Save writes all of them.
    T_TabnDopList input(DNList(), tdkInput);
    input.Date = Cfg.Workdate;
    input.SetTabn(kTabn);
    input.SetValues(501, 0, Currency(), 0);
    input.SetValues(502, 8, Currency::FromDouble(250.5), 0);
    input.SetValues(503, 0, Currency::FromDouble(40), 13);
    input.Save();
}

// ---------------------------------------------------------------- start-up: rebuild and creation

// POST as an older program kept it: an extra field, so the check rebuilds it.
void SetUpOldPostTable()
{
    // The data module is dropped first, so none of its cursors stays on POST while the table is
    // deleted and created again.
    DestroyDataModule();
    const TTableStructures& catalogue = TableStructures();
    TableDef def = catalogue[catalogue.NumberOf(QStringLiteral("POST"))].Definition();
    // The catalogue's definition of POST, with a 10-character string field put in at position 2,
    // before the rest of the catalogue's fields.
    def.fields.insert(2, FieldDef{QStringLiteral("OLDFIELD"), FieldType::String, 10, false});
    Tables::Delete(def.name);
    Tables::Create(def);
    Cursor post(def.name);
    post.Open();
    // Six rows with values in both NAIM and OLDFIELD, so a rebuild has data to carry over.
    for (int i = 1; i <= 6; ++i)
        AppendRecordValues(post, i, {"NAIM", "OLDFIELD"},
            {Variant(QStringLiteral("Должность %1").arg(i)), Variant(QStringLiteral("x%1").arg(i))});
    // One below ProgramDataVersion, so the start-up that follows sees older data.
    StoreDataVersion(ProgramDataVersion - 1);
}

// A data folder whose tables were never made.
void SetUpEmptyDataFolder()
{
    // Every table named in the catalogue is deleted and the stored version is set to 0. The folder
    // then looks as if no tables were ever made.
    DestroyDataModule();
    const TTableStructures& catalogue = TableStructures();
    for (int i = 0; i < catalogue.Count(); ++i)
        Tables::Delete(catalogue[i].Name());
    StoreDataVersion(0);
}

// The two operations that use this have opensDataBase set. StartUp therefore stops before the
// opening, and the opening itself is the write that gets counted.
void OpenTheDataBase() { OpenDataBase(); }

// ---------------------------------------------------------------- the period transition

constexpr qint32 kPodr = 2;

// Answers the first button: the warning's Ok and the question's "Да".
class FirstButton final : public IMessageService {
public:
    // Returns 1 for every message, including questions. Input answers false, so no value is ever
    // supplied.
    int Show(const MessageRequest&) override { return 1; }
    bool Input(const MessageRequest&, Variant&) override { return false; }
};

// Working date 31.03.2024, stored in the INI, plus the built-in kinds and kind 501 in department
// 2.
void SetUpMonth()
{
    // Stored, so the next start reads the INI's date, not a default.
    Cfg.Workdate = EncodeDate(2024, 3, 31);
    SaveSettings();
    AddBuiltInKinds();
    AddKind(501, QStringLiteral("Оклад"), false, 10);
    AppendRecordValues(
        DM()->SP, kPodr, {"NUMPDP", "NUMUP", "NAIM"}, {Variant(1), Variant(1), Variant(QStringLiteral("Цех"))});
    // Three employees, each with a constant, an entry of 10 and an NC total. For example, employee
    // 2 gets an SRD sum of 200 and an NC sum of 2000 under dnVsego.
    for (qint32 tabn = 1; tabn <= 3; ++tabn) {
        AppendRecordValues(DM()->SR, tabn, {"FIO", "PODR", "DATERAS"},
            {Variant(QStringLiteral("Работник %1").arg(tabn)), Variant(kPodr), Variant::FromDate(Cfg.Workdate)});
        AppendRecordValues(
            DM()->SRD, 0, {"TABNUM", "DOPNUM", "SUM"}, {Variant(tabn), Variant(501), Variant(100.0 * tabn)});
        AppendRecordValues(DM()->VVOD, 0, {"TABNUM", "DOPNUM", "SUM", "DATEBEG", "DATEVV"},
            {Variant(tabn), Variant(501), Variant(10.0), Variant::FromDate(GetMonthBeg(Cfg.Workdate)),
                Variant::FromDate(Cfg.Workdate)});
        AppendRecordValues(DM()->NC, 0, {"TABNUM", "DOPNUM", "SUM", "DATEBEG", "DATERAS"},
            {Variant(tabn), Variant(dnVsego), Variant(1000.0 * tabn), Variant::FromDate(Cfg.Workdate),
                Variant::FromDate(Cfg.Workdate)});
    }
}

void ClosePeriod()
{
    // The scope puts FirstButton in place of the helper's answering service for the whole of
    // RunPerehod.
    FirstButton answers;
    ScopedMessageService scope(&answers);
    bool done = false;
    RunPerehod({}, done);
}

// ---------------------------------------------------------------- archive restore

// A save without archiver into the program folder's "ARC/", read in place;
// the reserve copy in its "RESERV/".
TSaveRestObject& ArchiveObject()
{
    // Every call sets up the same shared SaveRestObject again and returns it. Setting ExtraFiles
    // to the data INI makes a save or restore carry the working date along with the tables.
    TSaveRestObject& o = SaveRestObject();
    o.CopyPath = ProgramFolder() + QStringLiteral("ARC");
    o.ReservPath = ProgramFolder() + QStringLiteral("RESERV");
    o.CopyBase = true;
    o.Archivate = false;
    o.DelTmp = false;
    o.ShowBars = false;
    o.ExtraFiles = {DataIni().FileName()};
    return o;
}

// A copy (`save`) of employees and a March date; afterwards the data base
// gets more rows, loses some and moves to April, so a new copy or a restore
// changes tables and INI alike.
void SetUpSavedCopy(const QString& folder, void (*save)())
{
    // Before the save: five employees, one department and 31.03.2024. After it: two departments,
    // employees 2 to 6 (row 6 added, the first SR row deleted) and 30.04.2024. The saved copy and
    // the live base therefore differ in SP, SR and the INI.
    Cfg.Workdate = EncodeDate(2024, 3, 31);
    SaveSettings();
    for (qint32 tabn = 1; tabn <= 5; ++tabn)
        AppendRecordValues(DM()->SR, tabn, {"FIO"}, {Variant(QStringLiteral("Работник %1").arg(tabn))});
    AppendDepartment();
    // The target folder must exist before save() writes into it.
    QDir().mkpath(ProgramFolder() + folder);
    save();
    AppendDepartment();
    AppendRecordValues(DM()->SR, 6, {"FIO"}, {Variant(QStringLiteral("Работник 6"))});
    DM()->SR.First();
    DM()->SR.Delete();
    Cfg.Workdate = EncodeDate(2024, 4, 30);
    SaveSettings();
}

void RestoreArchive()
{
    // Restore's false result becomes an exception, so the helper ends with code 4 rather than
    // printing a call count.
    if (!ArchiveObject().Restore())
        throw EAppException(QStringLiteral("the archive was not restored"));
}

// ---------------------------------------------------------------- archive save

void SaveArchive()
{
    // The archive folder has room for exactly one new copy beside the last
    // archive: the new copy's size is the work folder's, less what the save
    // has put into the staging folder so far.
    const QString arc = ProgramFolder() + QStringLiteral("ARC");
    // disk lives until the function returns, so the limit covers the whole Save. For example, with
    // a work folder of 10 MB and 4 MB already staged, 6 MB more may be written.
    FolderDisk disk(arc, [&] {
        return FolderDisk::Bytes(SaveRestObject().WorkFolderPath()) - FolderDisk::Bytes(RestoreStagingFolder(arc));
    });
    if (!ArchiveObject().Save())
        throw EAppException(QStringLiteral("the archive was not saved"));
}

// The copy made in set-up goes through SaveArchive, so it is made under the same space limit as
// the operation.
void SetUpArchive() { SetUpSavedCopy(QStringLiteral("ARC"), SaveArchive); }

// ---------------------------------------------------------------- reserve copy and its restore

void MakeReserveCopy()
{
    // False from ReserveSave becomes an exception and exit code 4.
    if (!ArchiveObject().ReserveSave())
        throw EAppException(QStringLiteral("the reserve copy was not made"));
}

// Same data as the archive set-up, saved as a reserve copy into RESERV.
void SetUpReserve() { SetUpSavedCopy(QStringLiteral("RESERV"), MakeReserveCopy); }

void RestoreReserveCopy()
{
    // False from ReserveRestore becomes an exception and exit code 4.
    if (!ArchiveObject().ReserveRestore())
        throw EAppException(QStringLiteral("the reserve copy was not restored"));
}

// ---------------------------------------------------------------- the pay calculation of a department

constexpr qint32 kCalcPodr = 3;

void SetUpDepartment()
{
    // Working date 31.03.2024 plus the built-in kinds and the basic calendar that the calculation
    // reads.
    Cfg.Workdate = EncodeDate(2024, 3, 31);
    SaveSettings();
    AddBuiltInKinds();
    AddBasicCalendar();
    // The sum entered is the amount ("Сн=См").
    AppendRecordValues(DM()->DP, 0, {"DOPNUM", "NAIM", "UDER", "STADIAF", "SNUM", "FORMULA"},
        {Variant(501), Variant(QStringLiteral("Оклад")), Variant(false), Variant(10), Variant(501), Variant(1)});
    // Deduction kind 503 has UDER set, and like 501 it uses FORMULA 1, the sum entered.
    AppendRecordValues(DM()->DP, 0, {"DOPNUM", "NAIM", "UDER", "STADIAF", "SNUM", "FORMULA"},
        {Variant(503), Variant(QStringLiteral("Удержание")), Variant(true), Variant(240), Variant(503), Variant(1)});
    AppendRecordValues(DM()->SP, kCalcPodr, {"NUMPDP", "NUMUP", "NAIM"},
        {Variant(1), Variant(1), Variant(QStringLiteral("Бухгалтерия"))});
    // An income-tax scale: 12 % of everything.
    AppendRecordValues(DM()->PNT, 1, {"NAIM"}, {Variant(QStringLiteral("Основная"))});
    // Scale 1, dated over 2024. Its two bands in PNL start at 0 and at 1,000,000, with SUMNAL 0
    // and 120,000, at 12 % each.
    AppendRecordValues(DM()->PN, 1, {"TIP", "DATEBEG", "METOD", "CURSVALUT", "YEARBEG", "YEAREND"},
        {Variant(1), Variant::FromDate(EncodeDate(2024, 1, 1)), Variant(1), Variant(1.0),
            Variant::FromDate(EncodeDate(2024, 1, 1)), Variant::FromDate(EncodeDate(2024, 12, 1))});
    for (const double from : {0.0, 1000000.0})
        AppendRecordValues(
            DM()->PNL, 1, {"SUM", "SUMNAL", "PROC"}, {Variant(from), Variant(from * 0.12), Variant(12.0)});
    // Four employees in department 3 on scale 1. Employee 3, for example, gets 3000 under 501 and
    // 30 under 503.
    for (qint32 tabn = 1; tabn <= 4; ++tabn) {
        AppendRecordValues(DM()->SR, tabn, {"FIO", "PODR", "SPNTABL"},
            {Variant(QStringLiteral("Работник %1").arg(tabn)), Variant(kCalcPodr), Variant(1)});
        for (const auto& [dopNum, sum] : {std::pair{501, 1000.0 * tabn}, std::pair{503, 10.0 * tabn}})
            AppendRecordValues(DM()->VVOD, 0, {"TABNUM", "DOPNUM", "SUM", "DATEBEG", "DATEVV"},
                {Variant(tabn), Variant(dopNum), Variant(sum), Variant::FromDate(GetMonthBeg(Cfg.Workdate)),
                    Variant::FromDate(Cfg.Workdate)});
    }
}

void CalculateDepartment()
{
    TCalcBatchResult result;
    // Exactly four employees must be calculated, the four from SetUpDepartment, with no errors.
    // Any other result throws with the errors joined by spaces.
    CalcPodr(CalcSources(AppContext()), kCalcPodr, {}, result);
    if (result.Calculated != 4 || !result.Errors.isEmpty())
        throw EAppException(
            QStringLiteral("the department was not calculated: ") + result.Errors.join(QLatin1Char(' ')));
}

// ---------------------------------------------------------------- compression

// Employees in SR as an older program made it, its dates in DateTime
// fields: the start takes it as it is, the compression makes it anew by
// the catalogue, so the layout shows which tables a start found.
void SetUpCompression()
{
    // Starts from the department fixture, then replaces SR by a copy whose Date fields are
    // DateTime fields.
    SetUpDepartment();
    DestroyDataModule();
    const TTableStructures& catalogue = TableStructures();
    TableDef def = catalogue[catalogue.NumberOf(QStringLiteral("SR"))].Definition();
    for (FieldDef& field : def.fields)
        if (field.type == FieldType::Date)
            field.type = FieldType::DateTime;
    Tables::Delete(def.name);
    Tables::Create(def);
    Cursor sr(def.name);
    sr.Open();
    // Four employees back in the new SR. PODR 3 is kCalcPodr.
    for (qint32 tabn = 1; tabn <= 4; ++tabn)
        AppendRecordValues(sr, tabn, {"FIO", "PODR", "DATERAS"},
            {Variant(QStringLiteral("Работник %1").arg(tabn)), Variant(3), Variant::FromDate(EncodeDate(2024, 3, 31))});
}

void CompressTables()
{
    // False from Compress becomes an exception and exit code 4.
    if (!ArchiveObject().Compress())
        throw EAppException(QStringLiteral("the tables were not compressed"));
}

// ---------------------------------------------------------------- the import of the predecessor's data

QString OldFolderPath() { return ProgramFolder() + QStringLiteral("OLD/"); }

// Something of every table the import refills, so that a half import
// would show.
void SetUpImport()
{
    // The department fixture puts rows into the tables; WriteOldFolder writes the predecessor's
    // files into OLD/ for the import to read.
    SetUpDepartment();
    QDir().mkpath(OldFolderPath());
    WriteOldFolder(OldFolderPath());
}

void ImportOldData()
{
    // The pay-sheet importer is set before Execute, which is the step that uses it.
    SetPaySheetImporter(ImportOldPaySheet);
    TImportData import;
    import.PathFrom = OldFolderPath();
    import.PathTo = DataFolder();
    import.ErrorFolder = ProgramFolder();
    // False from Execute becomes an exception and exit code 4.
    if (!import.Execute())
        throw EAppException(QStringLiteral("the import did not end"));
}

void TwoSeparateWrites()
{
    // Two appends with no common write around them. A kill after the first one's calls leaves its
    // row without the second.
    AppendDepartment();
    AppendDepartment();
}

} // namespace

// Built once, on the first call. Each entry is: name, opensDataBase, set-up (null when none is
// needed), run. Only TableRebuildAtStartUp and DataBaseCreation set opensDataBase.
const QList<CrashOperation>& CrashOperations()
{
    static const QList<CrashOperation> operations{
        {"AppendNumberedRecord", false, nullptr, AppendDepartment},
        {"AccrualKindSave", false, nullptr, SaveNewAccrualKind},
        {"UserFormulaSave", false, SetUpFormula, ReplaceFormula},
        {"EmployeeEntriesSave", false, SetUpEmployee, SaveEmployeeInput},
        {"TableRebuildAtStartUp", true, SetUpOldPostTable, OpenTheDataBase},
        {"DataBaseCreation", true, SetUpEmptyDataFolder, OpenTheDataBase},
        {"PeriodTransition", false, SetUpMonth, ClosePeriod},
        {"Restore", false, SetUpArchive, RestoreArchive},
        {"ArchiveSave", false, SetUpArchive, SaveArchive},
        {"DepartmentCalculation", false, SetUpDepartment, CalculateDepartment},
        {"Import", false, SetUpImport, ImportOldData},
        {"ReserveRestore", false, SetUpReserve, RestoreReserveCopy},
        {"ReserveSave", false, SetUpReserve, MakeReserveCopy},
        {"Compression", false, SetUpCompression, CompressTables},
    };
    return operations;
}

const CrashOperation& CrashSelfCheckOperation()
{
    // Kept out of the list, so it can only be reached by name through FindCrashOperation.
    static const CrashOperation op{"TwoSeparateWrites", false, nullptr, TwoSeparateWrites};
    return op;
}

// A linear search of the list by Latin-1 name, then the self-check. It returns null for any other
// name, and the helper then prints its usage.
const CrashOperation* FindCrashOperation(const QString& name)
{
    for (const CrashOperation& op : CrashOperations()) {
        if (name == QLatin1String(op.name))
            return &op;
    }
    if (name == QLatin1String(CrashSelfCheckOperation().name))
        return &CrashSelfCheckOperation();
    return nullptr;
}
