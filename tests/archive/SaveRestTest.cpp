/*
 * Tests for TSaveRestObject and its helpers: saving the data base to a folder or an arj archive
 * and restoring it, the reserve copy and its restore, compression, the floppy dialogue, recovery
 * of a restore cut short, path helpers and the saved-state INI. Each SaveRestTest case starts from
 * a data base the fixture opens and fills, with copy and reserve paths in a temporary folder.
 * Messages are answered by a ScriptedMessages script, and stops by RecordingProgress. Failures are
 * injected through SetDbCallHook with FailAt, which reads the shared g_failKind and g_failLeft, so
 * a case sets both before installing the hook and removes the hook after the call. Dump and
 * FileHashes taken before and after an operation show whether the data was kept or brought back.
 */
#include "archive/SaveRest.h"

#include "archive/MyLaunch.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/TableCatalogue.h"
#include "db/CallHook.h"
#include "db/Cursor.h"
#include "db/DataFolderLock.h"
#include "db/TableFile.h"
#include "db/Tables.h"
#include "db/Transaction.h"
#include "foundation/FileFuncs.h"
#include "foundation/IniFiles.h"
#include "foundation/Messages.h"
#include "platform/Disk.h"
#include "platform/Exceptions.h"
#include "platform/ProgramFolder.h"
#include "support/DataFolderFixture.h"
#include "support/FolderDisk.h"
#include "support/RecordingProgress.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Every table: its indexes by name and every row in primary-key order.
QStringList Dump(const QString& folder)
{
    QStringList out;
    for (int i = 0; i < TableCount; ++i) {
        const QString name = TableStructures()[i].Name();
        QStringList indexes;
        // Indexes are read from the table files of the folder rather than from the catalogue, so a
        // restore that loses or changes an index yields a different header line.
        for (const IndexDef& index : Tables::ReadDefinition(name, folder).indexes)
            indexes.append(index.name + QLatin1Char(':') + index.fields);
        // A header line is the table name, a space and comma-joined "name:fields" pairs with no
        // '|', which is what IndexLines picks out.
        out.append(name + QLatin1Char(' ') + indexes.join(QLatin1Char(',')));
        Cursor c(name, folder);
        c.Open();
        for (c.First(); !c.Eof(); c.Next()) {
            QStringList row;
            // Fields are compared as strings, so values of any type can be set side by side in one
            // list.
            for (int f = 0; f < c.FieldCount(); ++f)
                row.append(c.FieldAt(f).AsString());
            out.append(row.join(QLatin1Char('|')));
        }
    }
    return out;
}

// Employees and a card history with a gap in its numbering.
void Fill(const QString& folder)
{
    Cursor sr(QStringLiteral("SR"), folder);
    Cursor srh(QStringLiteral("SRH"), folder);
    sr.Open();
    srh.Open();
    // One transaction covers both cursors; nothing is kept until the Commit below.
    Transaction tx({&sr, &srh});
    // TABNUM runs 1 to 40, PODR cycles 1, 2, 0, and DATEBEG runs 45001 to 45040.
    for (int n = 1; n <= 40; ++n) {
        sr.Append();
        sr.FieldByName(QStringLiteral("TABNUM")).SetInteger(n);
        sr.FieldByName(QStringLiteral("PODR")).SetInteger(n % 3);
        sr.Post();
        srh.Append();
        srh.FieldByName(QStringLiteral("TABNUM")).SetInteger(n);
        srh.FieldByName(QStringLiteral("DATEBEG")).SetDateTime(45000 + n);
        srh.Post();
    }
    // The first SRH row is removed after all 40 are in, so SR keeps 40 rows (the count
    // AddALiveRowAfterTheCopy waits for) and SRH keeps 39.
    srh.First();
    srh.Delete();
    tx.Commit();
}

// Returns true when the field appears in the semicolon-separated field list of any index, ignoring
// letter case; such fields are never left NULL.
bool Indexed(const TableDef& def, const QString& field)
{
    for (const IndexDef& index : def.indexes)
        if (index.fields.split(QLatin1Char(';')).contains(field, Qt::CaseInsensitive))
            return true;
    return false;
}

// Three rows in every other table, a value of each field's type (Cyrillic
// texts, BLOBs with zero bytes) and NULLs in the second; the first row of
// an AutoInc table is deleted, so the numbering has a gap.
void FillTheOtherTables(const QString& folder)
{
    for (int t = 0; t < TableCount; ++t) {
        const TableDef def = TableStructures()[t].Definition();
        // SR and SRH are filled by Fill and skipped here.
        if (def.name == QStringLiteral("SR") || def.name == QStringLiteral("SRH"))
            continue;
        Cursor c(def.name, folder);
        c.Open();
        Transaction tx({&c});
        for (int r = 1; r <= 3; ++r) {
            c.Append();
            for (int f = 0; f < int(def.fields.size()); ++f) {
                const FieldDef& d = def.fields[size_t(f)];
                // Only row 2 gets NULLs, and only in odd-numbered fields that are neither required
                // nor indexed: for example field 1 of row 2 stays unset, field 0 never does.
                if (r == 2 && f % 2 == 1 && !d.required && !Indexed(def, d.name))
                    continue;
                const Field field = c.FieldAt(f);
                switch (d.type) {
                // Values encode row and field so every cell differs: row 2, field 3 gives 2003 as
                // an Integer and 23 as a Smallint.
                case FieldType::Integer: field.SetInteger(r * 1000 + f); break;
                case FieldType::Smallint: field.SetInteger(r * 10 + f); break;
                // Eighths are exact in binary floating point, so the round trip compares equal:
                // row 1, field 4 gives 1.5.
                case FieldType::Float: field.SetFloat(r + f / 8.0); break;
                case FieldType::Date: field.SetDateTime(45000 + r * 31 + f); break;
                case FieldType::DateTime: field.SetDateTime(45000.5 + r * 31 + f); break;
                case FieldType::Boolean: field.SetBoolean(r % 2 == 1); break;
                case FieldType::String:
                    // The text is cut to the field's size, or to 20 characters when the size is
                    // not positive.
                    field.SetString(QStringLiteral("Ёж %1-%2").arg(r).arg(f).left(d.size > 0 ? d.size : 20));
                    break;
                // Three bytes, one of them zero and one 0xff, repeated 100 times per row number:
                // row 3 holds 900 bytes.
                case FieldType::Blob: field.SetBlob(QByteArray("\0\x01\xff", 3).repeated(r * 100)); break;
                // AutoInc values are numbered by the table itself, and Unknown fields are left
                // unset.
                case FieldType::AutoInc:
                case FieldType::Unknown: break;
                }
            }
            c.Post();
        }
        // The first row is deleted only when the table has fields and its first field is AutoInc.
        if (!def.fields.empty() && def.fields[0].type == FieldType::AutoInc) {
            c.First();
            c.Delete();
        }
        tx.Commit();
    }
}

// Name and checksum of every file of the folder but the lock file.
QStringList FileHashes(const QString& folder)
{
    QStringList out;
    // Hidden files are included and names are sorted, so two lists of the same folder compare line
    // by line.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name == QStringLiteral("~~Shared.tmp"))
            continue;
        // The name is appended directly, so the folder passed must end with a separator.
        QFile f(folder + name);
        // EXPECT rather than ASSERT: an unreadable file is reported and still adds a line, with
        // the hash of empty content.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        out << name + QLatin1Char(' ')
                + QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
    }
    return out;
}

// Table file name as the table layer spells it, e.g. the SR table gives SR followed by
// Tables::Extension().
QString TableFileName(const QString& table) { return table + Tables::Extension(); }

