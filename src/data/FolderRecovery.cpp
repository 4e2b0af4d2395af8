/*
 * Keeps the data folder recoverable when a run is killed mid-operation. A staged swap is first
 * described by a journal of "D " and "P " lines, written atomically. FinishSwap then carries it
 * out and can simply be run again after an interruption. A period close leaves a one-row mark
 * table; at the next start, its committed row moves the INI's working date on. RecoverDataFolder
 * runs both recoveries under the exclusive lock and records in AppContext what it finished.
 * InterruptedOperationReport lets those flags override the state the killed run wrote.
 */
#include "data/FolderRecovery.h"

#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/Globals.h"
#include "db/CallHook.h"
#include "db/Cursor.h"
#include "db/Tables.h"
#include "foundation/FileFuncs.h"
#include "foundation/IniFiles.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Both prefixes are two characters long, which is why the line parser in FinishSwap takes the name
// as mid(2).
const QString kDelete = QStringLiteral("D ");
const QString kPlace = QStringLiteral("P ");

// The journal lives inside the folder it describes, beside the files it names, so it moves and is
// found together with them.
QString JournalPath(const QString& data) { return AddBackslash(data) + RestoreJournalName(); }

// Rename over an existing file: atomic on one file system.
void MoveIn(const QString& from, const QString& to)
{
    // std::rename is used because QFile::rename refuses to overwrite an existing target, and a
    // move-in must replace its namesake.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw EFCantMove(QStringLiteral("Не удается перенести файл ") + from);
    NoteDbCall(DbCall::Rename);
}

void RemoveFile(const QString& path)
{
    // A file that is already missing counts as removed, so a repeat run does not fail on a delete
    // it finished before the kill.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw EFCantMove(QStringLiteral("Не удается удалить файл ") + path);
    NoteDbCall(DbCall::Remove);
}

// Idempotent: a file already moved in is no longer staged, an old file
// already deleted is gone, so a second run after a kill does the rest.
void FinishSwap(const QString& data)
{
    // The journal is read whole and closed before any file changes, because it is itself removed
    // at the end.
    QFile journal(JournalPath(data));
    if (!journal.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не удается открыть файл ") + journal.fileName());
    // SkipEmptyParts drops the empty piece after the trailing newline that SwapInStagedFiles
    // writes.
    const QStringList lines = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    journal.close();
    const QString dir = AddBackslash(data);
    const QString stage = RestoreStagingFolder(data);
    // Only plain names of the data folder: a damaged line never reaches elsewhere.
    const auto named = [](const QString& line, const QString& kind) {
        const QString name = line.mid(2);
        // For example, "D a.db" gives "a.db". "D ../x" and "D sub/x" give empty, and so does a "P
        // " line asked for as kDelete.
        const bool plain = line.startsWith(kind) && !name.isEmpty() && !name.contains(QLatin1Char('/'))
            && name != QStringLiteral(".") && name != QStringLiteral("..");
        return plain ? name : QString();
    };
    // Every delete runs before any move. Within each kind, lines run in journal order.
    for (const QString& line : lines)
        if (const QString name = named(line, kDelete); !name.isEmpty())
            RemoveFile(dir + name);
    // A name missing from staging was already moved in by an earlier run, so it is skipped rather
    // than failing the rename.
    for (const QString& line : lines)
        if (const QString name = named(line, kPlace); !name.isEmpty() && QFileInfo::exists(stage + name))
            MoveIn(stage + name, dir + name);
    // The journal goes last: while it exists the swap reads as begun, and a
    // staging folder without it would read as a swap never begun.
    QDir(stage).removeRecursively();
    RemoveFile(JournalPath(data));
}

// The table has two date fields and a primary index on OLDDATE.
TableDef MarkDefinition()
{
    return TableDef{NewPeriodMarkName(),
        {FieldDef{QStringLiteral("OLDDATE"), FieldType::Date, 0, true},
            FieldDef{QStringLiteral("NEWDATE"), FieldType::Date, 0, true}},
        {IndexDef{QString(), IndexOption::Primary, QStringLiteral("OLDDATE")}}};
}

} // namespace

// ---------------------------------------------------------------- restore

QString DataUnchangedState() { return QStringLiteral("данные остались прежними"); }

QString DataReplacedState() { return QStringLiteral("данные заменены новыми целиком"); }

QString CompressedState() { return QStringLiteral("таблицы целиком заменены сжатыми копиями"); }

QString ReserveCopyKeptState() { return QStringLiteral("данные не изменялись, резервная копия осталась прежней"); }

QString ReserveCopyReplacedState()
{
    return QStringLiteral("данные не изменялись, резервная копия заменена новой целиком (замена будет закончена при "
                          "следующем резервном копировании или восстановлении)");
}

QString PeriodTransitionOperation() { return QStringLiteral("Переход на новый период"); }

QString PeriodClosedState() { return QStringLiteral("данные целиком переведены в новый период"); }

// The trailing "/" lets callers append a file name directly, as in stage + name.
QString RestoreStagingFolder(const QString& dataFolder)
{
    return AddBackslash(dataFolder) + QStringLiteral("~~Restore/");
}

QString RestoreJournalName() { return QStringLiteral("~~Restore.tmp"); }

// Harmless when no staging folder exists.
void DiscardRestoreStaging(const QString& dataFolder) { QDir(RestoreStagingFolder(dataFolder)).removeRecursively(); }

void SwapInRestoredFiles(const QString& dataFolder, const QStringList& oldNames)
{
    SwapInStagedFiles(dataFolder, oldNames, DataReplacedState());
}

