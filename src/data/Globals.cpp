/*
 * Keeps the process-wide settings record Cfg, the run state, the work folders and a few global
 * objects. InitGlobals sets the start date, makes the TMP and TXT folders, copies shipped
 * templates, applies defaults and creates the global owner and file list; DoneGlobals undoes all
 * of this, and the accessors raise outside that span. Program and per-user settings go to the
 * program ini. The data configuration goes to the data folder's ini, and only the fields changed
 * since loading, compared against the copy in AppContext().CfgLoaded, are written. Every save
 * stops when IniSavingEnabled is off, except the run state in "Errors".
 */
#include "data/Globals.h"
#include "data/AppContext.h"
#include "foundation/DateFuncs.h"
#include "foundation/FileFuncs.h"
#include "foundation/FileList.h"
#include "foundation/IniFiles.h"
#include "foundation/Messages.h"
#include "platform/Clock.h"
#include "platform/Disk.h"
#include "platform/Exceptions.h"
#include "platform/ProgramFolder.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <algorithm>
#include <cmath>
#include <memory>

// The day InitGlobals ran; SetCfgDefaults takes EndPeriod and Workdate from it, so it must be set
// first.
TDateTime StartDate = 0;
TDateTime MinWorkDate = 0;
TDateTime MaxWorkDate = 0;

namespace {
// Each value SetRunState stored, in call order; only ClearRunStateHistory empties it.
QList<qint32> g_runStates;
} // namespace

const QList<qint32>& RunStateHistory() { return g_runStates; }
void ClearRunStateHistory() { g_runStates.clear(); }

// Takes the earliest and latest of six dates, then adds 3650 days to the latest. Example: if all
// six fall on day D, the bounds are D and D+3650.
void ComputeWorkDateBounds()
{
    const TDateTime dates[] = {Cfg.BegPeriod, Cfg.EndPeriod, Cfg.Workdate, Cfg.BegDate, Date(), StartDate};
    MinWorkDate = *std::min_element(std::begin(dates), std::end(dates));
    MaxWorkDate = *std::max_element(std::begin(dates), std::end(dates)) + 3650;
}
QString TMP;
QString TxtDir;
QString TmpTableName;