// Empties SR and SRH and leaves the other tables, so the data differs from any earlier save.
void Damage(const QString& folder)
{
    Tables::Empty(QStringLiteral("SR"), folder);
    Tables::Empty(QStringLiteral("SRH"), folder);
}

class SaveRestTest : public ::testing::Test {
protected:
    // Every case starts with the data base open and filled, and the object pointed at it.
    void SetUp() override
    {
        fx.OpenDataBase();
        Fill(fx.DataPath());
        FillTheOtherTables(fx.DataPath());
        obj.DataPath = fx.DataPath();
        // The copy and reserve paths lie in the temporary folder, outside the data folder, and
        // neither exists yet.
        obj.CopyPath = dest.path() + QStringLiteral("/ARC");
        // The data folder's INI travels with the save, which the arj round trip checks.
        obj.ExtraFiles = {fx.DataPath() + ProgramName() + QStringLiteral(".ini")};
        obj.ReservPath = dest.path() + QStringLiteral("/RES");
    }
    // Switches both directions to arj, with a mask that takes every volume of the Qor_arj set.
    void UseArj()
    {
        obj.Archivate = true;
        obj.SetArchiver(QStringLiteral("arj"));
        obj.SetDeArchiver(QStringLiteral("arj"));
        obj.ArcMask = QStringLiteral("Qor_arj.a*");
    }

    // Members are built in this order and destroyed in reverse, so obj goes before dest and fx.
    DataFolderFixture fx;
    QTemporaryDir dest;
    TSaveRestObject obj;
};

} // namespace

// Every table's indexes as the catalogue defines them.
namespace {
// Same line format as the header lines of Dump, but taken from the catalogue, so the two compare
// as equal lists when the data folder holds every catalogue index.
QStringList CatalogueIndexes()
{
    QStringList out;
    for (int i = 0; i < TableCount; ++i) {
        QStringList indexes;
        for (const IndexDef& index : TableStructures()[i].Definition().indexes)
            indexes.append(index.name + QLatin1Char(':') + index.fields);
        out.append(TableStructures()[i].Name() + QLatin1Char(' ') + indexes.join(QLatin1Char(',')));
    }
    return out;
}
} // namespace

namespace {
// Keeps the lines of a dump whose first word is a catalogue table name and which hold no '|',
// which are Dump's header lines.
QStringList IndexLines(const QStringList& dump)
{
    QStringList out;
    for (const QString& line : dump)
        if (line.contains(QLatin1Char(' ')) && TableStructures().NumberOf(line.section(QLatin1Char(' '), 0, 0)) >= 0
            && !line.contains(QLatin1Char('|')))
            out.append(line);
    return out;
}
} // namespace

TEST_F(SaveRestTest, ArjRoundTripRestoresEveryTableWithItsIndexesAndTheSavedIni)
{
    UseArj();
    obj.DelTmp = true;
    obj.ArcMask = QStringLiteral("QOR_ARJ.A*"); // the archive is "Qor_arj": letter case does not matter
    obj.WorkPath = dest.path() + QStringLiteral("/Рабочий каталог/"); // arj reads these names from ARC.INC
    // No table file may be open while the archiver reads or writes them.
    int launched = 0;
    // Called once per archiver run; the check inside fails the test if a table file is still open
    // when a run starts.
    obj.NewLauncher = [&] {
        ++launched;
        EXPECT_EQ(TableFile::OpenCount(), 0);
        return std::make_unique<Tyq_Launcher>();
    };
    // With INI saving enabled the March date is written before the save, so the archive carries
    // it, and the April date written after must be undone by the restore.
    IniSavingEnabled = true;
    Cfg.Workdate = EncodeDate(2024, 3, 31);
    SaveDataConfiguration();
    const QStringList before = Dump(fx.DataPath());
    // Fails the test at once unless the data folder starts with exactly the catalogue's indexes,
    // so the final equal dump also proves the indexes came back.
    ASSERT_EQ(IndexLines(before), CatalogueIndexes());
    {
        ScriptedMessages msgs;
        // The copy path is made first so the save asks no question about a missing folder.
        QDir(obj.CopyPath).mkpath(QStringLiteral("."));
        ASSERT_TRUE(obj.Save());
    }
    ASSERT_TRUE(QFileInfo::exists(obj.CopyPath + QStringLiteral("/Qor_arj.arj")));
    Damage(fx.DataPath());
    Cfg.Workdate = EncodeDate(2024, 4, 30);
    SaveDataConfiguration();
    // Confirms that Damage changed the data, so the equal dump after the restore is not trivially
    // true.
    ASSERT_NE(Dump(fx.DataPath()), before);
    {
        ScriptedMessages msgs;
        // The restore asks one question, and the script answers it Yes.
        msgs.Expect(MsgKind::Question).Details(QStringLiteral("Продолжить ?")).Yes();
        ASSERT_TRUE(obj.Restore());
        // The first message recorded must describe the save being restored.
        EXPECT_TRUE(msgs.Log()[0].title.startsWith(QStringLiteral("Сохранение данных.\r\n\r\nВыполнено \t")));
    }
    EXPECT_EQ(Dump(fx.DataPath()), before);
    // Two launches: one for the archiver during the save and one for the de-archiver during the
    // restore.
    EXPECT_EQ(launched, 2);
    // The restored INI is the one read, and the shutdown's save keeps it.
    EXPECT_EQ(Cfg.Workdate, EncodeDate(2024, 3, 31));
    // SaveSettings writes the INI as the shutdown would; the restored date must survive it.
    SaveSettings();
    IniSavingEnabled = false;
    const QByteArray ini = ReadFileBytes(DataIni().FileName());
    // The date is stored as YYYYMMDD.
    EXPECT_TRUE(ini.contains("Workdate=20240331")) << ini.toStdString();
}

TEST_F(SaveRestTest, FolderSaveWithoutArchiverIsReadInPlace)
{
    // Without Archivate the files are copied as they are; the copy path does not exist yet, so the
    // save offers to create it.
    const QStringList before = Dump(fx.DataPath());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Choice).Title(QStringLiteral("Не найден директорий")).Press(QStringLiteral("Создать"));
        ASSERT_TRUE(obj.Save());
    }
    // The file list is written into the copy path with the tables.
    EXPECT_TRUE(QFileInfo::exists(obj.CopyPath + QStringLiteral("/ARC.INC")));
    Damage(fx.DataPath());
    // A journal a crash left goes with its table, never stays beside the new file.
    const QString journal = fx.DataPath() + QStringLiteral("sr.db-JOURNAL");
    // The journal's name differs in letter case from the SR.DB file in the copy, and the restore
    // is still expected to remove it.
    WriteFileBytes(journal, QByteArray(1024, '\x33'));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Yes();
    ASSERT_TRUE(obj.Restore());
    EXPECT_EQ(Dump(fx.DataPath()), before);
    EXPECT_FALSE(QFileInfo::exists(journal));
    // The restore reads the tables from the copy path directly and leaves them there.
    EXPECT_TRUE(QFileInfo::exists(obj.CopyPath + QStringLiteral("/SR.DB"))) << "files read in place stay";
}

