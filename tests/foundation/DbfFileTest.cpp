/*
 * Tests TDbfFile's reading of dBase files that DbfBytes builds and Write puts in a temporary
 * folder: field descriptors, walking live records past deleted ones, typed reads of each field, a
 * Clipper long text field, a clear error for damaged headers or values, a memo field that is
 * refused, and finding files whatever their letter case. The damaged cases patch a good file at
 * standard dBase header offsets: bytes 4–7 hold the record count, 8–9 the header length, 10–11 the
 * record length, and each 32-byte field descriptor after the 32-byte header keeps its length at
 * offset 16 and its decimals at 17.
 */
#include "foundation/DbfFile.h"
#include "platform/Codec.h"
#include "platform/Exceptions.h"
#include "support/OldFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Name, type, length and decimals of each column: a record is 12+8+1+8+1 = 30 bytes plus the
// deletion flag byte, 31 in all.
const std::vector<DbfColumn> kColumns
    = {{"FIO", 'C', 12}, {"OKL", 'N', 8, 2}, {"FDELETED", 'L', 1}, {"DBEG", 'D', 8}, {"PROF", 'C', 1}};

class DbfFileTest : public ::testing::Test {
protected:
    // Every file goes into the fixture's temporary folder, which is removed when the fixture ends;
    // a name written again is overwritten, as BAD.DBF is for each case.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DbfFileTest, ReadsFieldsAndLiveRecords)
{
    // Russian text is stored as CP866 bytes; the last argument marks record 1, the second, as
    // deleted.
    const QString path = Write("SR.DBF",
        DbfBytes(kColumns,
            {{ToCp866("Иванов И.И."), "1234.50", "T", "19990531", "\xB0"}, {"gone", "1", "F", "", ""},
                {ToCp866("Петров"), "", "?", "", ""}},
            {1}));
    TDbfFile f(path);
    ASSERT_EQ(f.FieldCount(), 5);
    EXPECT_EQ(f.Field(1).Name, "OKL");
    EXPECT_EQ(f.Field(1).Type, 'N');
    EXPECT_EQ(f.Field(1).Length, 8);
    EXPECT_EQ(f.Field(1).Decimals, 2);
    // The count in the header includes the deleted record.
    EXPECT_EQ(f.RecordCount(), 3);
    // Field names are matched without regard to letter case; an unknown name gives -1.
    EXPECT_EQ(f.FieldIndex("okl"), 1);
    EXPECT_EQ(f.FieldIndex("NOPE"), -1);

    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Text("fio"), QStringLiteral("Иванов И.И."));
    EXPECT_DOUBLE_EQ(f.Number("OKL"), 1234.5);
    EXPECT_TRUE(f.Logical("FDELETED"));
    EXPECT_EQ(f.Date("DBEG"), EncodeDate(1999, 5, 31));
    // The raw byte, not the decoded character.
    EXPECT_EQ(f.FirstByte("PROF"), 0xB0);

    // The deleted second row is skipped.
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.RecNo(), 2);
    EXPECT_EQ(f.Text("FIO"), QStringLiteral("Петров"));
    // Empty fields, and the "?" in the logical one, read as null and give 0, false and NoDate.
    EXPECT_TRUE(f.IsNull("OKL"));
    EXPECT_EQ(f.Number("OKL"), 0);
    EXPECT_TRUE(f.IsNull("FDELETED"));
    EXPECT_FALSE(f.Logical("FDELETED"));
    EXPECT_EQ(f.Date("DBEG"), NoDate);
    EXPECT_EQ(f.FirstByte("PROF"), 0);
    EXPECT_FALSE(f.Next());
    // Once Next has returned false there is no current record, and reading a field throws.
    EXPECT_THROW(f.Text("FIO"), EAppException);
}

