/*
 * Saves the data base into a work folder, optionally packs it with an external archiver, and
 * copies the result to a copy path or to floppies; a restore runs the same path backwards, and the
 * reserve copy and the compression reuse its staging. Each public operation runs its Do* body
 * through Operation::Run, which closes the data sets, takes the exclusive lock, shows progress and
 * afterwards reopens what it closed. Files bound for a live folder are first written into a
 * staging folder beside it and then swapped in under a journal, so a crash leaves the old files or
 * the new ones. FinishArchiveSwap completes a swap cut short before an archive or reserve copy is
 * read or replaced. Every copy carries ARC.INC, the list of its files, and ARC~HIVE.INI, its dates
 * and success flag; a save writes that flag false first and true only after every file is in
 * place.
 */
#include "archive/SaveRest.h"

#include "archive/MyLaunch.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/Floppy.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/TableCatalogue.h"
#include "db/CallHook.h"
#include "db/Cursor.h"
#include "db/DataFolderLock.h"
#include "db/Tables.h"
#include "db/Transaction.h"
#include "foundation/DataSetFuncs.h"
#include "foundation/DateFuncs.h"
#include "foundation/FileFuncs.h"
#include "foundation/FileList.h"
#include "foundation/IniFiles.h"
#include "foundation/Messages.h"
#include "foundation/Progress.h"
#include "foundation/StrFuncs.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/Disk.h"
#include "platform/Exceptions.h"
#include "platform/ProgramFolder.h"
#include "platform/SysUtils.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <optional>