// Damaged volumes of a set: the archiver's failure is shown as a clerk can
// read it; a volume cut short is named and refused before it runs.
TEST_F(SaveRestTest, ADamagedArchiveIsRefusedAndTheDataBaseStaysAsItWas)
{
    UseArj();
    // -v10K splits the archive into volumes of 10 KB, giving a set of several volumes.
    obj.ArchiverParams = QStringLiteral("a Qor_arj !ARC.INC -v10K -y");
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.Save());
    }
    const QStringList volumes = QDir(obj.CopyPath).entryList({QStringLiteral("Qor_arj.a*")}, QDir::Files, QDir::Name);
    ASSERT_GT(volumes.size(), 2) << "a set of volumes";
    // ArjVolumeDamage returns an empty string for a whole volume.
    for (const QString& v : volumes)
        EXPECT_EQ(ArjVolumeDamage(obj.CopyPath + QLatin1Char('/') + v), QString()) << v.toStdString();
    const QString first = obj.CopyPath + QStringLiteral("/Qor_arj.arj");
    const QString last = obj.CopyPath + QLatin1Char('/') + volumes[volumes.size() - 2]; // .a01 sorts before .arj
    const QByteArray whole = ReadFileBytes(first), wholeLast = ReadFileBytes(last);
    Cursor sr(QStringLiteral("SR"), fx.DataPath());
    sr.Open();
    sr.First();
    sr.Delete(); // a change after the save, which the refused restore must keep
    // Closed so that no table file is open when the restore runs the de-archiver.
    sr.Close();
    const QStringList before = Dump(fx.DataPath());
    struct Row {
        const char* name;
        std::function<void()> spoil;
        QString title;
        QString says;
    };
    // Rows run in order on the same files: the third writes the first volume back whole before it
    // cuts three bytes from the last one.
    const QList<Row> rows = {
        {"bytes flipped",
            [&] {
                QByteArray bytes = whole;
                // Inverts 64 bytes starting a third of the way in and keeps the size, so only the
                // archiver finds the damage; the message then quotes its exit code.
                for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
                    bytes[i] = static_cast<char>(~bytes[i]);
                WriteFileBytes(first, bytes);
            },
            QStringLiteral("Архив поврежден"),
            QStringLiteral("Восстановить данные из этого архива нельзя. Данные программы не изменены.\r\n\r\n"
                           "Сообщение программы \"arj\" (код 3):\r\n")},
        {"the first volume cut in half", [&] { WriteFileBytes(first, whole.left(whole.size() / 2)); },
            QStringLiteral("Файл архива поврежден"), first + QStringLiteral("\r\nФайл обрезан: в нем ")},
        {"the last volume cut short",
            [&] {
                WriteFileBytes(first, whole);
                WriteFileBytes(last, wholeLast.left(wholeLast.size() - 3));
            },
            QStringLiteral("Файл архива поврежден"), last + QStringLiteral("\r\nФайл обрезан: в нем ")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.spoil();
        ScriptedMessages msgs;
        auto& error = msgs.Expect(MsgKind::Error).Containing(row.says);
        if (!row.title.isEmpty())
            error.Title(row.title);
        EXPECT_FALSE(obj.Restore());
        EXPECT_EQ(Dump(fx.DataPath()), before);
        // Every character shown must be printable, CR or LF: the archiver's output is cleaned
        // before it reaches the clerk.
        for (const MessageRecord& m : msgs.Log())
            for (const QChar c : m.title + m.details)
                EXPECT_TRUE(c.unicode() >= 0x20 || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
                    << "control character " << int(c.unicode()) << " in " << m.details.toStdString();
    }
}

TEST_F(SaveRestTest, RefusalsLeaveTheDataBaseAndSayWhy)
{
    // Every row below must leave this dump unchanged.
    const QStringList before = Dump(fx.DataPath());
    struct Row {
        const char* name;
        std::function<void(TSaveRestObject&)> setUp;
        bool restore;
        QString says;
    };
    // restore chooses Restore over Save; says is text the single error message must contain.
    const QList<Row> rows = {
        {"failing archiver",
            [](TSaveRestObject& o) {
                o.Archivate = true;
                o.SetArchiver(QStringLiteral("/bin/sh"));
                // The shell prints a line and exits with 7, which the message must quote.
                o.ArchiverParams = QStringLiteral("-c \"echo no disk; exit 7\"");
            },
            false, QStringLiteral("завершилась с ошибкой (код 7)")},
        {"missing archiver",
            [](TSaveRestObject& o) {
                o.Archivate = true;
                o.SetArchiver(QStringLiteral("/nonexistent/arj"));
            },
            false, QStringLiteral("LaunchError: 2")},
        {"copy path is the data folder", [this](TSaveRestObject& o) { o.CopyPath = fx.DataPath(); }, false,
            QStringLiteral("Путь копирования не может находиться")},
        {"no archive volumes",
            [](TSaveRestObject& o) {
                o.Archivate = true;
                // The copy path is an empty temporary folder, so no file matches the mask.
                o.ArcMask = QStringLiteral("Qor_arj.a*");
            },
            true, QStringLiteral("Не обнаружено ни одного файла на устройстве ")},
        {"no ARC.INC", [](TSaveRestObject&) {}, true, QStringLiteral("Не найден служебный файл\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh object per row, so settings from one row never reach the next.
        TSaveRestObject o;
        o.DataPath = fx.DataPath();
        // The copy path is the bare temporary folder, which holds no save, so each restore row is
        // refused.
        o.CopyPath = dest.path();
        row.setUp(o);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(row.says);
        EXPECT_FALSE(row.restore ? o.Restore() : o.Save());
        EXPECT_EQ(Dump(fx.DataPath()), before);
    }
}

namespace {

// Raises once at the n-th table-layer call of one kind: a process that died there.
DbCall g_failKind = DbCall::Exec;
// g_failLeft counts down only on calls of g_failKind; the call that takes it to zero throws, and
// calls after it pass. With 3, the third such call throws; with 0, nothing is ever thrown.
int g_failLeft = 0;
void FailAt(DbCall call)
{
    if (call == g_failKind && g_failLeft > 0 && --g_failLeft == 0)
        throw EAppException(QStringLiteral("injected failure"));
}

} // namespace

// A folder with room for the new copy beside the old one takes it in one
// swap; with less room, a failed copy or a swap cut short, the old archive
// stays whole (or the next restore finishes the swap) and the clerk is told.
TEST_F(SaveRestTest, TheOnlyArchiveIsReplacedWholeOrNotAtAll)
{
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.Save());
    }
    // The tables of the first save, read where they lie in the copy path.
    const QStringList oldDump = Dump(obj.CopyPath);
    Damage(fx.DataPath()); // the new save differs from the old one
    const QString arc = obj.CopyPath + QLatin1Char('/');
    struct Row {
        const char* name;
        int64_t spare; // bytes free beyond the new copy's size
        DbCall failKind;
        int failAt;
        QString title;
        QString says;
        bool replaced;
    };
    // Rows run in order on the same copy path; only the last two rows replace the archive.
    const QList<Row> rows = {
        {"no room for both", -1, DbCall::Write, 0, QStringLiteral("Недостаточно места для архива"),
            QStringLiteral(". Освободите еще 1 КБ или выберите другой путь копирования.\r\nПрежний архив сохранен."),
            false},
        {"a copy that fails", 0, DbCall::Write, 5, QStringLiteral("Ошибка копирования файла"),
            QStringLiteral("\r\nПричина: injected failure"), false},
        {"a swap cut short", 0, DbCall::Rename, 3, QStringLiteral("Архив не заменен до конца"),
            QStringLiteral("при следующем сохранении или восстановлении"), true},
        {"room for exactly one new copy", 0, DbCall::Write, 0, QString(), QString(), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList hashes = FileHashes(arc);
        // Free space is reported as the bytes of the work folder's new copy plus the row's spare;
        // it is evaluated when asked, after the work folder is filled.
        FolderDisk disk(arc, [&] { return FolderDisk::Bytes(obj.WorkFolderPath()) + row.spare; });
        bool ok = false;
        {
            ScriptedMessages msgs;
            if (!row.title.isEmpty())
                msgs.Expect(MsgKind::Error).Containing(row.title).Containing(row.says);
            g_failKind = row.failKind;
            g_failLeft = row.failAt;
            SetDbCallHook(FailAt);
            ok = obj.Save();
            SetDbCallHook(nullptr);
            // For rows with failAt 0 this holds without any injection.
            EXPECT_EQ(g_failLeft, 0) << "the failure was never injected";
        }
        // The save succeeds exactly in the rows that expect no error.
        EXPECT_EQ(ok, row.title.isEmpty());
        if (!row.replaced) {
            EXPECT_EQ(FileHashes(arc), hashes) << "the old archive stays as it was";
            // A refused save leaves no staging folder beside the old archive.
            EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(arc)));
            continue;
        }
        // What a restore reads: a swap cut short is finished first.
        TSaveRestObject reader;
        // The reader restores into a separate folder, so the fixture's data is never touched.
        reader.DataPath = obj.CopyPath + QStringLiteral("/../READ/");
        reader.CopyPath = obj.CopyPath;
        reader.ExtraFiles = obj.ExtraFiles;
        QDir().mkpath(reader.DataPath);
        {
            ScriptedMessages msgs;
            // Answering No makes Restore return false, but any unfinished swap is completed before
            // the question is asked.
            msgs.Expect(MsgKind::Question).No();
            EXPECT_FALSE(reader.Restore());
        }
        EXPECT_FALSE(QFileInfo::exists(arc + RestoreJournalName()));
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(arc)));
        // The copy path now holds the same tables as the work folder, that is, the new copy.
        EXPECT_EQ(Dump(obj.CopyPath), Dump(obj.WorkFolderPath())) << "the new copy";
        EXPECT_NE(Dump(obj.CopyPath), oldDump);
    }
}