TEST_F(DbfFileTest, ClipperLongTextField)
{
    // shapelib writes at most 255 characters a field, so two adjacent
    // fields are made one of 300, as Clipper keeps it: the high byte of
    // the length in the decimals byte.
    const QByteArray text = QByteArray(255, 'x') + QByteArray(45, 'y');
    QByteArray bytes
        = DbfBytes({{"NLTNAL", 'C', 255}, {"REST", 'C', 45}, {"KODD", 'N', 3}}, {{text.left(255), text.mid(255), "7"}});
    // Offset 32 is the first field descriptor, so 32+16 is its length: 300 is 0x12C, which gives
    // 44 here and 1 in the decimals byte.
    bytes[32 + 16] = char(300 & 0xFF);
    bytes[32 + 17] = char(300 >> 8);
    // Removes the second descriptor, REST; the 255+45 record bytes stay where they were and now
    // make up the single 300-byte field.
    bytes.remove(64, 32);
    // Header length, little-endian at bytes 8–9, made 32 bytes shorter for the removed descriptor.
    const int headerLength = (uchar(bytes[8]) | uchar(bytes[9]) << 8) - 32;
    bytes[8] = char(headerLength & 0xFF);
    bytes[9] = char(headerLength >> 8);
    const QString path = Write("LONG.DBF", bytes);
    TDbfFile f(path);
    ASSERT_TRUE(f.Next());
    EXPECT_EQ(f.Field(0).Length, 300);
    EXPECT_EQ(f.Raw("NLTNAL"), text);
    EXPECT_EQ(f.Integer("KODD"), 7);
}

TEST_F(DbfFileTest, DamagedFilesGiveAClearError)
{
    const QByteArray good = DbfBytes(kColumns, {{"a", "1", "T", "20000101", ""}, {"b", "2", "F", "", ""}});
    QByteArray manyRecords = good;
    // Low byte of the record count: the header claims 50 records, or 1 below, where the file holds
    // 2.
    manyRecords[4] = 50;
    QByteArray fewRecords = good;
    fewRecords[4] = 1;
    QByteArray longRecords = good;
    // Low byte of the record length: 200 is more than the file holds, and 5 is less than the 31
    // the fields need.
    longRecords[10] = char(200);
    QByteArray shortRecords = good;
    shortRecords[10] = 5;
    QByteArray badNumber = good;
    // "    1.00" is the 8-wide OKL value of the first record, so only that record gets the bad
    // text.
    badNumber.replace(QByteArray("    1.00"), QByteArray("   1x.00"));
    QByteArray infinite = good;
    infinite.replace(QByteArray("    1.00"), QByteArray("     inf"));
    QByteArray badDate = good;
    badDate.replace(QByteArray("20000101"), QByteArray("20001399"));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* detail;
    };
    const Case cases[] = {
        {"truncated", good.left(good.size() - 30), "файл короче"},
        {"header only", good.left(20), "заголовок"},
        {"record count lies", manyRecords, "файл короче, чем указано в заголовке: в заголовке 50 записей, а в файле 2"},
        {"fewer records counted than held", fewRecords, ": в заголовке 1 запись, а в файле 2 (длина записи 31 байт)"},
        {"record length lies", longRecords, "файл короче"},
        {"fields do not fit", shortRecords, "заголов"},
        {"bad number", badNumber, "не число"},
        {"no finite number", infinite, "не число"},
        {"bad date", badDate, "не дата"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write("BAD.DBF", c.bytes);
        try {
            TDbfFile f(path);
            // Reading every number and date makes value errors show up as well as those in the
            // header.
            while (f.Next()) {
                f.Number("OKL");
                f.Date("DBEG");
            }
            ADD_FAILURE() << "no error";
        } catch (const EAppException& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Поврежден файл BAD.DBF: ")))
                << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.detail))) << e.Message().toStdString();
        }
    }
}

TEST_F(DbfFileTest, AMemoFieldIsReportedNotRead)
{
    TDbfFile f(Write("MEMO.DBF", DbfBytes({{"NAZV", 'M', 10}, {"KODD", 'N', 3}}, {{"0000000012", "7"}})));
    ASSERT_TRUE(f.Next());
    // The memo field stops no other field of the record from being read; only reading it throws.
    EXPECT_EQ(f.Integer("KODD"), 7);
    try {
        f.Text("NAZV");
        ADD_FAILURE() << "a memo read";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("В файле MEMO.DBF поле NAZV типа M не читается"));
    }
}

TEST_F(DbfFileTest, FilesAreFoundInAnyLetterCase)
{
    for (const char* n : {"nc202401.dbf", "NC202312.DBF", "Nc9905.Dbf", "sr.dbf", "other.txt"})
        Write(n, "");
    EXPECT_EQ(QFileInfo(FindFileNoCase(dir.path(), "SR.DBF")).fileName(), "sr.dbf");
    EXPECT_EQ(FindFileNoCase(dir.path(), "SPP.DBF"), QString());
    QStringList names;
    for (const QString& p : FindFilesNoCase(dir.path(), "NC*.DBF"))
        names << QFileInfo(p).fileName();
    // The order ignores letter case: with case counted, "Nc9905" would come before "nc202401".
    EXPECT_EQ(names, QStringList({"NC202312.DBF", "nc202401.dbf", "Nc9905.Dbf"}));
}
