/*
 * Implements the header's path, folder and file routines with POSIX calls. Paths pass through
 * MapDrivePath first. ListDir reads a folder into a name-sorted list of entries, and the deleting,
 * clearing, counting and group-copy routines walk that list. Single copies and compares run
 * through CopyOrCompareInto. A copy writes into a TempFile beside the target, and only Commit
 * renames it over the target; CopyOrCompareFile owns that TempFile and discards it on any
 * exception. Failures become exceptions whose text comes from Reason, and WriteFileAtomic writes a
 * whole buffer through the same TempFile.
 */
#include "foundation/FileFuncs.h"

#include "foundation/StrFuncs.h"
#include "foundation/SysFuncs.h"
#include "platform/Clock.h"
#include "platform/Disk.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Converts a path to the byte form the system calls take, using Qt's file-name encoding; a
// temporary passed as Enc(x).constData() lives until the end of the full expression, which covers
// the system call.
QByteArray Enc(const QString& path) { return QFile::encodeName(path); }

// The system's reason in the clerk's words for what a copy meets; the
// system's own text for the rest.
QString Reason(int code)
{
    switch (code) {
    case ENOENT: return QStringLiteral("файл или папка не найдены");
    case EACCES:
    case EPERM: return QStringLiteral("нет прав доступа");
    case EROFS: return QStringLiteral("диск доступен только для чтения");
    case ENOSPC: return QStringLiteral("на диске нет места");
    case EDQUOT: return QStringLiteral("исчерпана квота на диске");
    case ENOTDIR: return QStringLiteral("часть пути не является папкой");
    case EISDIR: return QStringLiteral("это папка, а не файл");
    case EIO: return QStringLiteral("ошибка ввода-вывода на диске");
    // Codes not listed above keep the system's own wording.
    default: return GetLastErrorText(code);
    }
}

// The absolute folder of a path, used in messages; a relative name resolves against the current
// working folder.
QString FolderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

// Used when a target or its temporary file cannot be made, removed or renamed; being [[noreturn]],
// it can end a failure branch.
[[noreturn]] void RaiseCannotCreate(const QString& file, int code)
{
    throw EFOpenError(QStringLiteral("Не удается записать файл \"%1\": %2").arg(file, Reason(code)));
}

// Used when the source of a copy or the target of a compare cannot be opened, or the source is a
// folder.
[[noreturn]] void RaiseCannotOpen(const QString& file, int code)
{
    throw EFOpenError(QStringLiteral("Не удается открыть файл \"%1\": %2").arg(file, Reason(code)));
}