// A save with fewer volumes than the archive it replaces takes the old
// volumes away in its swap: a restore never reads a stale one.
TEST_F(SaveRestTest, ASaveWithFewerVolumesRemovesTheOldOnes)
{
    UseArj();
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    const auto volumes
        = [&] { return QDir(obj.CopyPath).entryList({QStringLiteral("Qor_arj.a*")}, QDir::Files, QDir::Name); };
    ScriptedMessages msgs;
    obj.ArchiverParams = QStringLiteral("a Qor_arj !ARC.INC -v10K -y");
    ASSERT_TRUE(obj.Save());
    ASSERT_GT(volumes().size(), 2);
    // Without -v the set is a single .arj volume; the swap must remove the numbered volumes of the
    // earlier save.
    obj.ArchiverParams = QStringLiteral("a Qor_arj !ARC.INC -y");
    ASSERT_TRUE(obj.Save());
    EXPECT_EQ(volumes(), QStringList{QStringLiteral("Qor_arj.arj")});
}

// An earlier save left whole in the work folder must not stand in for the
// archive chosen: neither when the de-archiver fails halfway, nor when it
// ends well but brings nothing.
TEST_F(SaveRestTest, AFailingDeArchiverNeverLetsAnOlderSaveStandIn)
{
    {
        TSaveRestObject local; // no copy path: the work folder keeps the save
        local.DataPath = fx.DataPath();
        ScriptedMessages msgs;
        ASSERT_TRUE(local.Save());
        // The work folder now holds a complete save that the cases below must not fall back on.
        ASSERT_TRUE(ReadArcHiveIni(local.WorkFolderPath()).SuccsessOperation);
    }
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    // A file matching the mask, so the restore finds a volume and runs the de-archiver.
    WriteFileBytes(obj.CopyPath + QStringLiteral("/Qor_arj.arj"), "volume");
    Damage(fx.DataPath());
    const QStringList hashes = FileHashes(fx.DataPath());
    // Copies the first 3000 bytes of the live SRD table into an SRD file in the de-archiver's
    // current folder, so half a table lies beside the older save.
    const QString half
        = QStringLiteral("head -c 3000 '%1' > %2")
              .arg(fx.DataPath() + TableFileName(QStringLiteral("SRD")), TableFileName(QStringLiteral("SRD")));
    struct Row {
        const char* name;
        QString script;
        QString says;
    };
    for (const Row& row : {Row{"half a table, exit 6", half + QStringLiteral("; exit 6"),
                               QStringLiteral("Данные программы не изменены.\r\n\r\nСообщение программы "
                                              "\"/bin/sh\" (код 6)")},
             Row{"nothing, exit 0", QStringLiteral("true"), QStringLiteral("Не найден служебный файл\r\n")}}) {
        SCOPED_TRACE(row.name);
        // UseArj is called again for each row, and then the de-archiver is replaced by the shell.
        UseArj();
        obj.SetDeArchiver(QStringLiteral("/bin/sh"));
        obj.DeArchiverParams = QStringLiteral("-c \"") + row.script + QLatin1Char('"');
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(row.says);
        EXPECT_FALSE(obj.Restore());
        // The data folder's files are byte for byte as they were before the restore.
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
    }
}

TEST_F(SaveRestTest, AMissingOrBrokenFileIsRefusedBeforeAnythingIsReplaced)
{
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.Save());
    }
    // The copied SRH table that each row spoils in turn.
    const QString srh = obj.CopyPath + QLatin1Char('/') + TableFileName(QStringLiteral("SRH"));
    const QByteArray whole = ReadFileBytes(srh);
    Damage(fx.DataPath());
    const QStringList hashes = FileHashes(fx.DataPath());
    struct Row {
        const char* name;
        std::function<void()> spoil;
    };
    // Rows run in order: the second writes the file again after the first removed it.
    for (const Row& row : {Row{"missing", [&] { QFile::remove(srh); }},
             Row{"cut short", [&] { WriteFileBytes(srh, whole.left(whole.size() / 2)); }},
             Row{"not a table", [&] { WriteFileBytes(srh, QByteArray(4096, 'x')); }}}) {
        SCOPED_TRACE(row.name);
        row.spoil();
        ScriptedMessages msgs;
        // The question is answered Yes, and the error must name the SRH table file.
        msgs.Expect(MsgKind::Question).Yes();
        msgs.Expect(MsgKind::Error)
            .Title(QStringLiteral("Файл архива отсутствует или поврежден"))
            .Containing(TableFileName(QStringLiteral("SRH")));
        EXPECT_FALSE(obj.Restore());
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
        // The check of the files comes before any staging folder is left in the data folder.
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(fx.DataPath())));
    }
}

