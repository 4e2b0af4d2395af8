/*
 * Checks the database transaction scope against per-table files, where NC, VVOD and POST are each
 * their own .DB file. A Transaction built over cursors or table names groups writes across several
 * tables. A thrown exception, or leaving the scope without Commit, rolls every table back. Nested
 * scopes act as savepoints limited to the outer scope's tables, and while a write transaction is
 * held a second connection cannot take the write lock. The tests also cover the limit on the
 * number of tables, SQLite ending a transaction by itself, and the single EFolderNotWritable
 * raised when the data folder stops taking writes.
 */
#include "DbTestSupport.h"

#include "db/FolderWrites.h"
#include "db/TableFile.h"
#include "db/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

namespace {

// Each test starts with NC, VVOD and POST and one NC row with SUM 10, so a rolled-back edit can be
// seen.
class TransactionTest : public DataFolderTest {
protected:
    void SetUp() override
    {
        DataFolderTest::SetUp();
        Tables::Create(VvodDef("NC"));
        Tables::Create(VvodDef("VVOD"));
        Tables::Create(PostDef());
        Cursor nc(QStringLiteral("NC"));
        nc.Open();
        AppendRow(nc, {{"TABNUM", Variant(1)}, {"SUM", Variant(10.0)}});
    }
    // Rows of a table, read through a fresh connection.
    static int64_t Rows(const char* table) { return Tables::RecordCount(QString::fromUtf8(table)); }
};

} // namespace

TEST_F(TransactionTest, AnExceptionRollsBackEveryTable)
{
    Cursor nc(QStringLiteral("NC"));
    Cursor vvod(QStringLiteral("VVOD"));
    Cursor post(QStringLiteral("POST"));
    nc.Open();
    vvod.Open();
    post.Open();
    try {
        // A transaction over three cursors; the exception thrown below unwinds it without Commit.
        Transaction tx({&nc, &vvod, &post});
        AppendRow(vvod, {{"TABNUM", Variant(1)}});
        AppendRow(post, {{"NUM", Variant(5)}, {"NAIM", Variant("Кассир")}});
        nc.First();
        nc.Edit();
        nc[QStringLiteral("SUM")].SetFloat(99.0);
        nc.Post();
        nc.Append();
        nc[QStringLiteral("TABNUM")].SetInteger(2);
        nc.Post();
        EXPECT_EQ(vvod.RecordCount(), 1) << "the transaction reads its own writes";
        EXPECT_EQ(nc.RecordCount(), 2);
        throw EAppException(QStringLiteral("сбой расчета"));
    } catch (const EAppException&) {
    }
    // Depth 0: the scope's end during unwinding closed it.
    EXPECT_EQ(Transaction::Depth(), 0);
    // The open cursors show the old rows again.
    EXPECT_TRUE(vvod.IsEmpty());
    EXPECT_EQ(nc.RecordCount(), 1);
    nc.First();
    EXPECT_DOUBLE_EQ(nc[QStringLiteral("SUM")].AsFloat(), 10.0);
    nc.Close();
    vvod.Close();
    post.Close();
    // Every table file is closed, so the counts below come from fresh reads alone.
    ASSERT_EQ(DbSession::OpenFileCount(), 0);
    EXPECT_EQ(Rows("NC"), 1);
    EXPECT_EQ(Rows("VVOD"), 0);
    EXPECT_EQ(Rows("POST"), 0);
    Cursor check(QStringLiteral("NC"));
    check.Open();
    EXPECT_DOUBLE_EQ(check[QStringLiteral("SUM")].AsFloat(), 10.0);
    check.Close();
    // No rollback journal is left beside NC.DB.
    EXPECT_FALSE(QFile::exists(PathOf(QStringLiteral("NC.DB-journal"))));
}

TEST_F(TransactionTest, CommitWritesEveryTable)
{
    {
        Cursor vvod(QStringLiteral("VVOD"));
        Cursor post(QStringLiteral("POST"));
        vvod.Open();
        post.Open();
        // Built from table names rather than cursors; the cursors opened above still see the 50
        // rows after Commit.
        Transaction tx(QStringList{QStringLiteral("VVOD"), QStringLiteral("POST")});
        for (int i = 0; i < 50; ++i)
            AppendRow(vvod, {{"TABNUM", Variant(i)}});
        AppendRow(post, {{"NUM", Variant(1)}});
        tx.Commit();
        // Inactive after Commit, so leaving the block rolls nothing back.
        EXPECT_FALSE(tx.Active());
        EXPECT_EQ(vvod.RecordCount(), 50);
    }
    EXPECT_EQ(Rows("VVOD"), 50);
    EXPECT_EQ(Rows("POST"), 1);
}