// A descriptor that closes itself.
class Fd {
public:
    // -1 means no descriptor; with copying deleted, only one owner ever closes a given descriptor.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // The descriptor held before is closed first, so Reset never leaks one.
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    bool IsOpen() const { return fd_ >= 0; }
    // Returns close's result so that Commit can see a write error reported only at close; fd_
    // becomes -1 even when close fails, so the destructor never closes the same number twice.
    int Close()
    {
        int rc = 0;
        if (fd_ >= 0)
            rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// One name found by ListDir, with two folder tests. Deleting routines use isDir, so they never
// descend through a link into another folder. Copying and file counting use isDirTarget, so a link
// to a folder is never taken for a file. If lstat fails, both flags stay false.
struct Entry {
    QString name;
    bool isDir = false; // a real folder, not a link to one
    bool isDirTarget = false; // a folder after following links
};

// The entries of a folder without "." and "..", sorted by name so that every
// walk is repeatable. False when the folder cannot be read.
bool ListDir(const QString& dir, std::vector<Entry>& out)
{
    out.clear();
    // An empty dir means the current working folder, which is what SplitMask yields for a mask
    // without "/".
    DIR* d = ::opendir(Enc(dir.isEmpty() ? QStringLiteral(".") : dir).constData());
    if (!d)
        return false;
    // The prefix builds the path for lstat; with an empty dir the bare name is resolved against
    // the current folder.
    const QString prefix = dir.isEmpty() ? QString() : AddBackslash(dir);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        Entry entry;
        entry.name = QFile::decodeName(e->d_name);
        const QByteArray full = Enc(prefix + entry.name);
        struct stat st {};
        // An entry that vanished between readdir and lstat is still listed, with both flags false.
        if (::lstat(full.constData(), &st) == 0) {
            entry.isDir = S_ISDIR(st.st_mode);
            entry.isDirTarget = entry.isDir;
            // A dangling link, whose target stat cannot reach, keeps isDirTarget false and so
            // counts as a file.
            if (S_ISLNK(st.st_mode) && ::stat(full.constData(), &st) == 0)
                entry.isDirTarget = S_ISDIR(st.st_mode);
        }
        out.push_back(entry);
    }
    ::closedir(d);
    // QString's operator< compares UTF-16 code units, so the order is case-sensitive and
    // independent of the locale.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

// Splits "dir/mask" into the folder ("" for the current one) and the name
// mask; the old "*.*" (every file, with or without a dot) becomes "*".
void SplitMask(const QString& mask, QString& dir, QString& name)
{
    const qsizetype slash = mask.lastIndexOf(QLatin1Char('/'));
    dir = slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : mask.left(slash));
    name = mask.mid(slash + 1);
    if (name == QLatin1String("*.*"))
        name = QStringLiteral("*");
}

// An empty folder gives the bare name, so the path stays relative to the current folder.
QString Join(const QString& dir, const QString& name) { return dir.isEmpty() ? name : AddBackslash(dir) + name; }

QString FileExt(const QString& name)
{
    // Uses the last dot, unlike ExtractFileBaseName, which uses the first: "a.b.dbf" gives ".dbf"
    // here and base "a" there, while "readme" gives an empty extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool HasWildcards(const QString& s) { return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')); }

bool IsFloppyPath(const QString& path)
{
    const QString p = path.trimmed();
    // Matches a path still written with a drive letter, in either case, such as "a:\x" or "B:".
    if (p.size() >= 2 && p[1] == QLatin1Char(':')) {
        const QChar d = p[0].toUpper();
        if (d == QLatin1Char('A') || d == QLatin1Char('B'))
            return true;
    }
    // Matches the mapped mount points as well, so a target may be tested either before or after
    // MapDrivePath.
    return p.startsWith(QLatin1String("/media/floppy0")) || p.startsWith(QLatin1String("/media/floppy1"));
}

// Maps any drive letter first, then makes the path absolute against the current working folder.
QString Absolute(const QString& path) { return QFileInfo(MapDrivePath(path.trimmed())).absoluteFilePath(); }

// The file a copy or compare works on: an existing folder gets the source's
// file name.
QString ResolveTarget(const QString& source, const QString& target)
{
    // Dropping a trailing "/" lets "dest/" and "dest" be tested alike; for example, source
    // "a/t.dbf" and an existing folder "/backup/" give "/backup/t.dbf".
    QString t = RemoveBackslash(Absolute(target));
    if (QFileInfo(t).isDir())
        t = AddBackslash(t) + QFileInfo(MapDrivePath(source)).fileName();
    return t;
}

// Reads until the buffer is full or the file ends; -1 on an error.
ssize_t ReadFull(int fd, char* buf, size_t size)
{
    size_t done = 0;
    // read may return fewer bytes than asked for; the copy loop treats a short block as end of
    // file, so the loop keeps reading until the buffer is full.
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            // A call interrupted by a signal is retried, not reported.
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A result below size means end of file; 0 means the file ended exactly at the previous
        // block.
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Writes all bytes; false (with errno, 0 for a short write) on failure.
bool WriteAll(int fd, const char* buf, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that makes no progress would loop forever; errno 0 makes RaiseWriteFailure
        // report it as a full disk.
        if (n == 0) {
            errno = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

[[noreturn]] void RaiseWriteFailure(const QString& target, int code)
{
    // A short write (code 0), no space, an exhausted quota and a file too large all get the plain
    // full-disk text; any other error names the target and the reason, and is still an EDiskFull.
    if (code == 0 || code == ENOSPC || code == EDQUOT || code == EFBIG)
        throw EDiskFull(QStringLiteral("Недостаточно места на диске, файл не записан:\r\n") + target);
    throw EDiskFull(QStringLiteral("Ошибка записи файла %1: %2").arg(target, Reason(code)));
}

// A new file beside the final one. It is removed unless Commit renamed it
// over the final name.
class TempFile {
public:
    // The temporary name is ".~<name>.XXXXXX" in the target's own folder, so the final rename
    // stays on one file system and replaces the target in one step.
    explicit TempFile(const QString& finalName) : final_(finalName)
    {
        const QFileInfo fi(finalName);
        QByteArray pattern
            = Enc(AddBackslash(fi.absolutePath()) + QStringLiteral(".~") + fi.fileName() + QStringLiteral(".XXXXXX"));
        // mkostemp replaces the six X's inside pattern and creates the file exclusively, so
        // pattern afterwards holds the real name.
        const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            RaiseCannotCreate(finalName, errno);
        fd_.Reset(fd);
        // The name is kept only after creation succeeded; a failed constructor throws, leaving
        // nothing to unlink.
        name_ = pattern;
    }
    ~TempFile() { Discard(); }
    // Removes the file unless committed. Failure paths call it before the
    // exception leaves: one that nobody catches ends the program without
    // running the destructors.
    void Discard()
    {
        // Clearing name_ makes any later Discard, such as the destructor's, do nothing.
        fd_.Close();
        if (!committed_ && !name_.isEmpty())
            ::unlink(name_.constData());
        name_.clear();
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Get() const { return fd_.Get(); }

    // Flushes to the disk, closes and renames over the final name.
    void Commit()
    {
        // The data is flushed before the rename, so after a crash the final name never points at a
        // partially written file.
        if (::fsync(fd_.Get()) != 0)
            RaiseWriteFailure(final_, errno);
        // close can report a write error that was deferred, so its result is checked as well.
        if (fd_.Close() != 0)
            RaiseWriteFailure(final_, errno);
        // rename replaces an existing final file atomically: readers see either the old content or
        // the new.
        if (::rename(name_.constData(), Enc(final_).constData()) != 0)
            RaiseCannotCreate(final_, errno);
        // From here on, Discard no longer unlinks.
        committed_ = true;
    }

private:
    QString final_;
    // The temporary path in encoded form; empty when no temporary file belongs to this object.
    QByteArray name_;
    Fd fd_;
    bool committed_ = false;
};

} // namespace

QString AddBackslash(const QString& Path)
{
    const QString p = Path.trimmed();
    // An empty path stays empty, so it never turns into the root "/".
    if (p.isEmpty() || p.endsWith(QLatin1Char('/')))
        return p;
    return p + QLatin1Char('/');
}

QString RemoveBackslash(const QString& Path)
{
    QString p = Path.trimmed();
    // size > 1 keeps the root "/" from becoming empty; "a//" loses only one slash, giving "a/".
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

QString ExtractFileBaseName(const QString& Path)
{
    // For "dir/t.part.dbf" the folder goes, leaving "t.part.dbf", and the first dot cuts it to
    // "t"; a name starting with a dot, such as ".cfg", gives an empty result.
    QString name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool IsUncPath(const QString& Path) { return IsNetworkPath(MapDrivePath(Path)); }

bool EnsureDirectory(const QString& Dir)
{
    // An existing folder needs no mkpath; mkpath fails when, for instance, a file already has that
    // name.
    const QString p = Absolute(Dir);
    return QFileInfo(p).isDir() || QDir().mkpath(p);
}

bool DirHasNoFiles(const QString& Dir)
{
    std::vector<Entry> entries;
    // A folder that cannot be read counts as having no files, the same as a missing one.
    if (!ListDir(MapDrivePath(Dir.trimmed()), entries))
        return true;
    // Only entries whose final target is a folder are skipped, so a link to a file or a dangling
    // link counts as a file.
    return std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return !e.isDirTarget; });
}

bool IsDirEmpty(const QString& Dir)
{
    std::vector<Entry> entries;
    if (!ListDir(MapDrivePath(Dir.trimmed()), entries))
        return true;
    // Here every entry counts, subfolders included.
    return entries.empty();
}

bool ProgramFileExists(const QString& Name)
{
    QString p = MapDrivePath(Name);
    // A relative name is appended to ProgramFolder() as it stands; no "/" is inserted here.
    if (!p.startsWith(QLatin1Char('/')))
        p = ProgramFolder() + p;
    return QFileInfo(p).isFile();
}

int64_t GetFileSizeByName(const QString& Name)
{
    struct stat st {};
    // errno comes from stat, so a missing file gives -ENOENT.
    if (::stat(Enc(MapDrivePath(Name)).constData(), &st) != 0)
        return -static_cast<int64_t>(errno);
    // An existing entry that is not a regular file, such as a folder or a device, reports size 0
    // and not an error.
    return S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
}

bool DeleteFilesByMask(const QString& Mask)
{
    QString dir, name;
    SplitMask(MapDrivePath(Mask.trimmed()), dir, name);
    // A mask ending in "/" has no name part and deletes nothing.
    if (name.isEmpty())
        return true;
    std::vector<Entry> entries;
    // A missing or unreadable folder also counts as success, since there is nothing to delete.
    if (!ListDir(dir, entries))
        return true;
    bool ok = true;
    for (const Entry& e : entries) {
        // isDir skips real folders only, so a matching link to a folder is unlinked as a link.
        if (e.isDir || !MatchWild(e.name, name, true))
            continue;
        // A failed deletion does not stop the loop, so every other match is still tried.
        if (::unlink(Enc(Join(dir, e.name)).constData()) != 0)
            ok = false;
    }
    return ok;
}

bool ClearDirectory(const QString& Dir)
{
    const QString dir = RemoveBackslash(MapDrivePath(Dir.trimmed()));
    // The test uses the mapped, trimmed path without its final "/", so "/", " / " and a drive
    // letter mapped to the root are all refused.
    if (dir.isEmpty() || QFileInfo(dir).absoluteFilePath() == QLatin1String("/"))
        return false;
    std::vector<Entry> entries;
    // A folder that cannot be listed counts as cleared only when it does not exist.
    if (!ListDir(dir, entries))
        return !QFileInfo::exists(dir);
    bool ok = true;
    for (const Entry& e : entries) {
        const QString path = Join(dir, e.name);
        // Only real folders are entered; a link to a folder falls to unlink below, which removes
        // the link and leaves its target alone.
        if (e.isDir) {
            // The subfolder is emptied by recursion and then removed; if emptying it failed, rmdir
            // is not tried, because entries are left in it.
            if (!ClearDirectory(path) || ::rmdir(Enc(path).constData()) != 0)
                ok = false;
        } else if (::unlink(Enc(path).constData()) != 0) {
            ok = false;
        }
    }
    // The folder itself stays; a failure on one entry does not stop the others.
    return ok;
}

int CopyFileGroup(const QString& SourceMask, const QString& Dest)
{
    QString dir, name;
    SplitMask(MapDrivePath(SourceMask.trimmed()), dir, name);
    const QString dest = MapDrivePath(Dest.trimmed());
    const qsizetype slash = dest.lastIndexOf(QLatin1Char('/'));
    // destDir keeps its trailing "/", so the new base is appended directly; an empty destDir
    // writes into the current folder.
    const QString destDir = slash < 0 ? QString() : dest.left(slash + 1);
    // For SourceMask "data/t.*" and Dest "new/u.dbf": dir "data", name "t.*", destDir "new/",
    // destBase "u" and maskBase "t", so a found "t.cdx" is copied to "new/u.cdx".
    const QString destBase = ExtractFileBaseName(dest);
    const QString maskBase = ExtractFileBaseName(name);

    std::vector<Entry> entries;
    if (name.isEmpty() || !ListDir(dir, entries))
        return 0;
    // The list is taken before copying, so that new copies that match the
    // mask are not copied again.
    int copied = 0;
    for (const Entry& e : entries) {
        // Links to folders are skipped too, because isDirTarget follows links; links to files are
        // copied as files.
        if (e.isDirTarget || !MatchWild(e.name, name, true))
            continue;
        QString base = destBase;
        // Dest ending in "/" has no base, so a fixed mask base such as "t" is used; with a mask
        // like "*.dbf" the base itself has wildcards, so each file keeps its own base name.
        if (base.isEmpty())
            base = !maskBase.isEmpty() && !HasWildcards(maskBase) ? maskBase : ExtractFileBaseName(e.name);
        // CopyOneFile keeps any old target and raises on failure, so one failing file ends the
        // group with an exception, and the files copied before it stay.
        CopyOneFile(Join(dir, e.name), destDir + base + FileExt(e.name));
        ++copied;
    }
    return copied;
}

TCopyProgress BarProgress(ICopyProgressBar* Bar)
{
    // An empty callback is tested before every call in CopyOrCompareInto, so no progress is
    // reported.
    if (!Bar)
        return nullptr;
    return [Bar](int64_t bytes, bool& flag) {
        // The start call sets the range to the full size in bytes and resets the bar.
        if (flag) {
            Bar->SetRange(0, bytes);
            Bar->SetPosition(0);
            return;
        }
        Bar->SetPosition(bytes);
        uint32_t last = 0;
        ProcessMessagesEvery(last, 0);
        // A true flag after a block is what CopyOrCompareInto takes as a request to stop.
        flag = Bar->Enabled();
    };
}

namespace {

// Does the work of CopyOrCompareFile. The TempFile is handed out through temp, so the caller can
// discard it when an exception leaves. Returns true early for a copy onto itself, and false for a
// size or content difference or a stopped copy.
bool CopyOrCompareInto(const QString& Source, const QString& Target, bool CopyMode, const TCopyProgress& Progress,
    TOldTarget Old, std::unique_ptr<TempFile>& temp)
{
    const QString source = Absolute(Source);
    const QString target = ResolveTarget(Source, Target);
    // Both the target as written and as resolved are tested, because the written form may carry a
    // drive letter that the resolved path no longer shows.
    const bool floppy = IsFloppyPath(Target) || IsFloppyPath(target);

    Fd in(::open(Enc(source).constData(), O_RDONLY | O_CLOEXEC));
    struct stat src {};
    // When open succeeds but the source is a folder, the reason given is EISDIR; when open fails,
    // the reason is open's errno.
    if (!in.IsOpen() || ::fstat(in.Get(), &src) != 0 || S_ISDIR(src.st_mode)) {
        RaiseCannotOpen(source, in.IsOpen() ? EISDIR : errno);
    }
    const int64_t size = src.st_size;

    struct stat old {};
    // The same device and inode means the target is the source itself, even when it is reached
    // through a link or a differently spelled path.
    const bool targetExists = ::stat(Enc(target).constData(), &old) == 0;
    const bool sameFile = targetExists && old.st_dev == src.st_dev && old.st_ino == src.st_ino;

    Fd out;
    if (CopyMode) {
        // A file copied onto itself already is its copy; going on would
        // destroy it when the old target is deleted to make room.
        if (sameFile)
            return true;
        // Free space is measured in the target's folder; a negative answer is taken to mean that
        // folder cannot be reached.
        const int64_t freeSpace = DiskInfo().FreeSpace(QFileInfo(target).absolutePath());
        if (freeSpace < 0)
            throw EDriveNotExist(QStringLiteral("Папка не найдена или недоступна: ") + FolderOf(target));
        // Only a regular file's size can be won back by deleting the old target.
        const int64_t oldSize = targetExists && S_ISREG(old.st_mode) ? static_cast<int64_t>(old.st_size) : 0;
        // For example, 10 MB needed and 4 MB free: if the old target has 7 MB, 4 + 7 >= 10, so
        // GiveUp deletes it and Keep refuses. If it has 5 MB, 9 < 10 and both refuse.
        if (freeSpace < size) {
            // The message rounds the needed size up to whole kilobytes and the free space down, so
            // 1025 bytes needed is shown as 2 KB.
            if (freeSpace + oldSize < size || Old == TOldTarget::Keep)
                throw EDiskFull(QStringLiteral("Недостаточно места в папке %1 для файла \"%2\": нужно %3 КБ, "
                                               "свободно %4 КБ")
                                    .arg(FolderOf(target), QFileInfo(target).fileName())
                                    .arg((size + 1023) / 1024)
                                    .arg(freeSpace / 1024));
            // Room for one copy only, and the caller gives the old one up.
            if (::unlink(Enc(target).constData()) != 0)
                RaiseCannotCreate(target, errno);
        }
        // The temporary file is made only after the space check, so a refused copy leaves nothing
        // on the disk.
        temp = std::make_unique<TempFile>(target);
    } else {
        // A compare needs the target to exist and open.
        out.Reset(::open(Enc(target).constData(), O_RDONLY | O_CLOEXEC));
        if (!out.IsOpen())
            RaiseCannotOpen(target, errno);
        struct stat tst {};
        // Files of different size differ without a byte being read.
        if (::fstat(out.Get(), &tst) != 0 || tst.st_size != src.st_size)
            return false;
    }

    // With a callback, files under 64 KiB use 2 KiB blocks and files under 128 KiB use 4 KiB,
    // giving small files several progress steps; 100000 bytes, for instance, takes 25 reads of at
    // most 4096. Without a callback every file uses 16 KiB blocks.
    int64_t block = 16384;
    if (Progress) {
        if (size < 65536)
            block = 2048;
        else if (size < 131072)
            block = 4096;
    }
    if (Progress) {
        // The flag the callback leaves at the start call is not read back.
        bool start = true;
        Progress(size, start);
    }

    std::vector<char> buf(static_cast<size_t>(block));
    // The second buffer is needed only for reading the target during a compare.
    std::vector<char> other(CopyMode ? 0 : static_cast<size_t>(block));
    int64_t done = 0;
    uint32_t lastTick = GetTickCount();
    for (;;) {
        // ReadFull fills the buffer unless the file ends, so a short n marks the last block.
        const ssize_t n = ReadFull(in.Get(), buf.data(), buf.size());
        if (n < 0)
            throw EFREadError(QStringLiteral("Ошибка чтения файла %1").arg(source));
        if (CopyMode) {
            if (!WriteAll(temp->Get(), buf.data(), static_cast<size_t>(n)))
                RaiseWriteFailure(target, errno);
            // On a floppy, each block is forced to the disk before the next one, so a full or
            // failing disk shows up at the block that caused it and not only at Commit.
            if (floppy && ::fdatasync(temp->Get()) != 0)
                RaiseWriteFailure(target, errno);
        } else {
            // Exactly n bytes of the target are read; fewer means a read failed or the target
            // shrank after fstat, and both are reported as a read error.
            const ssize_t m = ReadFull(out.Get(), other.data(), static_cast<size_t>(n));
            if (m != n)
                throw EFREadError(QStringLiteral("Ошибка чтения файлов %1 и %2").arg(source, target));
            if (std::memcmp(buf.data(), other.data(), static_cast<size_t>(n)) != 0)
                return false;
        }
        done += n;
        if (Progress) {
            bool stop = false;
            Progress(done, stop);
            if (stop) {
                // Only a compare raises on a stop; a copy just returns false.
                if (!CopyMode)
                    Abort();
                return false; // the temporary file goes with `temp`
            }
        }
        ProcessMessagesEvery(lastTick, 50);
        // A file whose size is an exact multiple of the block ends with one more read of 0 bytes,
        // which writes or compares nothing before the loop ends.
        if (n < block)
            break;
    }

    if (CopyMode) {
        // UTIME_OMIT leaves the access time alone, while the source's modification time is copied
        // to the nanosecond.
        const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
        ::futimens(temp->Get(), times);
        ::fchmod(temp->Get(), src.st_mode & 07777);
        // Time and mode are set before the rename, so the file appears under its final name
        // already complete.
        temp->Commit();
    }
    return true;
}

} // namespace

bool CopyOrCompareFile(
    const QString& Source, const QString& Target, bool CopyMode, const TCopyProgress& Progress, TOldTarget Old)
{
    // temp lives here, outside CopyOrCompareInto, so the catch can still reach the temporary file
    // and remove it before rethrowing.
    std::unique_ptr<TempFile> temp;
    try {
        return CopyOrCompareInto(Source, Target, CopyMode, Progress, Old, temp);
    } catch (...) {
        if (temp)
            temp->Discard();
        throw;
    }
}

bool CopyOneFile(const QString& Source, const QString& Target, TOldTarget Old)
{
    return CopyOrCompareFile(Source, Target, true, nullptr, Old);
}

bool CopyFileWithBar(const QString& Source, const QString& Target, ICopyProgressBar* Bar, TOldTarget Old)
{
    return CopyOrCompareFile(Source, Target, true, BarProgress(Bar), Old);
}

bool CompareFileWithBar(const QString& Source, const QString& Target, ICopyProgressBar* Bar)
{
    return CopyOrCompareFile(Source, Target, false, BarProgress(Bar));
}

// CopyMode chooses between copy and compare; in a copy, an old target is always kept.
bool CopyFileWithProgress(const QString& Source, const QString& Target, ICopyProgressBar* Bar, bool CopyMode)
{
    return CopyOrCompareFile(Source, Target, CopyMode, BarProgress(Bar));
}

bool MoveOneFile(const QString& Source, const QString& Target)
{
    const QString source = Absolute(Source);
    const QString target = Absolute(Target);
    // rename succeeds only within one file system, and then the move is complete in one step.
    if (::rename(Enc(source).constData(), Enc(target).constData()) == 0)
        return true;
    struct stat st {};
    // lstat separates a missing source, which raises, from a rename that failed across file
    // systems, which falls back to copying.
    if (::lstat(Enc(source).constData(), &st) != 0)
        throw EFCantMove(QStringLiteral("Не удается перенести файл %1").arg(Source));
    // The fallback copy keeps any old target and raises EDiskFull rather than deleting it when
    // space is short.
    CopyOneFile(source, target);
    // The resolved target is checked, so a Target naming a folder is looked up with the source's
    // file name.
    if (!QFileInfo::exists(ResolveTarget(source, target)))
        return false;
    // The source is deleted only after the copy exists, so any failure before this point leaves
    // the source in place.
    if (::unlink(Enc(source).constData()) != 0)
        throw EFCantMove(QStringLiteral("Не удается перенести файл %1").arg(Source));
    return true;
}

int FileOpenUnbuffered(const QString& Name, int Mode)
{
    int flags = O_RDONLY;
    // Mode & 3 selects 1 for write only and 2 for read and write; both 0 and 3 open for reading
    // only.
    if ((Mode & 3) == 1)
        flags = O_WRONLY;
    else if ((Mode & 3) == 2)
        flags = O_RDWR;
    // Without O_CREAT, a missing file gives -1 with errno set by open.
    return ::open(Enc(MapDrivePath(Name)).constData(), flags | O_CLOEXEC);
}

int FileCreateUnbuffered(const QString& Name)
{
    // The process umask further reduces 0666 when the file is created.
    return ::open(Enc(MapDrivePath(Name)).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

void WriteFileAtomic(const QString& Name, const QByteArray& Bytes)
{
    const QString name = Absolute(Name);
    struct stat old {};
    // The old file's mode is read before the temporary file exists, so it can be given to the new
    // file.
    const bool existed = ::stat(Enc(name).constData(), &old) == 0;
    std::unique_ptr<TempFile> temp;
    try {
        // A temporary file that cannot be made is reported as EFCreateError with the same message.
        temp = std::make_unique<TempFile>(name);
    } catch (const EFOpenError& e) {
        throw EFCreateError(e.Message());
    }
    try {
        if (!WriteAll(temp->Get(), Bytes.constData(), static_cast<size_t>(Bytes.size())))
            RaiseWriteFailure(name, errno);
        // A replaced file keeps its permissions; a new one gets the usual ones.
        if (existed) {
            ::fchmod(temp->Get(), old.st_mode & 07777);
        } else {
            // The umask can only be read by setting it, so it is set to 0 and restored at once;
            // mkostemp creates the file as 0600, and with umask 022 this changes it to 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(temp->Get(), 0666 & ~mask);
        }
        // Commit reports flush and close failures as EDiskFull and a failed rename as EFOpenError;
        // the latter becomes EFCreateError below.
        temp->Commit();
    } catch (const EFOpenError& e) {
        // The temporary file is removed before rethrowing, as in CopyOrCompareFile.
        temp->Discard();
        throw EFCreateError(e.Message());
    } catch (...) {
        temp->Discard();
        throw;
    }
}