// The new reserve copy is written beside the old one, and a reserve restore
// beside the data: a stop, a copy that fails or a folder without room leaves
// the old copy and the data as they were, and the clerk hears why.
TEST_F(SaveRestTest, AStoppedOrFailedReserveCopyOrRestoreLeavesWhatWasThere)
{
    // The reserve folder is made first so the save asks no question about it.
    QDir().mkpath(obj.ReservFolderPath());
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.ReserveSave());
    }
    const QString res = obj.ReservFolderPath();
    const QStringList hashes = FileHashes(res);
    Damage(fx.DataPath()); // a new copy would differ
    struct Row {
        const char* name;
        int stopAt; // a progress step
        int64_t free; // bytes free in the reserve folder
        int failAt; // a block copied
        QString says;
    };
    // 2^40 bytes, far more than the copy needs.
    const int64_t plenty = int64_t(1) << 40;
    const QList<Row> rows
        = {{"stopped", 4, plenty, 0, QString()}, {"no room", 0, 2048, 0, res + QStringLiteral("\r\nНужно ")},
            {"a copy that fails", 0, plenty, 5,
                QStringLiteral("Резервная копия не сделана.\r\nПрежняя резервная копия сохранена.")}};
    // All rows inject on writes; a row with failAt 0 injects nothing.
    g_failKind = DbCall::Write;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Progress bars are shown only in the row that stops at a step.
        obj.ShowBars = row.stopAt > 0;
        FolderDisk disk(res, [&] { return row.free; });
        ScriptedMessages msgs;
        RecordingProgress progress;
        progress.StopAtStep(row.stopAt);
        if (!row.says.isEmpty())
            msgs.Expect(MsgKind::Error).Containing(row.says);
        g_failLeft = row.failAt;
        SetDbCallHook(FailAt);
        EXPECT_FALSE(obj.ReserveSave());
        SetDbCallHook(nullptr);
        // The old reserve copy is unchanged and no staging folder is left beside it.
        EXPECT_EQ(FileHashes(res), hashes);
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(res)));
    }
    const QStringList data = FileHashes(fx.DataPath());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Yes();
    msgs.Expect(MsgKind::Error)
        .Containing(QStringLiteral("Восстановление не выполнено, данные программы не изменены."));
    // The tenth write of the reserve restore throws.
    g_failLeft = 10;
    SetDbCallHook(FailAt);
    EXPECT_FALSE(obj.ReserveRestore());
    SetDbCallHook(nullptr);
    // Zero confirms the failure was reached, so the unchanged data is not trivially true.
    EXPECT_EQ(g_failLeft, 0);
    EXPECT_EQ(FileHashes(fx.DataPath()), data);
}

// The list names the folders of the day of the copy; the files go back
// into the data folder of today by name, and a list that names anything
// but the data base's files is refused.
TEST_F(SaveRestTest, AReserveRestoreGoesIntoTodaysDataFolderByName)
{
    const QStringList before = Dump(fx.DataPath());
    QDir().mkpath(obj.ReservFolderPath());
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.ReserveSave());
    }
    const QString inc = obj.ReservFolderPath() + ArcIncName();
    // The list is rewritten so that it names a data folder other than today's.
    QByteArray moved = ReadFileBytes(inc);
    moved.replace(fx.DataPath().toUtf8(), "/home/old/QOR/DB/");
    // Every mention of today's folder was replaced.
    ASSERT_FALSE(moved.contains(fx.DataPath().toUtf8()));
    {
        // An extra entry names a file outside the data base, and a file of that name is put in the
        // reserve folder, so the refusal comes from the entry itself and not from a missing file.
        WriteFileBytes(inc, moved + "/etc/passwd\n");
        WriteFileBytes(obj.ReservFolderPath() + QStringLiteral("passwd"), "root");
        Damage(fx.DataPath());
        const QStringList hashes = FileHashes(fx.DataPath());
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Question).Yes();
        msgs.Expect(MsgKind::Error)
            .Title(QStringLiteral("Список резервной копии называет чужой файл"))
            .Details(QStringLiteral("passwd"));
        EXPECT_FALSE(obj.ReserveRestore());
        // The refused restore leaves the data folder's files as they were.
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
    }
    // A journal a crash left beside a live table is not played back over the copy.
    const QString journal = fx.DataPath() + TableFileName(QStringLiteral("SR")) + QStringLiteral("-journal");
    WriteFileBytes(journal, QByteArray(2048, '\x5a'));
    // The list without the extra entry, still naming the other day's folder.
    WriteFileBytes(inc, moved);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Yes();
    ASSERT_TRUE(obj.ReserveRestore());
    EXPECT_FALSE(QFileInfo::exists(journal));
    EXPECT_EQ(Dump(fx.DataPath()), before);
    // The restore never creates the folder the list names.
    EXPECT_FALSE(QDir(QStringLiteral("/home/old/QOR")).exists());
}

namespace {
// Adds a live SR row once the staged copy holds the 40 rows: the copy comes
// out one row short.
QString g_stage;
// Acts once: g_stage is cleared before the row is added, so later calls return at once.
void AddALiveRowAfterTheCopy(DbCall call)
{
    // A file still being made has no bytes yet.
    if (g_stage.isEmpty() || call != DbCall::Exec
        || QFileInfo(Tables::FilePath(QStringLiteral("SR"), g_stage)).size() == 0
        || Tables::RecordCount(QStringLiteral("SR"), g_stage) != 40)
        return;
    g_stage.clear();
    // The row goes into the live SR table, which then holds 41 rows against the 40 in the copy.
    Cursor c(QStringLiteral("SR"), DataFolder());
    c.Open();
    c.Append();
    c.FieldByName(QStringLiteral("TABNUM")).SetInteger(99);
    c.Post();
}
} // namespace

// The compression swaps all tables in at once: a short copy or a failure
// before the swap leaves them as they were and says so; one in the swap is
// finished by the next start.
TEST_F(SaveRestTest, ACompressionReplacesTheTablesWholeOrNotAtAll)
{
    {
        // A short copy never takes the table's place.
        g_stage = RestoreStagingFolder(fx.DataPath());
        // The compression must compare the staged copy's row count with the live table's and
        // refuse to swap.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error)
            .Title(QStringLiteral("Сжатие данных не выполнено"))
            .Details(QStringLiteral("Копия таблицы SR неполна: в таблице 41 запись\r\nДанные программы не изменены."));
        SetDbCallHook(AddALiveRowAfterTheCopy);
        EXPECT_FALSE(obj.Compress());
        SetDbCallHook(nullptr);
    }
    const QStringList before = Dump(fx.DataPath());
    obj.ShowBars = true;
    // Static so that the capture-free hook below can reach it.
    static int s_execs = 0;
    s_execs = 0;
    {
        ScriptedMessages msgs;
        RecordingProgress progress;
        SetDbCallHook([](DbCall call) {
            if (call == DbCall::Exec)
                ++s_execs;
        });
        const bool ok = obj.Compress();
        SetDbCallHook(nullptr);
        ASSERT_TRUE(ok);
    }
    // More than 20 Exec calls, so the seven fractions below fall on different calls: with 24
    // calls, k = 1 to 7 gives 3, 6, 9, 12, 15, 18 and 21.
    ASSERT_GT(s_execs, 20);
    const QStringList hashes = FileHashes(fx.DataPath());
    for (int k = 1; k <= 7; ++k) {
        const int n = s_execs * k / 8;
        SCOPED_TRACE(n);
        ScriptedMessages msgs;
        RecordingProgress progress;
        msgs.Expect(MsgKind::Error)
            .Title(QStringLiteral("Сжатие данных не выполнено"))
            .Containing(QStringLiteral("injected failure\r\nДанные программы не изменены."));
        g_failKind = DbCall::Exec;
        g_failLeft = n;
        SetDbCallHook(FailAt);
        EXPECT_FALSE(obj.Compress());
        SetDbCallHook(nullptr);
        EXPECT_EQ(g_failLeft, 0);
        // The files are unchanged and no staging folder is left after a failure before the swap.
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(fx.DataPath())));
    }
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Title(QStringLiteral("Сжатие данных не завершено"));
        // The fifth rename throws in the middle of the swap; the compression reports it unfinished
        // and marks the application as terminating.
        g_failKind = DbCall::Rename;
        g_failLeft = 5;
        SetDbCallHook(FailAt);
        EXPECT_FALSE(obj.Compress());
        SetDbCallHook(nullptr);
        EXPECT_TRUE(ApplicationTerminating());
        // Cleared so that the reopen below and later cases can run.
        SetApplicationTerminating(false);
    }
    // Reopening runs the recovery that finishes the swap; the dump must then equal the one taken
    // before.
    fx.CloseDataBase();
    fx.OpenDataBase();
    EXPECT_EQ(Dump(fx.DataPath()), before);
    // The numbering goes on after the highest number kept.
    Cursor srh(QStringLiteral("SRH"), fx.DataPath());
    srh.Open();
    srh.Last();
    // The highest SRH number kept; Fill deleted the first row, so the numbering has a gap.
    const int64_t last = srh.FieldAt(0).AsInteger();
    srh.Append();
    srh.FieldByName(QStringLiteral("TABNUM")).SetInteger(99);
    srh.Post();
    // The new row takes the number after the highest one kept.
    EXPECT_EQ(srh.FieldAt(0).AsInteger(), last + 1);
}