namespace {

// Section of ARC~HIVE.INI that WriteArcHiveIni writes and ReadArcHiveIni reads; keys outside it
// are ignored on reading.
const QString kCommon = QStringLiteral("COMMON");
// Shown when a save, a copy to the destination or a copy to floppies finds no files or volumes to
// copy.
const QString kNoFilesToCopy = QStringLiteral("Не найдены файлы для копирования на устройство хранения !!!\r\n"
                                              "Проверьте правильность ввода маски файлов архивов");
// kNotFreed and kTryAgain frame the caller's own lock text when Operation::Run cannot get the data
// base for itself alone.
const QString kNotFreed = QStringLiteral("Базы не освобождены другими пользователями !!!\r\n");
const QString kTryAgain
    = QStringLiteral("\r\nПредложите другим пользователям завершить работу и попытайтесь повторить сохранение.");
const QString kServiceFileMissing = QStringLiteral("Не найден служебный файл\r\n");

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Takes whatever follows the last slash of either kind, so list entries written with '\' or '/'
// both reduce to a name. With no slash, lastIndexOf gives -1 and mid(0) returns the whole string:
// "C:\DATA\CLIENT.DB" gives "CLIENT.DB", and "CLIENT.DB" stays as it is.
QString FileNameOf(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// Returns the matching files of the folder in sorted order, so volumes and table files are always
// listed and copied in a fixed order.
QStringList FilesByMask(const QString& folder, const QString& mask)
{
    T_yqFileList list;
    list.ReadFilesSorted(folder, mask);
    return list;
}

// A table's files: its file and whatever journal a crash left beside it.
QStringList TableFiles(const QString& folder, const QString& name)
{
    // The mask is the name, a dot and anything after it, so it also catches any other file sharing
    // the base name, such as a journal with a suffix after the table's extension.
    return FilesByMask(folder, name + QStringLiteral(".*"));
}

// The path made absolute with every existing part resolved, so that links
// and "..", and the folders that do not exist yet, compare alike.
QString RealPath(const QString& path)
{
    // A relative path is taken from the program folder after MapDrivePath has mapped it, and
    // cleanPath folds "." and "..".
    QString existing = QDir::cleanPath(QDir(ProgramFolder()).absoluteFilePath(MapDrivePath(path.trimmed())));
    QString rest;
    // Climbs to the nearest ancestor that exists and keeps the missing tail in rest; the root
    // stops the climb. For "/data/new/sub" with only "/data" present, rest becomes "/new/sub" and
    // existing "/data".
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/")) {
        rest = QLatin1Char('/') + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).absolutePath();
    }
    // canonicalFilePath resolves links only for the part that exists; the missing tail is appended
    // as written.
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

// Names are compared without regard to case, as file names in the service files and the folders
// are.
bool SameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The time of a save as the file keeps it: no control characters (a lone
// CR would end the line), no blanks at the ends, "hh:nn:ss" at most.
QString TimeText(const QString& text)
{
    // Control characters, DEL and anything not printable are dropped, so a stray CR or LF in the
    // value cannot split the INI line.
    QString out;
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F && c.isPrint())
            out += c;
    // The eight characters are the length of "hh:nn:ss". The round trip through Cp1251 makes the
    // value kept in memory equal to what reading the file back yields.
    return FromCp1251(ToCp1251(out.trimmed().left(8).trimmed())).trimmed();
}

void WriteArcInc(const QString& folder, const QStringList& files)
{
    // One name per line with a final newline, in UTF-8, written atomically; ReadArcInc splits on
    // '\n' and keeps only each line's file name.
    WriteFileAtomic(folder + ArcIncName(), (files.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// In these messages '|' parts the heading from the body, so paths and the reason go through
// EscapeBars; the reason line appears only when a reason was given.
QString CopyErrorText(const QString& source, const QString& target, const QString& reason)
{
    return QStringLiteral("Ошибка копирования файла\r\n") + EscapeBars(source) + QStringLiteral("  в\r\n")
        + EscapeBars(target) + (reason.isEmpty() ? QString() : QStringLiteral("\r\nПричина: ") + EscapeBars(reason));
}

void ShowCopyError(const QString& source, const QString& target, const QString& reason = QString())
{
    ShowError(CopyErrorText(source, target, reason));
}

// A size as the clerk reads it: kilobytes, or megabytes from 1 MB up.
QString SizeText(int64_t bytes)
{
    // Below 1 MB the size is rounded up to whole kilobytes: 1536 bytes gives (1536 + 1023) / 1024
    // = 2 КБ, and 0 bytes gives 0 КБ. From 1 MB up it shows one decimal with a comma, so 1572864
    // bytes gives "1,5 МБ".
    constexpr int64_t kMb = 1024 * 1024;
    if (bytes < kMb)
        return QStringLiteral("%1 КБ").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 МБ").arg(
        QString::number(double(bytes) / kMb, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
}

// The needed and free space and what to free, for a copy refused before
// anything is written.
QString RoomText(int64_t needed, int64_t free)
{
    // Called only when free < needed, so the amount to free is positive.
    return QStringLiteral("\r\nНужно ") + SizeText(needed) + QStringLiteral(", свободно ") + SizeText(free)
        + QStringLiteral(". Освободите еще ") + SizeText(needed - free);
}

int64_t TotalSize(const QStringList& files)
{
    int64_t bytes = 0;
    // A size below zero, as a missing file may give, counts as nothing rather than lowering the
    // total.
    for (const QString& f : files)
        bytes += std::max<int64_t>(GetFileSizeByName(f), 0);
    return bytes;
}

bool FileReadable(const QString& path)
{
    // A file counts as readable when it opens for reading; the QFile closes it on return.
    QFile f(path);
    return f.open(QIODevice::ReadOnly);
}

bool HoldsExclusiveLock()
{
    // False when there is no lock object or its mode is anything but exclusive.
    const std::unique_ptr<DataFolderLock>& lock = AppContext().Lock;
    return lock && lock->CurrentMode() == DataFolderLock::Mode::Exclusive;
}

// The program ends with the restore half done: the settings in memory are
// the old data base's and must not go over the restored INI at shutdown.
void TerminateAfterRestore()
{
    // Saving of the INI is turned off before the program is asked to end.
    IniSavingEnabled = false;
    TerminateApplication();
}

// A file a reserve copy may bring back: a table's, or an extra file of the
// data folder. Anything else in its list was not written by us.
bool BelongsToDataBase(const QString& name, const QStringList& extraFiles)
{
    // Empty names and "." and ".." never belong, so a list cannot point outside the folder by
    // those names.
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return false;
    // A table file is recognised by its base name in the catalogue, whatever its extension; an
    // extra file only by its whole name.
    if (TableStructures().NumberOf(ExtractFileBaseName(name)) >= 0)
        return true;
    for (const QString& extra : extraFiles)
        if (SameName(FileNameOf(extra), name))
            return true;
    // Besides tables and extra files, any *.ini and any PROPIS.* file is accepted.
    return QDir::match(QStringLiteral("*.ini"), name) || QDir::match(QStringLiteral("PROPIS.*"), name);
}

// The files of the data base that the folder's list names: an old copy's
// files a swap takes away when the new copy does not replace them.
QStringList ListedFiles(const QString& folder, const QStringList& extraFiles)
{
    QStringList names;
    // ReadArcInc has already cut each entry down to its file name, so only the names are checked
    // and returned.
    for (const QString& name : ReadArcInc(AddBackslash(folder) + ArcIncName()))
        if (BelongsToDataBase(name, extraFiles))
            names.append(name);
    return names;
}

// The first file that is missing or, being a table's, does not open;
// empty when every one is whole.
QString FirstBrokenFile(const QStringList& files)
{
    for (const QString& f : files) {
        // Every file must open; a table's file must in addition give a record count, and an
        // exception there marks it broken.
        bool whole = FileReadable(f);
        const QString base = ExtractFileBaseName(f);
        // Only files with the table extension whose base name is a catalogue table get the record
        // count check; other files pass on opening alone.
        if (whole && f.endsWith(Tables::Extension(), Qt::CaseInsensitive) && TableStructures().NumberOf(base) >= 0) {
            try {
                Tables::RecordCount(base, AddBackslash(QFileInfo(f).absolutePath()));
            } catch (const Exception&) {
                whole = false;
            }
        }
        if (!whole)
            return f;
    }
    return QString();
}

// A program's output as a clerk can read it: its progress counters,
// written over themselves with backspaces, end as they were shown, and no
// other control character stays.
QString PlainOutput(const QString& output)
{
    // A backspace removes the last character but never crosses a line break. "10%\b\b\b20%" ends
    // as "20%". CR and other control characters are dropped, and a tab becomes a blank.
    QString out;
    for (const QChar c : output) {
        if (c == QLatin1Char('\b')) {
            if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
                out.chop(1);
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
            out += c == QLatin1Char('\t') ? QChar(QLatin1Char(' ')) : c;
        } else if (c.unicode() >= 0x20 && c.unicode() != 0x7F) {
            out += c;
        }
    }
    return out;
}

} // namespace

// Walks an archive volume header by header and returns why it is damaged, or an empty string when
// it is whole or is not of this format. Each header starts with the two-byte id and a two-byte
// little-endian length; a zero length ends the volume. A main header of length 40 at 0 puts its
// checksum at 44 and the extended header length at 48; if that is zero the next header starts at
// 50.
QString ArjVolumeDamage(QIODevice& file)
{
    const qint64 size = file.size();
    if (size == 0)
        return QStringLiteral("Файл пуст.");
    // A failed seek gives an empty array, so reads past the end come back short and are reported
    // as a cut file.
    const auto read = [&](qint64 at, qint64 count) { return file.seek(at) ? file.read(count) : QByteArray(); };
    // A little-endian 16-bit word: the low byte first.
    const auto word = [](const QByteArray& b, int at) { return int(uchar(b[at])) | int(uchar(b[at + 1])) << 8; };
    const QByteArray id("\x60\xEA", 2);
    // A file that does not start with the id is left for the archiver to judge.
    if (read(0, 2) != id)
        return QString(); // not an arj archive: the archiver is left to judge it
    const QString cut = QStringLiteral("Файл обрезан: в нем %1 байт, а конца архива нет. Архив записан или "
                                       "скопирован не полностью.")
                            .arg(size);
    // The main header, then one header and its packed data per file, then
    // an empty header: each volume of a set ends with one.
    qint64 pos = 0;
    for (bool main = true;; main = false) {
        const QByteArray head = read(pos, 4);
        if (head.size() < 4)
            return cut;
        if (head.left(2) != id)
            return QStringLiteral("На %1 байте нет заголовка архива: файл поврежден.").arg(pos);
        const int length = word(head, 2);
        if (length == 0)
            return main ? QStringLiteral("В файле нет заголовка архива.") : QString();
        // A file header must be at least 16 bytes long, since its packed size is read from bytes
        // 12 to 15 of the basic header; a length above 2600 is taken as damage.
        if (length > 2600 || (!main && length < 16))
            return QStringLiteral("Заголовок на %1 байте поврежден.").arg(pos);
        // The basic header is read in full, so a file that ends inside it counts as cut.
        const QByteArray basic = read(pos + 4, length);
        if (basic.size() < length)
            return cut;
        qint64 next = pos + 4 + length + 4; // the header's checksum
        // Extended headers follow, each a two-byte length, its data and four bytes of checksum,
        // until a zero length.
        for (;;) {
            const QByteArray ext = read(next, 2);
            if (ext.size() < 2)
                return cut;
            next += 2;
            if (word(ext, 0) == 0)
                break;
            next += word(ext, 0) + 4;
        }
        if (!main)
            next += qint64(word(basic, 12)) | qint64(word(basic, 14)) << 16;
        // A packed size that runs past the end of the file means the volume was cut short.
        if (next > size)
            return cut;
        pos = next;
    }
}

// The file version opens the path and leaves the checks to the device version.
QString ArjVolumeDamage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Файл не читается.");
    return ArjVolumeDamage(file);
}

// A missing or unreadable list yields an empty list. Folders in its lines are dropped, along with
// blank lines and "." or "..", and trimming strips a CR left by CRLF line ends.
QStringList ReadArcInc(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString name = FileNameOf(QString::fromUtf8(line).trimmed());
        if (!name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral(".."))
            names.append(name);
    }
    return names;
}

QString ArcIncName() { return QStringLiteral("ARC.INC"); }
QString ArcHiveIniName() { return QStringLiteral("ARC~HIVE.INI"); }

// Reads the dates, time and success flag of a copy; a missing file, or one above 64 KB, returns
// the info unread.
TArcHiveInfo ReadArcHiveIni(const QString& folder)
{
    TArcHiveInfo info;
    QFile file(AddBackslash(folder) + ArcHiveIniName());
    if (!file.open(QIODevice::ReadOnly) || file.size() > 65536)
        return info;
    // Only keys under [COMMON] are taken, matched without regard to case; any other section header
    // ends it, and lines without a key before '=' are skipped.
    bool inCommon = false;
    for (QString line : FromCp1251(file.readAll()).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inCommon = SameName(line, QLatin1Char('[') + kCommon + QLatin1Char(']'));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inCommon || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A date that fails to parse becomes 0 rather than ending the read.
        auto date = [&]() -> TDateTime {
            try {
                return StoD(value);
            } catch (const Exception&) {
                return 0;
            }
        };
        if (SameName(key, QStringLiteral("CurrentDate")))
            info.CurrentDate = date();
        else if (SameName(key, QStringLiteral("CurrentTime")))
            info.CurrentTime = TimeText(value);
        else if (SameName(key, QStringLiteral("DataDate")))
            info.DataDate = date();
        else if (SameName(key, QStringLiteral("SuccsessOperation"))) {
            bool ok = false;
            // "1" or "2" gives true; "0", an empty value or "abc", which does not parse, gives
            // false.
            info.SuccsessOperation = value.toInt(&ok) != 0 && ok;
        }
    }
    return info;
}

void WriteArcHiveIni(const QString& folder, const TArcHiveInfo& info)
{
    // CRLF lines in Cp1251, the same code page ReadArcHiveIni decodes; the time is cleaned again
    // so it cannot break its line.
    const QString text = QLatin1Char('[') + kCommon + QStringLiteral("]\r\nCurrentDate=") + DtoS(info.CurrentDate)
        + QStringLiteral("\r\nCurrentTime=") + TimeText(info.CurrentTime) + QStringLiteral("\r\nDataDate=")
        + DtoS(info.DataDate) + QStringLiteral("\r\nSuccsessOperation=")
        + QString::number(info.SuccsessOperation ? 1 : 0) + QStringLiteral("\r\n");
    WriteFileAtomic(AddBackslash(folder) + ArcHiveIniName(), ToCp1251(text));
}

// Either the list of a finished copy or the journal of an unfinished swap counts as a copy being
// present.
bool HasReserveCopy(const QString& folder)
{
    // A swap cut short brings its copy in when the restore finishes it.
    return QFileInfo::exists(AddBackslash(folder) + ArcIncName())
        || QFileInfo::exists(AddBackslash(folder) + RestoreJournalName());
}

bool IsFloppyPath(const QString& path)
{
    // A drive letter A or B followed by a colon is a floppy at once; an empty path never is.
    const QString p = AddBackslash(path.trimmed().toUpper());
    if (p.size() >= 2 && p[1] == QLatin1Char(':') && (p[0] == QLatin1Char('A') || p[0] == QLatin1Char('B')))
        return true;
    if (p.isEmpty())
        return false;
    const QString real = RealPath(path);
    // Otherwise the path is a floppy when it resolves to the same place as the mapped A: or B:
    // drive.
    return real == RealPath(MapDrivePath(QStringLiteral("A:"))) || real == RealPath(MapDrivePath(QStringLiteral("B:")));
}

// Both sides go through RealPath, so a relative path, a link or ".." that lands in the folder
// still counts as inside it.
bool PathInsideFolder(const QString& path, const QString& folder)
{
    const QString p = RealPath(path);
    const QString f = RealPath(folder);
    return p == f || p.startsWith(AddBackslash(f));
}

// ---------------------------------------------------------------- the object

TSaveRestObject::TSaveRestObject() : DataDate(Date()) {}
TSaveRestObject::~TSaveRestObject() = default;

// The only instance is created on the first call and lives until the program ends.
TSaveRestObject& SaveRestObject()
{
    static TSaveRestObject object;
    return object;
}

void TSaveRestObject::SetArchiver(const QString& program)
{
    // An empty archiver program turns Archivate off, so no save tries to pack.
    archiver_ = program.trimmed();
    if (archiver_.isEmpty())
        Archivate = false;
}

void TSaveRestObject::SetDeArchiver(const QString& program)
{
    // An empty dearchiver program turns Archivate off in the same way.
    deArchiver_ = program.trimmed();
    if (deArchiver_.isEmpty())
        Archivate = false;
}

// An empty DataPath means the current data folder, an empty TmpPath means TMP, and an empty
// WorkPath means SAVE under the temporary folder.
QString TSaveRestObject::DataFolderPath() const { return AddBackslash(DataPath.isEmpty() ? DataFolder() : DataPath); }
QString TSaveRestObject::TmpFolderPath() const { return AddBackslash(TmpPath.isEmpty() ? TMP : TmpPath); }
QString TSaveRestObject::WorkFolderPath() const
{
    return AddBackslash(WorkPath.isEmpty() ? TmpFolderPath() + QStringLiteral("SAVE") : WorkPath);
}
QString TSaveRestObject::ReservFolderPath() const
{
    // A relative reserve path is taken from the program folder.
    const QString path = MapDrivePath(ReservPath.trimmed());
    return AddBackslash(QDir::isAbsolutePath(path) ? path : AddBackslash(ProgramFolder()) + path);
}

// Without progress bars, or with no progress window open, a stop can never be requested, so the
// operation runs to the end.
bool TSaveRestObject::Stopped() const { return ShowBars && Progress().Active() && Progress().Stopped(); }

// Every operation: the data sets closed, the data base for itself alone,
// the progress window; afterwards the shared lock and the data sets back.
class TSaveRestObject::Operation {
public:
    // Runs one operation's body with the data sets closed and the exclusive lock held, then
    // restores the lock and the data sets whatever the body did. EAbort ends with false; any other
    // exception is held until the state is back and then rethrown. With reload set, the INI, the
    // configuration and the data base are read anew before the closed data sets reopen, and each
    // successful reload operation adds one to restores_.
    template <typename Body>
    static bool Run(TSaveRestObject& self, const QString& lockText, const QString& caption, bool reload, Body body)
    {
        // busy_ refuses a second operation that starts while this one is running, since
        // RunArchiver keeps events flowing while it waits.
        if (self.busy_)
            return false; // a second click while the first operation waits for the archiver
        self.busy_ = true;
        // A caller that works alone (the period close) gets its lock back as it was.
        const bool wasExclusive = HoldsExclusiveLock();
        bool ok = false;
        std::exception_ptr error;
        TDataSetList closed;
        try {
            // The closed data sets are kept in closed so that exactly these reopen afterwards.
            CloseDataBases(&closed);
            BusyScope busy;
            if (!LockDataBaseExclusive()) {
                ShowError(kNotFreed + lockText + kTryAgain);
            } else {
                std::optional<ProgressSession> session;
                if (self.ShowBars) {
                    // The progress window lasts only as long as the body; the caption comes first.
                    session.emplace(0, TableCount, 0, 100);
                    Progress().Mess(0, caption);
                }
                ok = body();
            }
        } catch (const EAbort&) {
            ok = false;
        } catch (...) {
            error = std::current_exception();
        }
        self.busy_ = false;
        // When the program is ending, nothing is reopened or locked again.
        if (!ApplicationTerminating()) {
            if (!wasExclusive)
                LockDataBaseShared();
            if (reload) {
                // The restored INI is read, never overwritten by the image of the old one.
                DataIni().Reread();
                LoadDataConfiguration();
                // A restored data base that fails to open is passed over, so the data sets closed
                // before still reopen.
                try {
                    OpenDataBase();
                } catch (const Exception&) {
                }
            }
            OpenDataBases(&closed);
            if (wasExclusive)
                LockDataBaseExclusive(); // the opening of a restored data base took the shared one
        }
        if (ok && reload)
            ++self.restores_;
        if (error)
            std::rethrow_exception(error);
        return ok;
    }
};

// ---------------------------------------------------------------- copying tables

void TSaveRestObject::CopyTableFields(Cursor& source, Cursor& target, bool showRecords)
{
    // Fields are copied by position up to the smaller of the two counts; fields that only the
    // target has are left unset.
    const int count = std::min(source.FieldCount(), target.FieldCount());
    const bool rows = ShowBars && showRecords && Progress().Active();
    if (rows)
        Progress().InitBar2(0, source.RecordCount());
    // All appended rows are committed at once after the loop; a stop breaks the loop and the rows
    // copied so far are committed.
    Transaction tx({&target});
    for (source.First(); !source.Eof(); source.Next()) {
        if (rows && Progress().Stopped())
            break;
        target.Append();
        // An AutoInc number is kept too: other tables may refer to it.
        for (int i = 0; i < count; ++i)
            target.FieldAt(i).SetVariant(source.FieldAt(i).AsVariant());
        target.Post();
        if (rows)
            Progress().IncPos2();
    }
    tx.Commit();
}

TCopyProgress TSaveRestObject::BlockProgress(bool stoppable) const
{
    // Each block written is a point where the crash harness may kill, and
    // where a stop asked for ends a copy that may be stopped.
    return [this, stoppable](int64_t, bool& flag) {
        if (flag)
            return;
        NoteDbCall(DbCall::Write);
        flag = stoppable && Stopped();
    };
}

void TSaveRestObject::CopyTable(int number, const QString& folder, bool showRecords)
{
    const TTableStructure& table = TableStructures()[number];
    const QString name = table.Name();
    for (const QString& f : TableFiles(folder, name))
        QFile::remove(f);
    table.CreateTable(folder, false);
    Cursor live(name, DataFolderPath());
    live.Open();
    const bool autoInc = table.FieldCount() > 0 && table.Fields()[0].DataType == FieldType::AutoInc;
    if (Batch && !autoInc && live.FieldCount() == table.FieldCount()) {
        live.Close();
        Tables::BatchAppend(name, DataFolderPath(), name, folder);
        return;
    }
    Cursor copy(name, folder);
    copy.Open(true);
    CopyTableFields(live, copy, showRecords);
}

// ---------------------------------------------------------------- the archiver

bool TSaveRestObject::RunArchiver(
    const QString& program, const QString& params, const QString& startDir, const QString& unpacked)
{
    // When NewLauncher is set it supplies the launcher; otherwise a plain Tyq_Launcher is made.
    std::unique_ptr<Tyq_Launcher> launcher = NewLauncher ? NewLauncher() : std::make_unique<Tyq_Launcher>();
    launcher->ProgramName = program;
    launcher->Parameters = params;
    launcher->ShowMode = TShowMode::smMaximized;
    launcher->StartDir = startDir;
    try {
        // A failed start shows the program name and the launcher's message, and ends with false.
        launcher->Launch();
    } catch (const ELaunchError& e) {
        ShowError(QStringLiteral("Не удалось запустить программу ") + Quoted(EscapeBars(program)) + QLatin1Char('|')
            + e.Message());
        return false;
    }
    // A 200 ms timer ends each turn of the local event loop, so the window stays live while the
    // loop checks for exit, stop or shutdown.
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start(200);
    while (!launcher->HasExited()) {
        if (ApplicationTerminating() || Stopped()) {
            launcher->Terminate(); // no archiver left writing into the work folder
            // Abort ends the operation once the archiver has been killed.
            Abort();
        }
        loop.exec();
    }
    if (launcher->ExitCode() != 0) {
        // The archiver's output is cleaned of its progress counters and cut to its last 2000
        // characters for the message.
        const QString output = PlainOutput(launcher->Output()).right(2000);
        // A non-empty unpacked marks an unpacking for a restore: the message names the archive and
        // says the program's data were left as they were.
        if (!unpacked.isEmpty()) {
            // arj: 2 a fatal error, 3 a CRC error, 9 no arj archive.
            const int code = launcher->ExitCode();
            const bool damaged = code == 2 || code == 3 || code == 9;
            ShowError((damaged ? QStringLiteral("Архив поврежден|") : QStringLiteral("Архив не распакован|"))
                + EscapeBars(unpacked)
                + QStringLiteral("\r\nВосстановить данные из этого архива нельзя. Данные программы не изменены."
                                 "\r\n\r\nСообщение программы ")
                + Quoted(EscapeBars(program)) + QStringLiteral(" (код ") + QString::number(code)
                + QStringLiteral("):\r\n") + EscapeBars(output));
            return false;
        }
        ShowError(QStringLiteral("Программа ") + Quoted(EscapeBars(program))
            + QStringLiteral(" завершилась с ошибкой (код ") + QString::number(launcher->ExitCode())
            + QStringLiteral(")|") + EscapeBars(output));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- save

bool TSaveRestObject::Save()
{
    // A save does not reload the data base afterwards.
    return Operation::Run(*this, QStringLiteral("Сохранение возможно только в режиме полного доступа."),
        QStringLiteral("Копирование баз данных"), false, [this] { return DoSave(); });
}

bool TSaveRestObject::DoSave()
{
    const QString data = DataFolderPath();
    const QString work = WorkFolderPath();
    const QString copyPath = CopyPath.trimmed();
    const bool floppy = IsFloppyPath(copyPath);
    const QString dest = copyPath.isEmpty() ? QString() : AddBackslash(MapDrivePath(copyPath));
    // The path checks apply only to a folder destination; floppies are handled in
    // CopyToDestination.
    if (!dest.isEmpty() && !floppy) {
        // The copier would put index-less copies over the live tables.
        if (PathInsideFolder(dest, data) || PathInsideFolder(dest, work)) {
            ShowError(QStringLiteral("Путь копирования не может находиться в директории данных или рабочем директории|")
                + EscapeBars(dest));
            return false;
        }
        if (!QFileInfo(dest).isDir()) {
            const int answer = ChooseButton(QStringLiteral("Не найден директорий"), EscapeBars(dest),
                {2, QStringLiteral("Создать"), QStringLiteral("Прекратить")});
            if (answer != 1)
                return false;
            if (!EnsureDirectory(dest)) {
                ShowError(QStringLiteral("Не удалось создать директорий\"") + EscapeBars(dest) + QLatin1Char('"'));
                return false;
            }
        }
    }
    // The work folder is emptied, so the list and the archive hold only this save's files.
    EnsureDirectory(work);
    DeleteFilesByMask(work + QStringLiteral("*.*"));
    SuccsessOperation = false;
    auto writeHive = [&] {
        CurrentDate = Date();
        CurrentTime = Time();
        WriteArcHiveIni(
            work, {CurrentDate, FormatDateTime(QStringLiteral("hh:nn:ss"), CurrentTime), DataDate, SuccsessOperation});
    };
    // The success flag is written false first: a save broken off before the end leaves a copy that
    // Restore refuses.
    writeHive();
    // The list names the two service files as well, so they travel in the archive and come back
    // with it.
    QStringList files{work + ArcIncName(), work + ArcHiveIniName()};
    QStringList marked;
    for (int i = 0; i < TableCount; ++i) {
        if (Stopped())
            return false;
        const QString name = TableStructures()[i].Name();
        if (ShowBars) {
            Progress().Mess1(Quoted(name));
            Progress().IncPos1();
        }
        // A table is taken straight from the data folder when CopyBase is off or its name holds
        // '*'; otherwise it is copied into the work folder, record by record or in a batch.
        if (!CopyBase || name.contains(QLatin1Char('*'))) {
            files += TableFiles(data, name);
        } else {
            CopyTable(i, work, true);
            files += TableFiles(work, name);
        }
    }
    DataIni().UpdateFile(); // the saved INI holds every setting made so far
    for (const QString& extra : ExtraFiles) {
        const QString target = work + FileNameOf(extra);
        if (!CopyOneFile(extra, target)) {
            ShowCopyError(extra, target);
            return false;
        }
        files += target;
        // Without CopyBase only the copied extra files are marked for deletion; with it every
        // listed file is, and the later check spares those in the data folder.
        if (DelTmp && !CopyBase)
            marked += target;
    }
    if (DelTmp && CopyBase)
        marked = files;
    WriteArcInc(work, files);
    SuccsessOperation = true;
    writeHive();

    QStringList volumes;
    if (Archivate) {
        // Volumes left from an earlier run are removed, so those found after packing are this
        // run's alone.
        DeleteFilesByMask(work + ArcMask);
        if (ShowBars) {
            Progress().Mess(0, QStringLiteral("Сжатие данных"));
            Progress().PosBar1(0);
        }
        if (!RunArchiver(archiver_, ArchiverParams, work))
            return false;
        volumes = FilesByMask(work, ArcMask);
        if (volumes.isEmpty()) {
            ShowError(kNoFilesToCopy);
            return false;
        }
        if (DelTmp && DelArc)
            marked += volumes;
    }
    if (Stopped())
        return false;
    if (!dest.isEmpty()) {
        // An archived save copies its volumes; an unarchived one copies its files as listed.
        if (!CopyToDestination(Archivate ? volumes : files, floppy))
            return false; // nothing is deleted: the work folder keeps the only copy
    } else if (Archivate) {
        // Without a copy path the volumes in the work folder are the archive.
        for (const QString& v : volumes)
            marked.removeAll(v);
    } else {
        // Without a copy path and without the archiver the work folder holds the only copy, so
        // nothing is deleted.
        marked.clear();
    }
    // Marked files are removed only when DelTmp is on and never from the data folder, since
    // CopyBase off lists the live tables themselves.
    for (const QString& f : std::as_const(marked))
        if (DelTmp && !PathInsideFolder(f, data))
            QFile::remove(f);
    return true;
}

bool TSaveRestObject::CopyToDestination(const QStringList& files, bool floppy)
{
    // An empty list is refused before anything is written at the destination.
    if (files.isEmpty()) {
        ShowError(kNoFilesToCopy);
        return false;
    }
    // The service files go last: a copy broken off midway has no success mark.
    QStringList ordered;
    QStringList service;
    for (const QString& f : files)
        (SameName(FileNameOf(f), ArcIncName()) || SameName(FileNameOf(f), ArcHiveIniName()) ? service : ordered)
            .append(f);
    ordered += service;
    const QString dest = AddBackslash(MapDrivePath(CopyPath.trimmed()));
    // The floppy branch writes one or more sets, one pass per folder, and asks after each set
    // whether to write another. A copy that fails returns whether some earlier set was whole; each
    // set with skipped files is reported and does not count.
    if (floppy) {
        // A set from which the clerk skipped a volume cannot be restored:
        // the save succeeded only when one set is whole.
        int wholeSets = 0;
        do {
            // The floppy copy takes names relative to one folder.
            QStringList folders;
            for (const QString& f : ordered)
                if (!folders.contains(QFileInfo(f).absolutePath()))
                    folders.append(QFileInfo(f).absolutePath());
            QStringList missing;
            for (const QString& folder : folders) {
                QStringList names;
                for (const QString& f : ordered)
                    if (QFileInfo(f).absolutePath() == folder)
                        names.append(FileNameOf(f));
                QStringList skipped;
                // The drive is taken as the first two characters of the copy path, such as "A:".
                if (!CopyFilesToFloppies(names, folder, CopyPath.trimmed().left(2), true, true, nullptr, &skipped))
                    return wholeSets > 0;
                missing += skipped;
            }
            if (missing.isEmpty())
                ++wholeSets;
            else
                ShowError(QStringLiteral("Комплект дискет неполон|Не записаны файлы: ")
                    + EscapeBars(missing.join(QStringLiteral(", ")))
                    + QStringLiteral("\r\nВосстановить данные с этого комплекта нельзя."));
        } while (AskYesNo(QString(), QStringLiteral("Провести копирование на СЛЕДУЮЩИЙ комплект дискет?"), false));
        if (wholeSets == 0)
            ShowError(QStringLiteral("Сохранение данных не завершено|Ни один комплект дискет не записан полностью."));
        return wholeSets > 0;
    }
    // The new copy is written whole beside the old one and swapped in under
    // a journal: a crash leaves the old archive or the new one, never none.
    if (!FinishArchiveSwap(dest))
        return false;
    const int64_t needed = TotalSize(ordered);
    const int64_t free = DiskInfo().FreeSpace(dest);
    // A negative free space means it could not be measured, and the copy goes ahead.
    if (free >= 0 && free < needed) {
        ShowError(QStringLiteral("Недостаточно места для архива|") + EscapeBars(dest) + RoomText(needed, free)
            + QStringLiteral(" или выберите другой путь копирования.\r\nПрежний архив сохранен."));
        return false;
    }
    // The files go into a staging folder inside the destination and are swapped in only when all
    // of them are there.
    const QString stage = RestoreStagingFolder(dest);
    if (!EnsureDirectory(stage)) {
        ShowError(QStringLiteral("Не удалось создать директорий\"") + EscapeBars(stage) + QLatin1Char('"'));
        return false;
    }
    const TCopyProgress progress = BlockProgress();
    for (const QString& f : ordered) {
        const QString target = stage + FileNameOf(f);
        if (ShowBars)
            Progress().Mess2(Quoted(f) + QStringLiteral(" -> ") + Quoted(dest + FileNameOf(f)));
        bool copied = false;
        QString reason;
        try {
            // CopyOrCompareFile copies each file with the block callback; an exception's message
            // becomes the reason in the error.
            copied = CopyOrCompareFile(f, target, true, progress);
        } catch (const Exception& e) {
            reason = e.Message();
        }
        if (!copied) {
            // Any failure drops the whole staging folder; a failure caused by a stop ends without
            // an error message.
            DiscardRestoreStaging(dest);
            if (Stopped())
                return false;
            ShowCopyError(f, dest + FileNameOf(f), reason);
            return false;
        }
    }
    // The old archive goes whole: volumes of a longer set, and the files an
    // earlier save without the archiver listed.
    QStringList oldNames = ListedFiles(dest, ExtraFiles);
    for (const QString& f : FilesByMask(dest, ArcMask))
        oldNames.append(FileNameOf(f));
    try {
        // An exception here means the swap stopped halfway; the next save or restore finishes it
        // through FinishArchiveSwap.
        SwapInStagedFiles(dest, oldNames, QString());
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Архив не заменен до конца|") + EscapeBars(e.Message())
            + QStringLiteral("\r\nЗамена будет закончена при следующем сохранении или восстановлении."));
        return false;
    }
    return true;
}

bool TSaveRestObject::FinishArchiveSwap(const QString& folder, const QString& what)
{
    // With no journal and no staging folder there the recovery does nothing.
    try {
        // RecoverRestore completes or undoes any swap in the folder from its journal; its
        // exception becomes a message naming what was being replaced.
        RecoverRestore(folder);
    } catch (const Exception& e) {
        ShowError(QStringLiteral("Не закончена замена ") + what + QStringLiteral("|") + EscapeBars(folder)
            + QStringLiteral("\r\n") + EscapeBars(e.Message()));
        return false;
    }
    return true;
}

void TSaveRestObject::CopyArchiveToFloppies()
{
    // Copies the volumes now in the work folder to drive A:; the work folder itself is left as it
    // is.
    const QStringList volumes = FilesByMask(WorkFolderPath(), ArcMask);
    if (volumes.isEmpty()) {
        ShowError(kNoFilesToCopy);
        return;
    }
    QStringList names;
    for (const QString& v : volumes)
        names.append(FileNameOf(v));
    CopyFilesToFloppies(names, WorkFolderPath(), QStringLiteral("A:"), true, true);
}

// ---------------------------------------------------------------- restore

bool TSaveRestObject::Restore()
{
    const TRunOperation running(QStringLiteral("Восстановление данных из архива"), DataUnchangedState());
    // A restore reloads the INI, the configuration and the data base afterwards.
    return Operation::Run(*this, QStringLiteral("Восстановление данных возможно только в режиме полного доступа."),
        QStringLiteral("Восстановление баз данных"), true, [this] { return DoRestore(); });
}

bool TSaveRestObject::GatherVolumes(const QString& work)
{
    // Every file that matches the archive mask at the copy path is copied into the work folder;
    // none found is an error.
    const QString source = AddBackslash(MapDrivePath(CopyPath.trimmed()));
    const QStringList volumes = FilesByMask(source, ArcMask);
    if (volumes.isEmpty()) {
        ShowError(QStringLiteral("Не обнаружено ни одного файла на устройстве ") + EscapeBars(source)
            + QStringLiteral("\r\nудовлетворяющего маске архивных файлов [") + EscapeBars(ArcMask)
            + QStringLiteral("]\r\nПроверьте правильность ввода маски архивов"));
        return false;
    }
    for (const QString& v : volumes) {
        if (Stopped())
            return false;
        const QString target = work + FileNameOf(v);
        if (ShowBars) {
            Progress().Mess1(Quoted(FileNameOf(v)));
            Progress().Mess2(v + QStringLiteral(" -> ") + target);
        }
        if (!CopyOneFile(v, target)) {
            ShowCopyError(v, target);
            return false;
        }
    }
    return true;
}

// A loop of choices: the first button copies the matching files from the floppy now in the drive
// into the work folder, the second asks for confirmation and ends, and the third stops. Without
// the archiver every file on the floppy is copied. A file whose name repeats on a later floppy is
// copied again to the same name.
bool TSaveRestObject::GatherFromFloppies(const QString& work)
{
    const QString drive = CopyPath.trimmed().left(2).toUpper();
    const QString mask = Archivate ? ArcMask : QStringLiteral("*.*");
    ShowWarning(QStringLiteral("Копирование архива с дискет\r\nДля успешного восстановления данных необходимо "
                               "скопировать ВСЕ данные, записанные на дискеты во время сохранения"));
    for (;;) {
        const int answer = ChooseButton(QStringLiteral("Вставьте дискету в дисковод ") + drive,
            QStringLiteral("Скопируйте архивные файлы со всех дискет, а затем нажмите \"Продолжить\""),
            {QStringLiteral("Копировать с дискет"), QStringLiteral("Продолжить"), QStringLiteral("Прекратить")});
        // Buttons are counted from 1, so 3 is "Прекратить" and 2 is "Продолжить".
        if (answer == 3)
            return false;
        if (answer == 2) {
            // Only the first button, "Да", takes the gathered files into the restore; "Нет" ends
            // it with nothing changed.
            if (ChooseButton(QStringLiteral("Данные скопированы полностью ?"),
                    QStringLiteral("Если данные скопированы не полностью, то это приведет к потере имеющихся данных"),
                    {2, QStringLiteral("Да"), QStringLiteral("Нет")})
                == 1)
                return true;
            return false;
        }
        const QStringList found = FilesByMask(MapDrivePath(drive), mask);
        if (found.isEmpty()) {
            if (ChooseButton(QStringLiteral("Не обнаружено ни одного файла на устройстве ") + drive
                        + QStringLiteral("\r\nудовлетворяющего маске архивных файлов [") + EscapeBars(mask)
                        + QLatin1Char(']'),
                    QString(), {2, QStringLiteral("Продолжить"), QStringLiteral("Прекратить")})
                != 1)
                return false;
            // With no matching file on the floppy the clerk may try another one.
            continue;
        }
        for (const QString& f : found) {
            const QString target = work + FileNameOf(f);
            if (!CopyOneFile(f, target)) {
                ShowCopyError(f, target);
                return false;
            }
        }
    }
}

bool TSaveRestObject::DoRestore()
{
    const QString data = DataFolderPath();
    const QString work = WorkFolderPath();
    const bool floppy = IsFloppyPath(CopyPath);
    // delTmp and from are local, so reading an archive in place does not change the DelTmp
    // setting.
    bool delTmp = DelTmp;
    QString from = work;
    QStringList marked;
    // A save cut short in its swap is finished before the archive is read.
    if (!floppy && !CopyPath.trimmed().isEmpty() && !FinishArchiveSwap(AddBackslash(MapDrivePath(CopyPath.trimmed()))))
        return false;
    // Without the archiver and outside floppies the files are read at the copy path itself; from
    // there they are copied, never moved or deleted.
    if (!floppy && !Archivate) {
        // The files are read where they lie, and never deleted there.
        delTmp = false;
        from = AddBackslash(MapDrivePath(CopyPath.trimmed()));
    } else {
        // An earlier save's files must not stand in for the chosen archive.
        EnsureDirectory(work);
        DeleteFilesByMask(work + QStringLiteral("*.*"));
        // Floppies are gathered whatever the archiver setting; a folder copy is gathered only when
        // it is archived.
        if (!(floppy ? GatherFromFloppies(work) : GatherVolumes(work)))
            return false;
    }
    if (Archivate) {
        if (ShowBars) {
            Progress().Mess(0, QStringLiteral("Деархивация данных"));
            Progress().PosBar1(0);
        }
        const QStringList volumes = FilesByMask(work, ArcMask);
        // A volume cut short is named here: the archiver itself would only
        // print its progress and fail.
        for (const QString& v : volumes) {
            // Each volume is checked before the archiver runs; the first damaged one ends the
            // restore with its name and the cause.
            const QString damage = ArjVolumeDamage(v);
            if (damage.isEmpty())
                continue;
            const QString shown
                = floppy ? FileNameOf(v) : AddBackslash(MapDrivePath(CopyPath.trimmed())) + FileNameOf(v);
            ShowError(QStringLiteral("Файл архива поврежден|") + EscapeBars(shown) + QStringLiteral("\r\n")
                + EscapeBars(damage)
                + QStringLiteral("\r\nВосстановить данные из этого архива нельзя. Данные программы не изменены."));
            return false;
        }
        const QString unpacked
            = floppy ? CopyPath.trimmed().left(2).toUpper() : AddBackslash(MapDrivePath(CopyPath.trimmed())) + ArcMask;
        if (!RunArchiver(deArchiver_, DeArchiverParams, work, unpacked))
            return false;
        // Volumes are marked for deletion only when both DelTmp and DelArc are on.
        if (delTmp && DelArc)
            marked += volumes;
    }
    if (!QFileInfo::exists(from + ArcIncName())) {
        ShowError(kServiceFileMissing + EscapeBars(from + ArcIncName()));
        return false;
    }
    const TArcHiveInfo info = ReadArcHiveIni(from);
    // CurrentDate and SuccsessOperation take the archive's values even when the restore is refused
    // below.
    CurrentDate = info.CurrentDate;
    SuccsessOperation = info.SuccsessOperation;
    // A save that never wrote its success mark cannot be restored.
    if (!info.SuccsessOperation) {
        ShowError(QStringLiteral("Операция по сохранению данных не была успешно завершена.\r\n"
                                 "Восстановление данных невозможно !!!"));
        return false;
    }
    if (!AskYesNo(QStringLiteral("Сохранение данных.\r\n\r\nВыполнено \t") + DateToStr(info.CurrentDate)
                + QStringLiteral("  ") + EscapeBars(info.CurrentTime) + QStringLiteral("\r\nДанные от \t")
                + DateToStr(info.DataDate),
            QStringLiteral("Продолжить ?"), true))
        return false;
    QStringList files;
    // The service files are marked for deletion with the rest but are not themselves restored.
    for (const QString& name : ReadArcInc(from + ArcIncName())) {
        if (delTmp)
            marked += from + name;
        if (!SameName(name, ArcIncName()) && !SameName(name, ArcHiveIniName()))
            files += from + name;
    }
    // Every file must be there and whole before an old one is touched.
    if (const QString broken = FirstBrokenFile(files); !broken.isEmpty()) {
        ShowError(QStringLiteral("Файл архива отсутствует или поврежден|") + EscapeBars(broken));
        return false;
    }
    // With delTmp the files are moved from the work folder into staging; otherwise they are
    // copied, as when they are read in place.
    ReplaceTables(files, delTmp);
    // The marked files left behind, the service files and the volumes, are deleted unless they lie
    // in the data folder.
    for (const QString& f : std::as_const(marked))
        if (!PathInsideFolder(f, data))
            QFile::remove(f);
    return true;
}

// Moves or copies the files into a staging folder inside the data folder, adds every named
// catalogue index there, and swaps the staged files in for the old ones. Any exception before the
// swap drops the staging folder and passes on, so the data folder is left as it was. A swap that
// fails ends the program, whose next start finishes it.
void TSaveRestObject::ReplaceTables(const QStringList& files, bool move, bool stoppable)
{
    const QString data = DataFolderPath();
    const QString stage = RestoreStagingFolder(data);
    DataIni().UpdateFile(); // pending settings go to the old INI, not over the restored one
    // A staging folder left by an earlier run is dropped first, so only this restore's files are
    // swapped in.
    DiscardRestoreStaging(data);
    if (!EnsureDirectory(stage)) {
        ShowError(QStringLiteral("Не удалось создать папку|") + EscapeBars(stage)
            + QStringLiteral("\r\nВосстановление не выполнено, данные программы не изменены."));
        // The error comes first; Abort then ends the operation.
        Abort();
    }
    // A stop is honoured, or refused where the operation may not be broken off.
    const auto stopRequested = [this, stoppable] {
        if (!Stopped())
            return false;
        if (stoppable)
            return true;
        ShowError(QStringLiteral("Нельзя прерывать операцию"));
        // When a stop is refused the request is cleared, so it is not seen again at the next
        // check.
        Progress().SetStopped(false);
        return false;
    };
    const TCopyProgress progress = BlockProgress(stoppable);
    // The new files and their indexes are made ready beside the data; the
    // data folder itself changes only in the swap, which a killed process
    // leaves to the next start to finish.
    QStringList oldNames;
    try {
        if (ShowBars)
            Progress().Mess(0, QStringLiteral("Перенос новых данных"));
        for (const QString& f : files) {
            const QString target = stage + FileNameOf(f);
            if (stopRequested())
                Abort();
            if (ShowBars) {
                Progress().Mess1(Quoted(f));
                Progress().Mess2(Quoted(data + FileNameOf(f)));
            }
            bool copied = false;
            QString reason;
            try {
                // Moving is used when the source files may go; otherwise each is copied with the
                // callback, which can stop only a stoppable operation.
                copied = move ? MoveOneFile(f, target) : CopyOrCompareFile(f, target, true, progress);
            } catch (const EAbort&) {
                // A stop is passed on unchanged, not turned into the reason of a copy error.
                throw;
            } catch (const Exception& e) {
                reason = e.Message();
            }
            if (!copied) {
                // A failure caused by an allowed stop ends quietly; any other shows which file
                // failed and that nothing changed.
                if (stoppable && Stopped())
                    Abort();
                ShowError(CopyErrorText(f, data + FileNameOf(f), reason)
                    + QStringLiteral("|Восстановление не выполнено, данные программы не изменены."));
                Abort();
            }
        }
        // Every catalogue index, whatever the save copied: adding one that exists does nothing.
        if (ShowBars) {
            Progress().Mess(0, QStringLiteral("Индексация новых данных"));
            Progress().PosBar1(0);
        }
        for (int i = 0; i < TableCount; ++i) {
            if (stopRequested())
                Abort();
            const TTableStructure& table = TableStructures()[i];
            const QString name = table.Name();
            if (ShowBars) {
                Progress().Mess1(Quoted(name));
                Progress().IncPos1();
            }
            // The names of the old files are gathered for every catalogue table before any skip,
            // so a table the archive does not bring is named to the swap too.
            for (const QString& f : TableFiles(data, name))
                oldNames.append(FileNameOf(f));
            // Tables whose name holds '*', and those the archive did not bring, get no indexes.
            if (name.contains(QLatin1Char('*')) || !Tables::Exists(name, stage))
                continue;
            for (const IndexDef& index : table.Definition().indexes) {
                if (ShowBars)
                    Progress().Mess2(QStringLiteral("Индекс: \"")
                        + (index.name.isEmpty() ? QStringLiteral("Primary index") : index.name) + QLatin1Char('"'));
                // An index without a name is only shown in the progress line; it is not added.
                if (!index.name.isEmpty())
                    Tables::AddIndex(name, index, stage);
            }
        }
        if (stopRequested())
            Abort();
    } catch (...) {
        DiscardRestoreStaging(data);
        throw;
    }
    if (ShowBars) {
        Progress().Mess(0, QStringLiteral("Удаление старых данных"));
        Progress().Mess1(QString());
        Progress().Mess2(QString());
    }
    try {
        // Only after this call does the data folder change.
        SwapInRestoredFiles(data, oldNames);
    } catch (const Exception& e) {
        // Half swapped: nothing may work on the folder until the next
        // start has finished the swap from its journal.
        ShowError(QStringLiteral("Восстановление данных не завершено|") + EscapeBars(e.Message())
            + QStringLiteral("\r\nПерезапустите программу: восстановление будет завершено при запуске."));
        // The program ends first, with INI saving off, and Abort then ends the operation.
        TerminateAfterRestore();
        Abort();
    }
}

// ---------------------------------------------------------------- reserve copy

namespace {
// Lock message shared by ReserveSave, ReserveRestore and Compress.
const QString kReservLock = QStringLiteral("Сжатие данных возможно только в режиме полного доступа.");
}

bool TSaveRestObject::ReserveSave()
{
    const TRunOperation running(QStringLiteral("Резервное копирование данных"), ReserveCopyKeptState());
    return Operation::Run(
        *this, kReservLock, QStringLiteral("Резервное копирование данных"), false, [this] { return DoReserveSave(); });
}

bool TSaveRestObject::DoReserveSave()
{
    const QString data = DataFolderPath();
    const QString reserv = ReservFolderPath();
    // The reserve folder may not lie in the data folder, where its copy would be written among the
    // live tables.
    if (PathInsideFolder(reserv, data)) {
        ShowError(QStringLiteral("Путь копирования не может находиться в директории данных или рабочем директории|")
            + EscapeBars(reserv));
        return false;
    }
    if (!QFileInfo(reserv).isDir()) {
        const int answer = ChooseButton(QStringLiteral("Директорий отсутствует:"), EscapeBars(reserv),
            {2, QStringLiteral("Создать директорий"), QStringLiteral("Прекратить операцию")});
        if (answer != 1)
            return false;
        if (!EnsureDirectory(reserv)) {
            ShowError(QStringLiteral("Не удалось создать директорий\"") + EscapeBars(reserv) + QLatin1Char('"'));
            return false;
        }
    }
    // The new copy is written whole beside the old one and swapped in under
    // a journal, as the archive is: a failure, a stop or a crash leaves the
    // old copy, never none.
    if (!FinishArchiveSwap(reserv, QStringLiteral("резервной копии")))
        return false;
    // The INI file is brought up to date before being copied, so the reserve copy holds the
    // current settings.
    DataIni().UpdateFile();
    // The copy takes the extra files and every file of each catalogue table, its journals among
    // them, except the -shm file.
    QStringList files = ExtraFiles;
    for (int i = 0; i < TableCount; ++i)
        for (const QString& f : TableFiles(data, TableStructures()[i].Name()))
            if (!f.endsWith(QStringLiteral("-shm"), Qt::CaseInsensitive)) // only an index into a live WAL
                files += f;
    const QString kept = QStringLiteral("\r\nПрежняя резервная копия сохранена.");
    const int64_t needed = TotalSize(files);
    const int64_t free = DiskInfo().FreeSpace(reserv);
    // When the free space is known and too small, the copy is refused before anything is written,
    // and the old copy is kept.
    if (free >= 0 && free < needed) {
        ShowError(QStringLiteral("Недостаточно места для резервной копии|") + EscapeBars(reserv)
            + RoomText(needed, free) + QStringLiteral(" или выберите другую папку.") + kept);
        return false;
    }
    const QString stage = RestoreStagingFolder(reserv);
    if (!EnsureDirectory(stage)) {
        ShowError(QStringLiteral("Не удалось создать папку|") + EscapeBars(stage)
            + QStringLiteral("\r\nПроверьте, можно ли писать в папку ") + EscapeBars(reserv) + QLatin1Char('.') + kept);
        return false;
    }
    const TCopyProgress progress = BlockProgress();
    try {
        if (ShowBars)
            Progress().InitBar1(0, static_cast<int>(files.size()));
        for (const QString& f : std::as_const(files)) {
            // A stop drops the staging folder and ends with false, so the old copy stays.
            if (Stopped()) {
                DiscardRestoreStaging(reserv);
                return false;
            }
            // target names the file where it will end up; the file is written under the staging
            // folder.
            const QString target = reserv + FileNameOf(f);
            if (ShowBars) {
                Progress().Mess1(Quoted(FileNameOf(f)));
                Progress().Mess2(QStringLiteral("в  \"") + target + QLatin1Char('"'));
                Progress().IncPos1();
            }
            bool copied = false;
            QString reason;
            try {
                copied = CopyOrCompareFile(f, stage + FileNameOf(f), true, progress);
            } catch (const EAbort&) {
                // A stop is passed on unchanged; the outer catch still drops the staging folder.
                throw;
            } catch (const Exception& e) {
                reason = e.Message();
            }
            if (!copied) {
                DiscardRestoreStaging(reserv);
                // A failure caused by a stop is not shown as an error.
                if (!Stopped())
                    ShowError(CopyErrorText(f, target, reason) + QStringLiteral("|Резервная копия не сделана.") + kept);
                return false;
            }
        }
        // The list and the success mark are written only after every file has been staged, and
        // only then is anything swapped.
        WriteArcInc(stage, files);
        SuccsessOperation = true;
        WriteArcHiveIni(
            stage, {Date(), FormatDateTime(QStringLiteral("hh:nn:ss"), Time()), DataDate, SuccsessOperation});
    } catch (...) {
        DiscardRestoreStaging(reserv);
        throw;
    }
    try {
        // The old names are the data base files listed by the copy now in the folder; only they
        // are replaced by the staged ones.
        SwapInStagedFiles(reserv, ListedFiles(reserv, ExtraFiles), ReserveCopyReplacedState());
    } catch (const Exception& e) {
        // An exception here means the swap stopped partway; the next reserve copy or restore
        // finishes it through FinishArchiveSwap.
        ShowError(QStringLiteral("Резервная копия не заменена до конца|") + EscapeBars(reserv) + QStringLiteral("\r\n")
            + EscapeBars(e.Message())
            + QStringLiteral("\r\nЗамена будет закончена при следующем резервном копировании или восстановлении."));
        return false;
    }
    return true;
}

bool TSaveRestObject::ReserveRestore()
{
    const TRunOperation running(QStringLiteral("Восстановление резервной копии данных"), DataUnchangedState());
    return Operation::Run(*this, kReservLock, QStringLiteral("Восстановление резервной копии данных"), true,
        [this] { return DoReserveRestore(); });
}

bool TSaveRestObject::DoReserveRestore()
{
    // A reserve restore needs neither archiver nor copy path: the files are read straight from the
    // reserve folder.
    const QString reserv = ReservFolderPath();
    // A reserve copy cut short in its swap is finished before it is read.
    if (!FinishArchiveSwap(reserv, QStringLiteral("резервной копии")))
        return false;
    if (!QFileInfo::exists(reserv + ArcIncName())) {
        ShowError(kServiceFileMissing + EscapeBars(reserv + ArcIncName()));
        return false;
    }
    const TArcHiveInfo info = ReadArcHiveIni(reserv);
    // A reserve copy that never wrote its success mark cannot be restored.
    if (!info.SuccsessOperation) {
        ShowError(QStringLiteral("Операция по сохранению резервной копии не была успешно завершена.\r\n"
                                 "Восстановление резервной копии не возможно !!!"));
        return false;
    }
    if (!AskYesNo(QStringLiteral("Резервная копия.\r\n\r\nВыполнена \t") + DateToStr(info.CurrentDate)
                + QStringLiteral("  ") + EscapeBars(info.CurrentTime) + QStringLiteral("\r\nДанные от \t")
                + DateToStr(info.DataDate),
            QStringLiteral("Продолжить ?"), true))
        return false;
    // Back into the data folder as it is now, by file name: the list names
    // the folders of the day of the copy, which may have moved since.
    QStringList files;
    for (const QString& line : ReadArcInc(reserv + ArcIncName())) {
        // A list that names a file outside the data base ends the restore before anything is
        // copied.
        if (!BelongsToDataBase(line, ExtraFiles)) {
            ShowError(QStringLiteral("Список резервной копии называет чужой файл|") + EscapeBars(line));
            return false;
        }
        // The same name listed twice, in any case, is taken once.
        if (!files.contains(reserv + line, Qt::CaseInsensitive))
            files.append(reserv + line);
    }
    // Every file must be there and whole before any old one is touched.
    if (const QString broken = FirstBrokenFile(files); !broken.isEmpty()) {
        ShowError(QStringLiteral("Файл архива отсутствует или поврежден|") + EscapeBars(broken));
        return false;
    }
    // Staged and swapped as a restore is: the live tables (and any journal a
    // crash left beside them) go only in the swap.
    ReplaceTables(files, false, false);
    return true;
}

// ---------------------------------------------------------------- compression

bool TSaveRestObject::Compress()
{
    const TRunOperation running(QStringLiteral("Сжатие данных"), DataUnchangedState());
    return Operation::Run(
        *this, kReservLock, QStringLiteral("Копирование данных"), false, [this] { return DoCompress(); });
}

// Copies each table into a staging folder inside the data folder, checks that the copy has as many
// records, adds its named indexes, and then swaps all the copies in at once. A stop or a failed
// check drops the staging folder, leaving the data as they were. A swap that fails ends the
// program so that the next start can finish it.
bool TSaveRestObject::DoCompress()
{
    const QString data = DataFolderPath();
    const QString stage = RestoreStagingFolder(data);
    const QString unchanged = QStringLiteral("\r\nДанные программы не изменены.");
    // A staging folder from an earlier run is removed first.
    DiscardRestoreStaging(data);
    if (!EnsureDirectory(stage)) {
        ShowError(
            QStringLiteral("Сжатие данных не выполнено|Не удалось создать папку ") + EscapeBars(stage) + unchanged);
        return false;
    }
    // Shows a caption and sets the second bar, only when progress bars are on.
    const auto step = [this](const QString& caption, int bar2) {
        if (ShowBars) {
            Progress().Mess(0, caption);
            Progress().PosBar2(bar2);
        }
    };
    // Every table is copied and indexed beside the data first; the swap
    // puts all of them in at once, so a kill leaves the old tables or the
    // new ones, never a table missing.
    QStringList oldNames;
    try {
        for (int i = 0; i < TableCount; ++i) {
            if (Stopped()) {
                DiscardRestoreStaging(data);
                return false;
            }
            const TTableStructure& table = TableStructures()[i];
            const QString name = table.Name();
            // Tables whose name holds '*' are neither copied nor replaced.
            if (name.contains(QLatin1Char('*')))
                continue;
            if (ShowBars) {
                Progress().Mess(0, QStringLiteral("Копирование данных"));
                Progress().Mess1(Quoted(name));
                Progress().IncPos1();
                Progress().PosBar2(0);
            }
            // Rows are not counted on the bar here; each table only advances the first bar.
            CopyTable(i, stage, false);
            // A short copy must never take the place of the table.
            const int64_t rows = Tables::RecordCount(name, data);
            // A copy that falls short throws, and nothing is swapped. A table with 500 records
            // whose copy holds 300 ends the whole compression with no table replaced.
            if (Tables::RecordCount(name, stage) != rows)
                throw EAppException(QStringLiteral("Копия таблицы ") + name + QStringLiteral(" неполна: в таблице ")
                    + QString::number(rows) + QLatin1Char(' ')
                    + PluralRu(rows, QStringLiteral("запись"), QStringLiteral("записи"), QStringLiteral("записей")));
            step(QStringLiteral("Индексация новых данных"), 50);
            for (const IndexDef& index : table.Definition().indexes)
                if (!index.name.isEmpty())
                    Tables::AddIndex(name, index, stage);
            // The old files of a table are named for the swap only after its copy has passed the
            // check.
            for (const QString& f : TableFiles(data, name))
                oldNames.append(FileNameOf(f));
            if (ShowBars)
                Progress().FillBar2();
        }
    } catch (const EAbort&) {
        DiscardRestoreStaging(data);
        throw;
    } catch (const Exception& e) {
        DiscardRestoreStaging(data);
        ShowError(QStringLiteral("Сжатие данных не выполнено|") + EscapeBars(e.Message()) + unchanged);
        return false;
    }
    step(QStringLiteral("Замена таблиц сжатыми копиями"), 0);
    try {
        // All copied tables replace the old ones in a single swap.
        SwapInStagedFiles(data, oldNames, CompressedState());
    } catch (const Exception& e) {
        // Half swapped: the next start finishes the swap from its journal.
        ShowError(QStringLiteral("Сжатие данных не завершено|") + EscapeBars(e.Message())
            + QStringLiteral("\r\nПерезапустите программу: замена таблиц будет завершена при запуске."));
        // Unlike a restore, this ends the program without turning off INI saving; Abort then ends
        // the operation.
        TerminateApplication();
        Abort();
    }
    return true;
}