TEST_F(TransactionTest, NestedScopesAreSavepoints)
{
    Cursor vvod(QStringLiteral("VVOD"));
    Cursor post(QStringLiteral("POST"));
    vvod.Open();
    post.Open();
    {
        Transaction outer({&vvod, &post});
        AppendRow(vvod, {{"TABNUM", Variant(1)}});
        {
            // An inner scope over one of the outer tables. At depth 2 it is a savepoint, and
            // ending without Commit undoes only its POST row.
            Transaction inner({&post});
            EXPECT_EQ(Transaction::Depth(), 2);
            AppendRow(post, {{"NUM", Variant(1)}});
        } // rolled back alone
        {
            Transaction inner({&vvod});
            AppendRow(vvod, {{"TABNUM", Variant(2)}});
            // The committed inner scope keeps its VVOD row within the outer transaction, so VVOD
            // ends with 2 rows.
            inner.Commit();
        }
        outer.Commit();
    }
    vvod.Close();
    post.Close();
    EXPECT_EQ(Rows("VVOD"), 2);
    EXPECT_EQ(Rows("POST"), 0);

    // A nested scope may use only the outer scope's tables.
    Transaction outer(QStringList{QStringLiteral("VVOD")});
    // The outer scope holds only VVOD, and POST is not among its tables, so the nested constructor
    // throws.
    EXPECT_THROW(Transaction(QStringList{QStringLiteral("POST")}), EDatabaseError);
    outer.Rollback();
}

TEST_F(TransactionTest, NextNumberIsAllocatedInsideTheWriteTransaction)
{
    Cursor post(QStringLiteral("POST"));
    post.Open();
    // 1 on an empty table.
    EXPECT_EQ(post.NextKeyNumber(), 1);
    for (int round = 0; round < 3; ++round) {
        // Each round takes its number inside the transaction and commits, giving 1, 2, 3.
        Transaction tx({&post});
        const int64_t n = post.NextKeyNumber();
        post.Append();
        post[QStringLiteral("NUM")].SetInteger(n);
        post.Post();
        tx.Commit();
    }
    EXPECT_EQ(AllInts(post, "NUM"), (QList<int>{1, 2, 3}));

    // While one copy holds the write transaction, another cannot take a number.
    Transaction tx({&post});
    // A second connection to POST.DB, outside the Transaction machinery, while tx is held.
    std::unique_ptr<SqliteConnection> other = SqliteConnection::Open(PathOf(QStringLiteral("POST.DB")), false);
    // A 50 ms busy wait keeps the expected failure short.
    sqlite3_busy_timeout(other->Handle(), 50);
    // BEGIN IMMEDIATE needs the write lock, which tx holds from its start though nothing has been
    // written yet.
    EXPECT_THROW(other->Exec("BEGIN IMMEDIATE"), EDatabaseError);
    tx.Rollback();
    // After Rollback the lock is free and the same statement succeeds.
    other->Exec("BEGIN IMMEDIATE; ROLLBACK");
}

TEST_F(TransactionTest, TooManyTablesAreRefused)
{
    QStringList names;
    // Twelve tables, T0 to T11.
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("T%1").arg(i);
        Tables::Create(VvodDef(names.last().toUtf8().constData()), QString(), false);
    }
    // Twelve tables are refused; the eleven left after removeLast are accepted and committed, one
    // row each.
    EXPECT_THROW(Transaction{names}, EDatabaseError);
    names.removeLast();
    {
        Transaction tx(names);
        for (const QString& name : names) {
            Cursor c(name);
            c.Open();
            AppendRow(c, {{"TABNUM", Variant(1)}});
        }
        tx.Commit();
    }
    for (const QString& name : names)
        EXPECT_EQ(Tables::RecordCount(name), 1) << name.toStdString();
}