// The period close holds the data base alone and opens the save dialog:
// the dialog's operation must not give that lock away.
TEST_F(SaveRestTest, OperationsGiveTheLockBackInTheModeTheyFoundIt)
{
    // Mode of the data folder lock held by the application.
    const auto mode = [] { return AppContext().Lock->CurrentMode(); };
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive);
        ASSERT_TRUE(exclusive ? LockDataBaseExclusive() : LockDataBaseShared());
        ScriptedMessages msgs;
        // Without a copy path the save stays in the work folder.
        obj.CopyPath.clear();
        EXPECT_TRUE(obj.Save());
        EXPECT_EQ(mode(), exclusive ? DataFolderLock::Mode::Exclusive : DataFolderLock::Mode::Shared);
        QDir().mkpath(obj.ReservFolderPath());
        EXPECT_TRUE(obj.ReserveSave());
        msgs.Expect(MsgKind::Question).Yes();
        EXPECT_TRUE(obj.ReserveRestore());
        // The reserve restore must also give the lock back in the mode it found.
        EXPECT_EQ(mode(), exclusive ? DataFolderLock::Mode::Exclusive : DataFolderLock::Mode::Shared);
    }
}

TEST_F(SaveRestTest, AnUnfinishedSaveIsRefused)
{
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.Save());
    }
    // Marks the save as not successful; the fields are current date, current time, data date and
    // success.
    WriteArcHiveIni(obj.CopyPath, {45000, QStringLiteral("10:00:00"), 45000, false});
    Damage(fx.DataPath());
    const QStringList damaged = Dump(fx.DataPath());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error)
        .Details(QStringLiteral(
            "Операция по сохранению данных не была успешно завершена.\r\nВосстановление данных невозможно !!!"));
    EXPECT_FALSE(obj.Restore());
    // The refused restore leaves the damaged data as it was.
    EXPECT_EQ(Dump(fx.DataPath()), damaged);
}

TEST_F(SaveRestTest, ReserveCopyRoundTripAndCompressionKeepEveryRow)
{
    const QStringList before = Dump(fx.DataPath());
    {
        ScriptedMessages msgs;
        // The reserve folder does not exist, so the save offers to create it.
        msgs.Expect(MsgKind::Choice)
            .Title(QStringLiteral("Директорий отсутствует:"))
            .Press(QStringLiteral("Создать директорий"));
        ASSERT_TRUE(obj.ReserveSave());
    }
    // The reserve save marks itself successful in its folder.
    EXPECT_TRUE(ReadArcHiveIni(obj.ReservFolderPath()).SuccsessOperation);
    Damage(fx.DataPath());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Question).Yes();
        ASSERT_TRUE(obj.ReserveRestore());
        // The first message recorded must describe the reserve copy being restored.
        EXPECT_TRUE(msgs.Log()[0].title.startsWith(QStringLiteral("Резервная копия.\r\n\r\nВыполнена \t")));
    }
    EXPECT_EQ(Dump(fx.DataPath()), before);
    ScriptedMessages msgs;
    ASSERT_TRUE(obj.Compress());
    EXPECT_EQ(Dump(fx.DataPath()), before);
    // A second compression in batch mode must also keep every row.
    obj.Batch = true;
    ASSERT_TRUE(obj.Compress());
    EXPECT_EQ(Dump(fx.DataPath()), before);
}

TEST_F(SaveRestTest, ARestoreCutShortIsFinishedOrUndoneAtTheNextStart)
{
    const QStringList saved = Dump(fx.DataPath());
    {
        ScriptedMessages msgs;
        QDir(obj.CopyPath).mkpath(QStringLiteral("."));
        ASSERT_TRUE(obj.Save());
    }
    struct Row {
        const char* name;
        DbCall kind;
        int n;
        bool restored;
    };
    // Only a failure while the new files are indexed leaves the damaged data; once the journal
    // exists, the next start completes the restore.
    for (const Row& row : {Row{"while indexing the new files", DbCall::Exec, 3, false},
             Row{"after the journal", DbCall::CreateFile, 1, true},
             Row{"after the first file moved in", DbCall::Rename, 1, true},
             Row{"after the twelfth", DbCall::Rename, 12, true},
             Row{"after the last file moved in", DbCall::Remove, 1, true}}) {
        SCOPED_TRACE(row.name);
        Damage(fx.DataPath());
        const QStringList damaged = Dump(fx.DataPath());
        {
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Question).Yes();
            if (row.restored)
                msgs.Expect(MsgKind::Error).Title(QStringLiteral("Восстановление данных не завершено"));
            g_failKind = row.kind;
            g_failLeft = row.n;
            SetDbCallHook(FailAt);
            bool ok = true;
            // The restore may throw the injected failure instead of returning false, so both count
            // as a failure.
            try {
                ok = obj.Restore();
            } catch (const Exception&) {
                ok = false;
            }
            SetDbCallHook(nullptr);
            EXPECT_FALSE(ok);
            EXPECT_EQ(g_failLeft, 0) << "the failure was never injected";
        }
        // Data already replaced never lies beside a staging folder without
        // its journal, which the next start would take for a swap never begun.
        EXPECT_FALSE(QFileInfo(RestoreStagingFolder(fx.DataPath())).isDir()
            && !QFileInfo::exists(fx.DataPath() + RestoreJournalName()));
        // The flag a cut-short restore sets is cleared so that the reopen can run.
        SetApplicationTerminating(false);
        // Reopening runs the recovery that finishes or undoes the restore.
        fx.CloseDataBase();
        fx.OpenDataBase();
        // Either the saved data or the damaged data, never a mix of the two, and no journal or
        // staging folder is left.
        EXPECT_EQ(Dump(fx.DataPath()), row.restored ? saved : damaged);
        EXPECT_FALSE(QFileInfo::exists(fx.DataPath() + RestoreJournalName()));
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(fx.DataPath())));
    }
}

TEST_F(SaveRestTest, AStopInTheMiddleLeavesTheDataBaseAndAnUnfinishedSave)
{
    obj.ShowBars = true;
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    {
        ScriptedMessages msgs;
        RecordingProgress progress;
        progress.StopAtStep(3); // the third table
        EXPECT_FALSE(obj.Save());
        // The progress display is closed after the stop.
        EXPECT_FALSE(progress.Active());
    }
    EXPECT_FALSE(QFileInfo::exists(obj.CopyPath + QStringLiteral("/ARC.INC"))) << "nothing copied";
    // The work folder's save is not marked successful.
    EXPECT_FALSE(ReadArcHiveIni(obj.WorkFolderPath()).SuccsessOperation);
    {
        // The stopped save, read where it lies, is refused before any file is touched.
        TSaveRestObject from;
        from.DataPath = fx.DataPath();
        // Restores from the work folder itself, where the stopped save lies.
        from.CopyPath = obj.WorkFolderPath();
        Damage(fx.DataPath());
        const QStringList hashes = FileHashes(fx.DataPath());
        ScriptedMessages msgs;
        // The list is written once every table is in: a stopped save has none.
        msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Не найден служебный файл"));
        EXPECT_FALSE(from.Restore());
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
    }
    // Damage emptied SR and SRH, so Fill brings them back to their earlier row counts before the
    // next save.
    Fill(fx.DataPath());
    {
        ScriptedMessages msgs;
        ASSERT_TRUE(obj.Save());
    }
    Damage(fx.DataPath());
    const QStringList damaged = Dump(fx.DataPath());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Yes();
    RecordingProgress progress;
    progress.StopAtStep(20); // among the indexes of the new files
    EXPECT_FALSE(obj.Restore());
    // The stop came while the new files were indexed and before the old data was deleted, so the
    // damaged data stays.
    EXPECT_TRUE(progress.Log().contains(QStringLiteral("Mess 0 Индексация новых данных")));
    EXPECT_FALSE(progress.Log().contains(QStringLiteral("Mess 0 Удаление старых данных")));
    EXPECT_EQ(Dump(fx.DataPath()), damaged);
    EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(fx.DataPath())));
}

