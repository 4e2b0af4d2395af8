/*
 * Checks the rendered-pages file: WriteRenderedPages turns pictures into bytes, and
 * ReadRenderedPages reads them back as one of three kinds that PagesFileKind picks from a file
 * name's extension. The fixture draws three pages, two portrait and one landscape, and the tests
 * walk the written bytes with IntAt and SetInt to check the record layout and to damage single
 * fields. A damaged file must raise EReadError with a fixed message and still keep the pages read
 * before the damage. SaveRenderedPages and LoadRenderedPages add the file layer, and
 * LoadRenderedPages names the damaged file in its message.
 */
#include "reports/RenderedPages.h"
#include "foundation/Messages.h"
#include "platform/Exceptions.h"
#include "support/Checks.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

TPageInfo Page(int orientation, const QString& text)
{
    TPageInfo p;
    p.Orientation = orientation;
    // Orientation 1 gets the landscape sheet, 1123 × 794. Any other value gets the portrait sheet,
    // 794 × 1123.
    p.Sheet = orientation == 1 ? QSize(1123, 794) : QSize(794, 1123);
    QPainter g(&p.Picture);
    g.drawRect(40, 40, p.Sheet.width() - 80, p.Sheet.height() - 80);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(40);
    g.setFont(f);
    // The frame and the text give each page's picture its own bytes, so a swapped or lost page
    // shows up in a PictureBytes comparison.
    g.drawText(100, 200, text);
    g.end();
    return p;
}

// These read and write a little-endian 32-bit value at a byte offset with no bounds check, so
// callers keep the offsets inside the array.
qint32 IntAt(const QByteArray& b, qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + at); }
void SetInt(QByteArray& b, qsizetype at, qint32 v) { qToLittleEndian(v, b.data() + at); }

class RenderedPagesTest : public ::testing::Test {
protected:
    RenderedPagesTest() : pages{Page(0, "one"), Page(0, "two"), Page(1, "three")} {}
    QByteArray Written(bool margins = true) const
    {
        // The pointers go to elements of pages, which is not resized after construction, so they
        // stay valid for the call.
        return WriteRenderedPages(margins, {&pages[0], &pages[1], &pages[2]});
    }
    std::vector<TPageInfo> pages;
};

TEST_F(RenderedPagesTest, WrittenPagesComeBackInOrderWithOrientationAndFlag)
{
    const QByteArray b = Written();
    ASSERT_GT(b.size(), 124);
    // With margins on, the header is byte 1 followed by zeros up to the page count at offset 112,
    // then eight bytes starting with 1, and it ends at 124.
    EXPECT_EQ(b.left(112), QByteArray(1, '\1') + QByteArray(111, '\0'));
    EXPECT_EQ(IntAt(b, 112), 3);
    EXPECT_EQ(b.mid(116, 8), QByteArray(1, '\1') + QByteArray(7, '\0'));
    // Each record: its number, the end after its trailer, the payload, the trailer.
    qsizetype at = 124;
    // Traced: the first record starts at 124, holds 1 there and its end at 128, and its payload at
    // 132 starts with "QPG1". Its last four bytes hold 1, and the next record starts at that end.
    // After the third record, at has reached the file size.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(IntAt(b, at), i);
        const qint32 end = IntAt(b, at + 4);
        ASSERT_GT(end, at + 8);
        EXPECT_EQ(b.mid(end - 4, 4), QByteArray("\1\0\0\0", 4));
        EXPECT_EQ(b.mid(at + 8, 4), "QPG1");
        at = end;
    }
    EXPECT_EQ(at, b.size());

    TRenderedPages back;
    ReadRenderedPages(b, TPagesFileKind::Rep, back);
    EXPECT_TRUE(back.Margins);
    ASSERT_EQ(back.Pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.Pages[i].Orientation, pages[i].Orientation);
        EXPECT_EQ(back.Pages[i].Sheet, pages[i].Sheet);
        EXPECT_EQ(PictureBytes(back.Pages[i].Picture), PictureBytes(pages[i].Picture));
    }

    // ".qr" is the same file with the flag taken as 0.
    TRenderedPages qr;
    // The Qr kind reads the same bytes but reports Margins false.
    ReadRenderedPages(b, TPagesFileKind::Qr, qr);
    EXPECT_FALSE(qr.Margins);
    EXPECT_EQ(qr.Pages.size(), 3u);

    // A file of no pages is its header alone, and reads back.
    const QByteArray none = WriteRenderedPages(true, {});
    EXPECT_EQ(none.size(), 124);
    TRenderedPages empty;
    ReadRenderedPages(none, TPagesFileKind::Rep, empty);
    EXPECT_TRUE(empty.Margins);
    EXPECT_TRUE(empty.Pages.empty());
}