// SQLite ends a transaction by itself after some failed writes: a savepoint
// begun then would start a new transaction and keep its writes.
TEST_F(TransactionTest, NoSavepointBeginsAfterSQLiteRolledTheTransactionBack)
{
    Cursor nc(QStringLiteral("NC"));
    nc.Open();
    {
        Transaction tx({&nc});
        AppendRow(nc, {{"TABNUM", Variant(2)}});
        // Runs ROLLBACK on the table file's own connection, as SQLite does by itself after failed
        // writes.
        TableFile::Find(TableFile::CanonicalPath(PathOf(QStringLiteral("NC.DB"))))->Conn().Exec("ROLLBACK");
        // The scope sees that its transaction has gone.
        EXPECT_FALSE(tx.Alive());
        // A nested scope must throw rather than quietly start a new transaction whose writes would
        // stay.
        EXPECT_THROW(
            {
                Transaction inner({&nc});
                AppendRow(nc, {{"TABNUM", Variant(3)}});
                inner.Commit();
            },
            EDatabaseError);
        // Commit of the dead transaction throws too.
        EXPECT_THROW(tx.Commit(), EDatabaseError);
    }
    // Only the fixture row remains: neither row 2 nor row 3 stayed.
    EXPECT_EQ(Rows("NC"), 1);
}

// A folder that stops taking writes while a table is open: the first write
// it refuses raises EFolderNotWritable with one Russian text naming the
// folder, the reason and what to do, and nothing of the write is stored.
namespace {

// One way a folder stops taking writes: a name for the trace, refuse applied to the folder after
// one write, and the reason and the remedy expected in the message.
struct RefusedWrite {
    const char* name;
    std::function<void(const QString&)> refuse;
    QString reason;
    QString todo;
};

// Each case gets a fresh temporary folder as the data folder and writes one row. It then refuses
// writes and expects the next write, inside a transaction, to throw EFolderNotWritable, and a
// later plain append to throw again.
void CheckRefusedWrites(const std::vector<RefusedWrite>& cases)
{
    for (const RefusedWrite& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Canonical path, so it matches the folder named in the message.
        const QString folder = QFileInfo(dir.path()).canonicalFilePath();
        DbSession::SetDataFolder(folder);
        Tables::Create(VvodDef("NC"));
        QString message;
        {
            Cursor nc(QStringLiteral("NC"));
            nc.Open();
            AppendRow(nc, {{"TABNUM", Variant(1)}});
            c.refuse(folder);
            try {
                Transaction tx({&nc});
                AppendRow(nc, {{"TABNUM", Variant(2)}});
                tx.Commit();
                // Reached only if the refused write went through.
                ADD_FAILURE() << "the write was taken";
            } catch (const EFolderNotWritable& e) {
                message = e.Message();
            }
            EXPECT_THROW(AppendRow(nc, {{"TABNUM", Variant(3)}}), EFolderNotWritable);
        }
        // Undoes the refusal and restores the owner's rights, before the checks and before
        // QTemporaryDir removes the folder.
        RefuseWritesInFolder(QString());
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The message starts with a title, a bar, the folder with the reason, CRLF, then what to
        // do.
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("Папка не принимает запись|Папка \"%1\": %2.\r\n%3").arg(folder, c.reason, c.todo)))
            << message.toStdString();
        // In the removed case no folder is left to count rows in.
        if (QFileInfo::exists(folder)) {
            // Only the row written before the refusal is stored.
            EXPECT_EQ(Tables::RecordCount(QStringLiteral("NC")), 1);
        }
        DbSession::SetDataFolder(QString());
        // Leaving the data folder closes every table file.
        EXPECT_EQ(DbSession::OpenFileCount(), 0);
    }
}

} // namespace

TEST(FolderWrites, TheFirstRefusedWriteRaisesOneExceptionNamingTheFolder)
{
    // Three refusals: writes refused in the folder, a full disk, and the folder removed.
    CheckRefusedWrites({
        {"no file can be made", [](const QString& folder) { RefuseWritesInFolder(folder); },
            QStringLiteral("в папке не удается создать файл"), QStringLiteral("Разрешите запись в папку")},
        {"full", [](const QString& folder) { RefuseWritesInFolder(folder, true); },
            QStringLiteral("на диске нет места"), QStringLiteral("Освободите место на диске")},
        {"removed", [](const QString& folder) { QDir(folder).removeRecursively(); },
            QStringLiteral("папка удалена или ее диск отключен"), QStringLiteral("Верните папку на место")},
    });
}

// Root writes into a folder without write permission, so there it skips.
TEST(FolderWrites, AReadOnlyFolderIsNamedWithItsReason)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    // Read-only: the owner keeps read and execute and loses write.
    CheckRefusedWrites(
        {{"read-only", [](const QString& folder) { QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner); },
            QStringLiteral("нет прав на запись в папку"), QStringLiteral("Разрешите запись в папку")}});
}