// A stop while the archiver packs: it is ended, not left writing into the
// work folder, and the save reports no success.
TEST_F(SaveRestTest, AStopWhileTheArchiverRunsEndsIt)
{
    obj.ShowBars = true;
    obj.Archivate = true;
    obj.SetArchiver(QStringLiteral("/bin/sh"));
    // The script waits a second, makes a file matching the mask, then waits 30 seconds; stopped at
    // once, it must end before the file appears.
    obj.ArchiverParams = QStringLiteral("-c \"sleep 1; touch late.a01; sleep 30\"");
    obj.ArcMask = QStringLiteral("*.a01");
    QDir(obj.CopyPath).mkpath(QStringLiteral("."));
    ScriptedMessages msgs;
    RecordingProgress progress;
    int launched = 0;
    obj.NewLauncher = [&] {
        ++launched;
        // The stop is set when the launcher is made, so it is already in place when the archiver
        // starts.
        progress.SetStopped(true); // the clerk's stop, while it runs
        return std::make_unique<Tyq_Launcher>();
    };
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(obj.Save());
    // Well under the script's 30 seconds: the archiver is ended, not waited for.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(launched, 1);
    // Waits past the moment the script would have made its file.
    QThread::msleep(1500);
    EXPECT_FALSE(QFileInfo::exists(obj.WorkFolderPath() + QStringLiteral("late.a01"))) << "the archiver ran on";
    // Nothing reaches the copy path.
    EXPECT_TRUE(QDir(obj.CopyPath).isEmpty());
}

TEST_F(SaveRestTest, FloppyDialogueWritesOntoTheMappedDriveAndGathersFromIt)
{
    QTemporaryDir floppy;
    // Drive 0 is mapped to a temporary folder, so the copy path a: writes there.
    SetFloppyFolder(0, floppy.path());
    UseArj();
    obj.CopyPath = QStringLiteral("a:");
    const QStringList before = Dump(fx.DataPath());
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Choice)
            .Title(QStringLiteral("Копирование файлов"))
            .Details(QStringLiteral("Вставьте дискету в дисковод\r\nФайл: Qor_arj.arj"))
            .Press(QStringLiteral("Копировать"));
        // After the first set the clerk asks for another; the second set finds the first set's
        // volume on the disk and clears it, and Esc at the next question ends the loop.
        msgs.Expect(MsgKind::Question)
            .Details(QStringLiteral("Провести копирование на СЛЕДУЮЩИЙ комплект дискет?"))
            .Yes();
        // The second set: the disk holds the first set's volume.
        msgs.Expect(MsgKind::Choice).Title(QStringLiteral("Копирование файлов")).Press(QStringLiteral("Копировать"));
        msgs.Expect(MsgKind::Choice)
            .Title(QStringLiteral("На дискете имеются данные"))
            .Press(QStringLiteral("Очистить дискету"));
        msgs.Expect(MsgKind::Question)
            .Details(QStringLiteral("Провести копирование на СЛЕДУЮЩИЙ комплект дискет?"))
            .PressEsc();
        EXPECT_TRUE(obj.Save());
    }
    EXPECT_TRUE(QFileInfo::exists(floppy.path() + QStringLiteral("/Qor_arj.arj")));
    Damage(fx.DataPath());
    {
        ScriptedMessages msgs;
        // The restore opens with a warning, offers to copy from the floppies, asks again, confirms
        // everything was copied and asks for the final confirmation.
        msgs.Expect(MsgKind::Warning).Containing(QStringLiteral("необходимо"));
        const QString insert = QStringLiteral("Вставьте дискету в дисковод A:");
        msgs.Expect(MsgKind::Choice).Title(insert).Press(QStringLiteral("Копировать с дискет"));
        msgs.Expect(MsgKind::Choice).Title(insert).Press(QStringLiteral("Продолжить"));
        msgs.Expect(MsgKind::Choice)
            .Title(QStringLiteral("Данные скопированы полностью ?"))
            .Press(QStringLiteral("Да"));
        msgs.Expect(MsgKind::Question).Details(QStringLiteral("Продолжить ?")).Yes();
        EXPECT_TRUE(obj.Restore());
    }
    EXPECT_EQ(Dump(fx.DataPath()), before);
    // The ways out of the floppy loop restore nothing.
    Damage(fx.DataPath());
    const QStringList hashes = FileHashes(fx.DataPath());
    const QString insert = QStringLiteral("Вставьте дискету в дисковод A:");
    struct Row {
        const char* name;
        std::function<void(ScriptedMessages&)> answers;
    };
    // Each row is a way out of the floppy loop, and each must leave the data folder's files
    // unchanged.
    const QList<Row> rows = {
        {"stop",
            [&](ScriptedMessages& m) { m.Expect(MsgKind::Choice).Title(insert).Press(QStringLiteral("Прекратить")); }},
        {"not all copied",
            [&](ScriptedMessages& m) {
                m.Expect(MsgKind::Choice).Title(insert).PressEsc(); // Esc: copy from the floppy, and ask again
                m.Expect(MsgKind::Choice).Title(insert).Press(QStringLiteral("Продолжить"));
                m.Expect(MsgKind::Choice).Title(QStringLiteral("Данные скопированы полностью ?")).PressEsc();
            }},
        {"empty floppy",
            [&](ScriptedMessages& m) {
                // With the volume gone the drive holds nothing matching the mask, and the clerk
                // stops at that message.
                QFile::remove(floppy.path() + QStringLiteral("/Qor_arj.arj"));
                m.Expect(MsgKind::Choice).Title(insert).Press(QStringLiteral("Копировать с дискет"));
                m.Expect(MsgKind::Choice)
                    .Title(QStringLiteral("Не обнаружено ни одного файла на устройстве A:\r\nудовлетворяющего маске "
                                          "архивных файлов [Qor_arj.a*]"))
                    .Press(QStringLiteral("Прекратить"));
            }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedMessages msgs;
        // Every row begins by acknowledging the opening warning.
        msgs.Expect(MsgKind::Warning).Ok();
        row.answers(msgs);
        EXPECT_FALSE(obj.Restore());
        EXPECT_EQ(FileHashes(fx.DataPath()), hashes);
    }
    // The drive mapping is removed so that later cases see no floppy folder.
    SetFloppyFolder(0, QString());
}