namespace {

const QString kConfiguration = QStringLiteral("Configuration");
const QString kErrors = QStringLiteral("Errors");
const QString kNetWorkCFG = QStringLiteral("NetWorkCFG");

QObject* g_owner = nullptr;
T_yqFileList* g_fileList = nullptr;

// Binds four path fields of the context to keys of "NetWorkCFG". It is built on each call so the
// addresses always point into the current context.
std::array<VarDesc, 4> NetWorkCfg()
{
    TAppContext& r = AppContext();
    return {{
        {"LocalPath", 'C', &r.LocalPath},
        {"NetworkPath", 'C', &r.NetworkPath},
        {"DriverLocalPath", 'C', &r.DriverLocalPath},
        {"DriverNetworkPath", 'C', &r.DriverNetworkPath},
    }};
}

// Visits the member pointer the descriptor holds, so one comparison serves every field type.
bool SameField(const CfgFieldDesc& d, const Tcfg& a, const Tcfg& b)
{
    return std::visit([&](auto member) { return a.*member == b.*member; }, d.Field);
}

// Compares case-insensitively, so a key stored as "roundS" counts as present for "RoundS".
bool SectionHasKey(const QStringList& keys, const char* name)
{
    const QString key = QString::fromLatin1(name);
    for (const QString& k : keys)
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A step of 0 or less would divide by zero when money is rounded.
void MendRoundS(Tcfg& cfg)
{
    if (cfg.RoundS > 0 && std::isfinite(cfg.RoundS))
        return;
    // The bad value is turned into text before it is overwritten, so the warning names what was
    // stored, such as 0 or a NaN.
    const QString stored = FloatToStr(cfg.RoundS);
    cfg.RoundS = 1.0;
    // The value is mended on every load, but the warning is shown once until InitGlobals resets
    // the flag.
    if (AppContext().RoundSReported)
        return;
    AppContext().RoundSReported = true;
    ShowWarning(QStringLiteral("Неверный шаг округления в настройках|Записан шаг ") + stored
        + QStringLiteral(", шаг должен быть больше нуля. Принят шаг 1."));
}

// The kind letter picks the member type. 'C' and 'S' are both strings, 'D' is a double returned as
// a date, and 'I' is widened to int. If a descriptor's letter disagrees with its member, std::get
// throws. An unknown letter shows an error and gives the empty Variant.
Variant FieldValue(const CfgFieldDesc& d, const Tcfg& cfg)
{
    switch (d.Kind) {
    case 'B': return Variant(cfg.*std::get<bool Tcfg::*>(d.Field));
    case 'C':
    case 'S': return Variant(cfg.*std::get<QString Tcfg::*>(d.Field));
    case 'D': return Variant::FromDate(cfg.*std::get<double Tcfg::*>(d.Field));
    case 'I': return Variant(static_cast<int>(cfg.*std::get<qint32 Tcfg::*>(d.Field)));
    case 'N': return Variant(cfg.*std::get<double Tcfg::*>(d.Field));
    default:
        ShowError(QStringLiteral("GetCFGVarValue: Неизвестный тип переменной ") + QString::fromLatin1(d.Name));
        return Variant();
    }
}

// Returns the first descriptor whose name matches regardless of case, or null when none does.
template <std::size_t N> const CfgFieldDesc* FindField(const CfgFieldDesc (&fields)[N], const QString& name)
{
    for (const CfgFieldDesc& d : fields)
        if (name.compare(QString::fromLatin1(d.Name), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The path is returned even when the folder cannot be made; the error has already been shown by
// then.
QString MakeWorkFolder(const QString& path)
{
    if (!EnsureDirectory(path))
        ShowError(QStringLiteral("Не могу создать рабочую папку|") + EscapeBars(path));
    return path;
}

} // namespace

// Starts from a value-initialised Tcfg, so every field not set below takes its default. StartDate
// must already hold today, because EndPeriod and Workdate copy it.
void SetCfgDefaults(Tcfg& cfg)
{
    cfg = Tcfg{};
    cfg.BegDate = StoD(QStringLiteral("19950101"));
    cfg.BegPeriod = cfg.BegDate;
    cfg.EndPeriod = StartDate;
    cfg.Workdate = StartDate;
    cfg.NaimGlBuh = QStringLiteral("Гл. бухгалтер");
    cfg.NaimDirector = QStringLiteral("Директор");
    cfg.NumYears = 2;
    cfg.NumFullYears = 2;
    cfg.AutoCalc = true;
    cfg.DecimalPos = 2;
    cfg.PNInt = true;
    cfg.Round = true;
    cfg.RoundS = 1.0;
    cfg.MinUderNum = 200;
    cfg.Rub = QStringLiteral("руб.");
    cfg.Kop = QStringLiteral("коп.");
    cfg.CurrencyDivider = QStringLiteral("-");
    cfg.Password = QStringLiteral("Marigold");
}

// ---------------------------------------------------------------- the run state

namespace {

const QString kOperation = QStringLiteral("Operation");
const QString kOperationState = QStringLiteral("OperationState");

// The one writer of "Errors": the run state and the operation beside it.
// Written past IniSavingEnabled on purpose. A failure is reported and the
// work goes on: the run state only informs the next start.
void WriteRunState()
{
    try {
        TIniFile& ini = ProgramIni();
        // The first descriptor of CfgErrorFields gives the key that Cfg.Error is stored under.
        ini.WriteInteger(kErrors, QString::fromLatin1(CfgErrorFields[0].Name), Cfg.Error);
        const TAppContext& record = AppContext();
        // With no operation running, both keys are removed, and ReadRunOperation then returns two
        // empty strings.
        if (record.RunOperation.isEmpty()) {
            ini.DeleteKey(kErrors, kOperation);
            ini.DeleteKey(kErrors, kOperationState);
        } else {
            ini.WriteString(kErrors, kOperation, record.RunOperation);
            ini.WriteString(kErrors, kOperationState, record.RunOperationState);
        }
        // The file is flushed at every change, so the next start reads the latest state even if
        // this run never ends normally.
        ini.UpdateFile();
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Не могу записать состояние программы|") + EscapeBars(e.Message()));
    }
}

} // namespace

// A state of -1 increments the counter and leaves the operation in place; any other value replaces
// it and clears the operation. Example: with Error at 2, SetRunState(-1) stores 3 and
// SetRunState(0) stores 0, and each value is appended to the history.
void SetRunState(qint32 state)
{
    if (state == -1) {
        ++Cfg.Error;
    } else {
        Cfg.Error = state;
        // A new start or a clean end: nothing is left running.
        AppContext().RunOperation.clear();
        AppContext().RunOperationState.clear();
    }
    g_runStates.append(Cfg.Error);
    WriteRunState();
}

// An empty operation always carries an empty state, whatever state was passed.
void SetRunOperation(const QString& operation, const QString& state)
{
    TAppContext& record = AppContext();
    record.RunOperation = operation;
    record.RunOperationState = operation.isEmpty() ? QString() : state;
    WriteRunState();
}

// Without a running operation, or when the state is unchanged, nothing is written, which spares a
// file update per call.
void SetRunOperationState(const QString& state)
{
    TAppContext& record = AppContext();
    if (record.RunOperation.isEmpty() || record.RunOperationState == state)
        return;
    record.RunOperationState = state;
    WriteRunState();
}

// Remembers the operation in force before it and restores it in the destructor. Example: inside
// "A"/"x", a TRunOperation("B","y") writes B/y and then returns the file to A/x.
TRunOperation::TRunOperation(const QString& operation, const QString& state)
    : operation_(AppContext().RunOperation), state_(AppContext().RunOperationState)
{
    SetRunOperation(operation, state);
}

TRunOperation::~TRunOperation() { SetRunOperation(operation_, state_); }

// Returns what the last run left in "Errors"; missing keys read as empty strings.
TInterruptedOperation ReadRunOperation()
{
    TIniFile& ini = ProgramIni();
    return {ini.ReadString(kErrors, kOperation, QString()), ini.ReadString(kErrors, kOperationState, QString())};
}

void ReadErrorsSection()
{
    const auto vars = BindCfgFields(CfgErrorFields, Cfg);
    RestProgramIniSection(kErrors, vars);
}

// ---------------------------------------------------------------- user settings

QString UserSectionName() { return QStringLiteral("User") + QString::number(CurrentUser); }

void SetTNPositionProvider(std::function<qint32()> provider) { DataHooks().TNPosition = std::move(provider); }

void SetDNPositionProvider(std::function<qint32()> provider) { DataHooks().DNPosition = std::move(provider); }

// Program fields come from "Configuration" and user fields from the user's own section, for
// example "User3" for user 3.
void LoadUserSettings()
{
    const auto program = BindCfgFields(CfgProgramFields, Cfg);
    const auto user = BindCfgFields(CfgUserFields, Cfg);
    RestConfigurationSection(program);
    RestProgramIniSection(UserSectionName(), user);
}

void ReloadUserSettings()
{
    // Rereading first drops the in-memory copy, so edits made by another copy of the program are
    // seen.
    ProgramIni().Reread();
    LoadUserSettings();
}

// Cursor positions are taken from the hooks when they are set; otherwise Cfg keeps its last
// values.
void SaveUserSettings()
{
    if (!IniSavingEnabled)
        return;
    const TDataHooks& hooks = DataHooks();
    if (hooks.TNPosition)
        Cfg.TNPosition = hooks.TNPosition();
    if (hooks.DNPosition)
        Cfg.DNPosition = hooks.DNPosition();
    const auto program = BindCfgFields(CfgProgramFields, Cfg);
    const auto user = BindCfgFields(CfgUserFields, Cfg);
    SaveConfigurationSection(program);
    SaveProgramIniSection(UserSectionName(), user);
    ProgramIni().UpdateFile();
}

// ---------------------------------------------------------------- data configuration

void SetDataFolder(const QString& folder) { AppContext().SetDataFolder(folder); }

QString DataFolder() { return AppContext().DataFolder(); }

// Raises until a data folder has been set.
TIniFile& DataIni()
{
    if (!AppContext().DataIni)
        throw EAppException(QStringLiteral("Папка данных не задана"));
    return *AppContext().DataIni;
}

void LoadDataConfiguration(TMemIniFile& ini, Tcfg& cfg, Tcfg& loaded)
{
    ini.Reread();
    const auto vars = BindCfgFields(CfgDataFields, cfg);
    RestIniSection(ini, kConfiguration, vars);
    // The snapshot is taken before mending, so a mended RoundS, or a BegDate moved back, differs
    // from it and is written on the next save.
    loaded = cfg;
    MendRoundS(cfg);
    // Example: Workdate 15.03.1994 with BegDate 01.01.1995 moves BegDate back to 01.03.1994.
    const TDateTime workMonth = FirstDayOfMonth(cfg.Workdate);
    if (workMonth < cfg.BegDate)
        cfg.BegDate = workMonth;
}

void SaveDataConfiguration(TMemIniFile& ini, Tcfg& cfg, Tcfg& loaded)
{
    if (!IniSavingEnabled)
        return;
    // Another copy may have changed other entries since we read them: only
    // what this copy changed is written over the file's current content.
    ini.Reread();
    QStringList present;
    ini.ReadSection(kConfiguration, present);
    const auto vars = BindCfgFields(CfgDataFields, cfg);
    for (std::size_t i = 0; i < vars.size(); ++i) {
        const CfgFieldDesc& d = CfgDataFields[i];
        // A field is skipped only when it is unchanged and already in the file; a missing key is
        // written even if unchanged.
        if (SameField(d, cfg, loaded) && SectionHasKey(present, d.Name))
            continue;
        try {
            WriteIniValue(ini, kConfiguration, QString::fromLatin1(d.Name), FieldValue(d, cfg));
        } catch (const Exception& e) {
            // A failing field is reported, and the remaining fields are still written.
            ShowError(QStringLiteral("SaveDataConfiguration: |") + EscapeBars(e.Message()));
        }
    }
    ini.UpdateFile();
    loaded = cfg;
}

void LoadDataConfiguration() { LoadDataConfiguration(DataIni(), Cfg, AppContext().CfgLoaded); }

void SaveDataConfiguration()
{
    // Checked here as well, so that DataIni does not raise when saving is off and no data folder
    // is set.
    if (IniSavingEnabled)
        SaveDataConfiguration(DataIni(), Cfg, AppContext().CfgLoaded);
}

void SaveSettings()
{
    SaveUserSettings();
    SaveDataConfiguration();
}

// Looks in the data fields, then the program fields, then the error fields; the first match wins,
// and an unknown name gives the empty Variant.
Variant GetCFGVarValue(const QString& name)
{
    const CfgFieldDesc* d = FindField(CfgDataFields, name);
    if (!d)
        d = FindField(CfgProgramFields, name);
    if (!d)
        d = FindField(CfgErrorFields, name);
    return d ? FieldValue(*d, Cfg) : Variant();
}

// ---------------------------------------------------------------- "NetWorkCFG"

void ReadNetWorkCFG() { RestProgramIniSection(kNetWorkCFG, NetWorkCfg()); }

void WriteNetWorkCFG() { SaveProgramIniSection(kNetWorkCFG, NetWorkCfg()); }

// ---------------------------------------------------------------- process-wide values

QObject* GlobalOwner()
{
    // Raises before InitGlobals and after DoneGlobals.
    if (!g_owner)
        throw EAppException(QStringLiteral("GlobalOwner: InitGlobals не вызвана"));
    return g_owner;
}

T_yqFileList& GlobalFileList()
{
    if (!g_fileList)
        throw EAppException(QStringLiteral("GlobalFileList: InitGlobals не вызвана"));
    return *g_fileList;
}

void ReadExtraFiles()
{
    // The list is cleared first, so it holds only the data folder's *.ini and PROPIS.* files.
    T_yqFileList& list = GlobalFileList();
    list.clear();
    list.ReadFiles(DataFolder(), QStringLiteral("*.ini"));
    list.ReadFiles(DataFolder(), QStringLiteral("PROPIS.*"));
}

QString AppName() { return QStringLiteral("Qor"); }

QString AppTitle() { return QStringLiteral("Qor. Заработная плата и кадры"); }

// Copies only files whose name, compared case-insensitively, is not yet in the target, so existing
// templates are never overwritten. Nothing is copied when either folder is missing or both resolve
// to the same folder.
void CopyShippedTexts(const QString& shippedFolder, const QString& txtFolder)
{
    const QDir from(shippedFolder), to(txtFolder);
    if (!from.exists() || !to.exists() || from.canonicalPath() == to.canonicalPath())
        return;
    QStringList present;
    for (const QString& name : to.entryList(QDir::Files))
        present << name.toUpper();
    // A full disk fails every file alike: the clerk hears of it once.
    QStringList failed;
    QString reason;
    for (const QString& name : from.entryList(QDir::Files)) {
        if (present.contains(name.toUpper()))
            continue;
        QFile source(from.filePath(name));
        if (!source.copy(to.filePath(name))) {
            failed << name;
            if (reason.isEmpty())
                reason = DiskInfo().FreeSpace(to.path()) < source.size() ? QStringLiteral("на диске нет места")
                                                                         : source.errorString();
            QFile::remove(to.filePath(name)); // no half-written template
        }
    }
    if (!failed.isEmpty())
        ShowError(QStringLiteral("Не могу скопировать шаблоны в папку шаблонов|") + EscapeBars(to.path())
            + QStringLiteral("\r\nНе скопировано файлов: %1 (%2)").arg(failed.size()).arg(EscapeBars(reason))
            + QStringLiteral("\r\nПроверьте место на диске; документы без шаблонов не будут сформированы."));
}

void InitGlobals()
{
    // A second call releases the earlier globals first.
    if (g_owner)
        DoneGlobals();
    // Set before SetCfgDefaults, which copies it.
    StartDate = Date();
    g_owner = new QObject;
    g_owner->setObjectName(QStringLiteral("GlobalOwner"));
    TMP = MakeWorkFolder(ProgramFolder() + QStringLiteral("TMP/"));
    TxtDir = MakeWorkFolder(ProgramFolder() + QStringLiteral("TXT/"));
    CopyShippedTexts(QFileInfo(ProgramFilePath()).absolutePath() + QStringLiteral("/TXT/"), TxtDir);
    TmpTableName = TMP + QStringLiteral("TMP");
    SetCfgDefaults(Cfg);
    // The snapshot equals the defaults until a data configuration is loaded.
    AppContext().CfgLoaded = Cfg;
    AppContext().RoundSReported = false;
    g_fileList = new T_yqFileList;
}

void DoneGlobals()
{
    // Clearing the data folder comes first; StartDate and Cfg are left as they are.
    SetDataFolder(QString());
    delete g_fileList;
    g_fileList = nullptr;
    delete g_owner;
    g_owner = nullptr;
    TMP.clear();
    TxtDir.clear();
    TmpTableName.clear();
    for (const VarDesc& v : NetWorkCfg())
        std::get<QString*>(v.Address)->clear();
}