TEST_F(RenderedPagesTest, QrpPagesFollowEachOtherToTheEndOfTheFile)
{
    const QByteArray rep = Written();
    // A QRP file is 372 zero bytes followed by bare payloads, each trailed by four zero bytes,
    // with no numbers or ends. The reader takes pages until the file runs out.
    QByteArray qrp(372, '\0');
    for (int i = 0; i < 2; ++i) {
        // Traced: for i = 0, at = 128 is the first record's end field, so its payload runs from
        // 132 to end1 - 4. For i = 1, at = end1 + 4 is the second record's end field.
        const qsizetype at = i == 0 ? 128 : IntAt(rep, 128) + 4;
        const qint32 end = IntAt(rep, at);
        qrp += rep.mid(at + 4, end - 4 - (at + 4)) + QByteArray(4, '\0');
    }
    TRenderedPages back;
    ReadRenderedPages(qrp, TPagesFileKind::Qrp, back);
    ASSERT_EQ(back.Pages.size(), 2u);
    EXPECT_EQ(PictureBytes(back.Pages[1].Picture), PictureBytes(pages[1].Picture));
    // The extension is matched without regard to case. Anything other than QRP or QR is read as
    // Rep.
    EXPECT_EQ(PagesFileKind(QStringLiteral("a/B.QRP")), TPagesFileKind::Qrp);
    EXPECT_EQ(PagesFileKind(QStringLiteral("b.qr")), TPagesFileKind::Qr);
    EXPECT_EQ(PagesFileKind(QStringLiteral("c.v2")), TPagesFileKind::Rep);
}

TEST_F(RenderedPagesTest, DamagedFilesRaiseAndKeepThePagesReadBefore)
{
    // kept is the number of pages that must survive each failure. A bad second end keeps the sound
    // first page, and a cut inside the third page keeps two. Offsets 132 + 4 and 132 + 12 are the
    // first page's sheet width and picture length, as the case names say.
    const QByteArray good = Written(false);
    const qint32 end1 = IntAt(good, 128);
    const qint32 end2 = IntAt(good, end1 + 4);
    QByteArray emf(80, '\0');
    SetInt(emf, 0, 1);
    emf.replace(40, 4, " EMF");
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        size_t kept;
        QString message;
    } cases[] = {
        {"a billion pages", [](QByteArray& b) { SetInt(b, 112, 1000000000); }, 0, kStreamReadError},
        {"a negative count", [](QByteArray& b) { SetInt(b, 112, -1); }, 0, kStreamReadError},
        {"the second end points back", [&](QByteArray& b) { SetInt(b, end1 + 4, 128); }, 1, kStreamReadError},
        {"the first end past the file", [](QByteArray& b) { SetInt(b, 128, b.size() + 100); }, 0, kStreamReadError},
        {"cut inside the third page", [&](QByteArray& b) { b.truncate(end2 + 30); }, 2, kStreamReadError},
        {"shorter than the header", [](QByteArray& b) { b.truncate(100); }, 0, kStreamReadError},
        {"a damaged picture", [](QByteArray& b) { b[132 + 16 + 20] = char(b[132 + 16 + 20] ^ 0x55); }, 0,
            kStreamReadError},
        {"a picture longer than the file", [](QByteArray& b) { SetInt(b, 132 + 12, 0x7fffffff); }, 0, kStreamReadError},
        {"a sheet of no width", [](QByteArray& b) { SetInt(b, 132 + 4, 0); }, 0, kStreamReadError},
        {"a Windows metafile", [&](QByteArray& b) { b = b.left(128) + QByteArray(4, '\0') + emf; }, 0,
            kWindowsMetafilePages},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so one case's damage does not leak into the next.
        QByteArray b = good;
        c.damage(b);
        TRenderedPages read;
        try {
            ReadRenderedPages(b, TPagesFileKind::Rep, read);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.name;
        }
        EXPECT_EQ(read.Pages.size(), c.kept) << c.name;
    }
}

TEST_F(RenderedPagesTest, SavedFileGetsItsBytesAndAMissingFileIsAnOpenError)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("x.rep"));
    SaveRenderedPages(name, true, {&pages[2]});
    // The saved file holds exactly the bytes that WriteRenderedPages produces for the same page.
    EXPECT_EQ(ReadFileBytes(name), WriteRenderedPages(true, {&pages[2]}));
    TRenderedPages read;
    LoadRenderedPages(name, read);
    ASSERT_EQ(read.Pages.size(), 1u);
    EXPECT_EQ(read.Pages[0].Orientation, 1);
    EXPECT_THROW(LoadRenderedPages(dir.filePath(QStringLiteral("none.rep")), read), EFOpenError);

    // A damaged file is named, with the pages read before the damage.
    const QString cut = dir.filePath(QStringLiteral("a|b.rep"));
    const QByteArray good = Written(false);
    // The file is cut 40 bytes past the first record's end, inside the second record, so one page
    // is read before the damage.
    WriteFileBytes(cut, good.left(IntAt(good, 128) + 40));
    read = {};
    EXPECT_EQ(MessageOf<EReadError>([&] { LoadRenderedPages(cut, read); }),
        QStringLiteral("Поврежден файл документа %1|Документ не может быть открыт, прочитано страниц до повреждения: 1")
            .arg(EscapeBars(cut)));
}

} // namespace