// A set of disks from which the clerk skipped a volume cannot be
// restored: the save is not reported as done.
TEST_F(SaveRestTest, AFloppySetWithASkippedVolumeIsAnIncompleteSave)
{
    QTemporaryDir floppy;
    SetFloppyFolder(0, floppy.path());
    UseArj();
    obj.CopyPath = QStringLiteral("a:");
    ScriptedMessages msgs;
    // The only volume is skipped, so the set is incomplete, the clerk declines another set, and
    // the save ends with an error.
    msgs.Expect(MsgKind::Choice).Title(QStringLiteral("Копирование файлов")).Press(QStringLiteral("Следующий файл"));
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Комплект дискет неполон"))
        .Details(QStringLiteral("Не записаны файлы: Qor_arj.arj\r\nВосстановить данные с этого комплекта нельзя."));
    msgs.Expect(MsgKind::Question).Details(QStringLiteral("Провести копирование на СЛЕДУЮЩИЙ комплект дискет?")).No();
    msgs.Expect(MsgKind::Error).Title(QStringLiteral("Сохранение данных не завершено"));
    EXPECT_FALSE(obj.Save());
    // The skipped volume is not on the floppy.
    EXPECT_FALSE(QFileInfo::exists(floppy.path() + QStringLiteral("/Qor_arj.arj")));
    SetFloppyFolder(0, QString());
}

TEST(RestoreJournalTest, ADamagedJournalNeverTouchesFilesOutsideTheDataFolder)
{
    QTemporaryDir dir;
    // The data folder lies inside the temporary folder, and KEEP.DB lies outside it.
    const QString data = dir.path() + QStringLiteral("/DB/");
    WriteFileBytes(dir.path() + QStringLiteral("/KEEP.DB"), "outside");
    WriteFileBytes(data + QStringLiteral("OLD.DB"), "old");
    struct Row {
        const char* name;
        QByteArray journal;
        bool oldStays;
    };
    // Each damaged entry names a path outside the data folder or nothing readable; in the whole
    // journal the D line goes with OLD.DB leaving and the P line with NEW.DB coming in from
    // staging.
    for (const Row& row : {Row{"damaged", "D ../KEEP.DB\nD /tmp\nP ..\nD \nXYZ\n\xff\xfe\n", true},
             Row{"whole", "D OLD.DB\nP NEW.DB\n", false}}) {
        SCOPED_TRACE(row.name);
        // NEW.DB is put in the staging folder before each row.
        WriteFileBytes(RestoreStagingFolder(data) + QStringLiteral("NEW.DB"), "new");
        WriteFileBytes(data + RestoreJournalName(), row.journal);
        // Recovery returns true in both rows and removes the journal and the staging folder.
        EXPECT_TRUE(RecoverRestore(data));
        EXPECT_FALSE(QFileInfo::exists(data + RestoreJournalName()));
        EXPECT_FALSE(QFileInfo::exists(RestoreStagingFolder(data)));
        EXPECT_EQ(QFileInfo::exists(data + QStringLiteral("OLD.DB")), row.oldStays);
        EXPECT_EQ(QFileInfo::exists(data + QStringLiteral("NEW.DB")), !row.oldStays);
    }
    // No entry of the damaged journal reached the file outside the data folder.
    EXPECT_EQ(ReadFileBytes(dir.path() + QStringLiteral("/KEEP.DB")), "outside");
    // After the whole journal, NEW.DB holds the staged contents.
    EXPECT_EQ(ReadFileBytes(data + QStringLiteral("NEW.DB")), "new");
}

TEST(SaveRestPathTest, FloppyPathsAndFolderContainment)
{
    TSaveRestObject o;
    o.ReservPath = QStringLiteral("RESERV");
    // A relative reserve path lies under the program folder, and the result ends with a separator.
    EXPECT_EQ(o.ReservFolderPath(), AddBackslash(ProgramFolder()) + QStringLiteral("RESERV/"));
    o.ReservPath = QStringLiteral("/mnt/copy");
    EXPECT_EQ(o.ReservFolderPath(), QStringLiteral("/mnt/copy/"));
    // A and B drive letters count as floppies in either letter case and with a subfolder; C and an
    // empty path do not.
    EXPECT_TRUE(IsFloppyPath(QStringLiteral("b:")));
    EXPECT_TRUE(IsFloppyPath(QStringLiteral("A:\\ARC")));
    EXPECT_FALSE(IsFloppyPath(QStringLiteral("C:\\ARC")));
    EXPECT_FALSE(IsFloppyPath(QString()));
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("DB"));
    QDir(dir.path()).mkpath(QStringLiteral("DB2"));
    EXPECT_TRUE(PathInsideFolder(dir.path() + QStringLiteral("/DB/x"), dir.path() + QStringLiteral("/DB")));
    // ".." is resolved before the check, so DB2/../DB counts as inside DB.
    EXPECT_TRUE(PathInsideFolder(dir.path() + QStringLiteral("/DB2/../DB"), dir.path() + QStringLiteral("/DB/")));
    // DB2 shares a prefix with DB but is not inside it.
    EXPECT_FALSE(PathInsideFolder(dir.path() + QStringLiteral("/DB2/x"), dir.path() + QStringLiteral("/DB")));
}

TEST(ArcHiveIniTest, DamagedFilesReadAsAnUnfinishedSave)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(ArcHiveIniName());
    struct Row {
        const char* name;
        QByteArray bytes;
        bool success;
    };
    // A value of 70000 digits makes a file too large to be read as a success.
    QByteArray huge(70000, '1');
    huge.prepend("[COMMON]\r\nSuccsessOperation=");
    // Only the good file reads as a success; a wrong section, unreadable values, binary content,
    // an oversized file and an empty file all read as an unfinished save.
    for (const Row& row : {Row{"good", "[COMMON]\r\nCurrentDate=20250101\r\nSuccsessOperation=1\r\n", true},
             Row{"other section", "[OTHER]\nSuccsessOperation=1\n", false},
             Row{"garbage value", "[COMMON]\nSuccsessOperation=yes\nCurrentDate=2025x101\n", false},
             Row{"binary", QByteArray("\x00\xff[COMMON\x00=\n\n=1", 16), false}, Row{"too large", huge, false},
             Row{"empty", QByteArray(), false}}) {
        SCOPED_TRACE(row.name);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.bytes);
        f.close();
        EXPECT_EQ(ReadArcHiveIni(dir.path()).SuccsessOperation, row.success);
    }
    // The fields written are read back unchanged.
    WriteArcHiveIni(dir.path(), {45658, QStringLiteral("09:05:07"), 45600, true});
    const TArcHiveInfo back = ReadArcHiveIni(dir.path());
    EXPECT_EQ(back.CurrentDate, 45658);
    EXPECT_EQ(back.CurrentTime, QStringLiteral("09:05:07"));
    EXPECT_EQ(back.DataDate, 45600);
    EXPECT_TRUE(back.SuccsessOperation);
    // What is read is written back and read the same, whatever the time
    // text holds: a lone CR with control characters after it, a CR as the
    // eighth character, a byte CP1251 lacks.
    for (const QByteArray& time :
        {QByteArray("1234567\r\x05"), QByteArray("12:30\r\x01\x02"), QByteArray(" 1234567\r9"), QByteArray("\x98x")}) {
        SCOPED_TRACE(time.toHex().toStdString());
        // Each time text is written raw, read, written again by WriteArcHiveIni and read once
        // more; both reads must agree.
        WriteFileBytes(file, "[COMMON]\r\nCurrentTime=" + time + "\r\nSuccsessOperation=1\r\n");
        const TArcHiveInfo first = ReadArcHiveIni(dir.path());
        WriteArcHiveIni(dir.path(), first);
        const TArcHiveInfo again = ReadArcHiveIni(dir.path());
        EXPECT_EQ(again.CurrentTime, first.CurrentTime);
        EXPECT_TRUE(again.SuccsessOperation);
    }
}