void SwapInStagedFiles(const QString& folder, const QStringList& oldNames, const QString& state)
{
    // Hidden files are included, and sorting by name keeps the journal's order stable.
    const QStringList staged = QDir(RestoreStagingFolder(folder)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    QStringList lines;
    // Example: oldNames {"A.DB","A.PX","A.PX"} with staged {"A.DB"} gives "D A.PX", "P A.DB". A
    // duplicate name yields one line, and a staged name is not deleted because its move overwrites
    // it.
    for (const QString& name : oldNames)
        if (!staged.contains(name) && !lines.contains(kDelete + name))
            lines << kDelete + name;
    for (const QString& name : staged)
        lines << kPlace + name;
    // The atomic write means a kill leaves either no journal, so the staging is discarded at
    // start, or the complete one.
    WriteFileAtomic(JournalPath(folder), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // From the journal on the swap is only ever finished.
    if (!state.isEmpty())
        SetRunOperationState(state);
    NoteDbCall(DbCall::CreateFile);
    FinishSwap(folder);
}

bool RecoverRestore(const QString& dataFolder)
{
    // A journal means the swap is past the point of no return and is finished. Without one, any
    // staging is partial and is thrown away.
    if (QFileInfo::exists(JournalPath(dataFolder))) {
        FinishSwap(dataFolder);
        return true;
    }
    DiscardRestoreStaging(dataFolder);
    return false;
}

// ---------------------------------------------------------------- period close

QString NewPeriodMarkName() { return QStringLiteral("NEWPERIOD"); }

void CreateNewPeriodMark()
{
    DropNewPeriodMark();
    Tables::Create(MarkDefinition());
}

void WriteNewPeriodMark(TDateTime oldDate, TDateTime newDate)
{
    Cursor mark(NewPeriodMarkName());
    mark.Open();
    mark.Append();
    mark.FieldByName(QStringLiteral("OLDDATE")).SetDateTime(oldDate);
    mark.FieldByName(QStringLiteral("NEWDATE")).SetDateTime(newDate);
    mark.Post();
}

void DropNewPeriodMark()
{
    if (Tables::Exists(NewPeriodMarkName()))
        Tables::Delete(NewPeriodMarkName());
}

bool RecoverNewPeriod(const QString& dataFolder, TCustomIniFile& dataIni)
{
    // With no mark table, no period close was under way and the INI is not touched.
    if (!Tables::Exists(NewPeriodMarkName(), dataFolder))
        return false;
    bool moved = false;
    try {
        Cursor mark(NewPeriodMarkName(), dataFolder);
        mark.Open();
        mark.First();
        // No row: the close never committed and its tables are as they were.
        if (!mark.Eof()) {
            // Set as soon as a committed row is seen, even when the INI was already moved, so the
            // report calls the close finished.
            AppContext().PeriodClosedAtStart = true;
            const TDateTime oldDate = mark.FieldByName(QStringLiteral("OLDDATE")).AsDateTime();
            const TDateTime newDate = mark.FieldByName(QStringLiteral("NEWDATE")).AsDateTime();
            const QString section = QStringLiteral("Configuration");
            const QString key = QStringLiteral("Workdate");
            // With oldDate as the default, a missing key also reads as oldDate and gets moved on.
            // An INI already holding another date is left alone and moved stays false.
            if (dataIni.ReadDate(section, key, oldDate) == oldDate) {
                dataIni.WriteDate(section, key, newDate);
                dataIni.UpdateFile();
                moved = true;
            }
        }
    } catch (const Exception&) {
        // Not a table of ours: no commit can be read from it.
    }
    // The mark is dropped whether or not it could be read, so the next start does not act on it
    // again.
    try {
        Tables::Delete(NewPeriodMarkName(), dataFolder);
    } catch (const Exception&) {
        // When the table cannot be deleted as a table, its file is removed directly.
        QFile::remove(Tables::FilePath(NewPeriodMarkName(), dataFolder));
    }
    return moved;
}

void RecoverDataFolder()
{
    TAppContext& record = AppContext();
    // Reset first, so the report reflects only what this start finished.
    record.SwapFinishedAtStart = false;
    record.PeriodClosedAtStart = false;
    const QString data = DataFolder();
    // A staging folder alone also counts, since it still has to be discarded.
    const bool restore = QFileInfo::exists(JournalPath(data)) || QFileInfo(RestoreStagingFolder(data)).isDir();
    const bool period = Tables::Exists(NewPeriodMarkName(), data);
    // With no mark, the lock is never taken. If the exclusive lock fails, the folder is left
    // untouched.
    if ((!restore && !period) || !LockDataBaseExclusive())
        return;
    if (restore && RecoverRestore(data)) {
        record.SwapFinishedAtStart = true;
        // Reread because the swap may have replaced files in the data folder.
        DataIni().Reread();
    }
    // Runs after the restore, against the reread INI.
    if (period)
        RecoverNewPeriod(data, DataIni());
    LockDataBaseShared();
}

QString InterruptedOperationReport()
{
    const TInterruptedOperation op = ReadRunOperation();
    if (op.Operation.isEmpty())
        return QString();
    // What this start finished says more than the state written before it
    // (a kill between the point of no return and the state's write).
    const TAppContext& record = AppContext();
    QString state = op.State;
    // A swap finished at this start wins over whatever state the killed run managed to write.
    if (record.SwapFinishedAtStart)
        state = DataReplacedState() + QStringLiteral(" (замена завершена при этом запуске)");
    else if (record.PeriodClosedAtStart && op.Operation == PeriodTransitionOperation())
        state = PeriodClosedState() + QStringLiteral(" (переход завершен при этом запуске)");
    // The result is the operation name, then a CRLF line with the state.
    return QStringLiteral("Прервана операция: ") + op.Operation + QStringLiteral("\r\nСостояние данных: ") + state;
}
