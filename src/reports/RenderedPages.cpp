/*
 * Writes and reads the rendered pages file entirely in memory. WriteRenderedPages builds the
 * layout: a 112-byte header with the margins flag in byte 0, the page count at 112, a copy of the
 * first 8 bytes, then one record per page. The readers walk that layout through TReader, which
 * checks bounds at every step and throws EReadError. ReadRenderedPages picks the layout by
 * TPagesFileKind: .qr reads like .rep but ignores the flag, and .qrp holds pages from byte 372
 * with no count. LoadRenderedPages adds the file reading and turns read errors into messages that
 * name the file.
 */
#include "reports/RenderedPages.h"

#include "foundation/FileFuncs.h"
#include "foundation/Messages.h"
#include "platform/Exceptions.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

// LoadRenderedPages compares a caught message with kWindowsMetafilePages to tell a Windows file
// from a damaged one, so the two texts must stay different.
const QString kStreamReadError = QStringLiteral("Stream read error");
const QString kWindowsMetafilePages = QStringLiteral(
    "Файл записан программой для Windows: его страницы (метафайлы Windows) на этой платформе не читаются");

namespace {

// Offsets in the .rep layout: the record area starts at 124, after the header (0..111), the count
// (112..115) and the 8 copied header bytes (116..123).
constexpr int kHeaderSize = 112;
constexpr int kCountAt = 112;
constexpr int kRecordsAt = 124;
constexpr int kQrpPagesAt = 372;
// A record holds at least its page number, its end and its trailer.
constexpr int kSmallestRecord = 12;
// The payload's magic; its last letter is the format version.
const QByteArray kMagic = QByteArrayLiteral("QPG1");
constexpr int kPayloadHead = 16; // magic, width, height, picture length
constexpr int kLargestSheet = 32767;

void PutInt(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Overwrites 4 bytes that were already appended; used to fill in a record's end offset once the
// record's length is known.
void PatchInt(QByteArray& out, qsizetype at, qint32 v) { qToLittleEndian(v, out.data() + at); }

[[noreturn]] void ReadError() { throw EReadError(kStreamReadError); }

// The bytes of a file, read with bounds checked at every step.
class TReader {
public:
    // Holds a reference, so the byte array must outlive the reader. Seek may go to Size() exactly,
    // after which any read throws.
    explicit TReader(const QByteArray& bytes) : b_(bytes) {}
    qsizetype Size() const { return b_.size(); }
    qsizetype Pos() const { return pos_; }
    void Seek(qsizetype pos)
    {
        if (pos < 0 || pos > b_.size())
            ReadError();
        pos_ = pos;
    }
    qint32 Int()
    {
        Need(4);
        const qint32 v = qFromLittleEndian<qint32>(b_.constData() + pos_);
        pos_ += 4;
        return v;
    }
    QByteArray Bytes(qsizetype n)
    {
        Need(n);
        QByteArray r = b_.mid(pos_, n);
        pos_ += n;
        return r;
    }
    // True only for a non-negative n that fits in the bytes left after the position.
    bool Has(qsizetype n) const { return n >= 0 && b_.size() - pos_ >= n; }
    const char* Here() const { return b_.constData() + pos_; }

private:
    void Need(qsizetype n) const
    {
        if (!Has(n))
            ReadError();
    }
    const QByteArray& b_;
    qsizetype pos_ = 0;
};

// A Windows enhanced metafile starts with its header record (type 1)
// whose signature " EMF" stands at byte 40.
bool IsWindowsMetafile(const TReader& r)
{
    return r.Has(44) && qFromLittleEndian<quint32>(r.Here()) == 1 && QByteArray(r.Here() + 40, 4) == " EMF";
}

// Qt's own check of a picture (magic, checksum, version) before it is ever
// played, so a damaged page is a read error and not an empty page.
bool ValidPicture(const QByteArray& data)
{
    if (data.size() < 12 || !data.startsWith("QPIC"))
        return false;
    QDataStream s(data);
    s.skipRawData(4);
    quint16 sum = 0, major = 0, minor = 0;
    s >> sum >> major >> minor;
    // The stored checksum covers every byte after itself (from offset 6); a mismatch, or a format
    // version outside 1 up to the compiled Qt version, refuses the picture.
    const quint16 check = qChecksum(QByteArrayView(data.constData() + 6, data.size() - 6));
    return sum == check && major >= 1 && major <= QDataStream::Qt_DefaultCompiledVersion;
}

void ReadPayload(TReader& r, TPageInfo& page)
{
    // Checked before the magic, so a page written by the Windows program gets its own message
    // instead of a generic read error.
    if (IsWindowsMetafile(r))
        throw EReadError(kWindowsMetafilePages);
    if (r.Bytes(4) != kMagic)
        ReadError();
    const qint32 w = r.Int();
    const qint32 h = r.Int();
    const qint32 n = r.Int();
    // Sheet sides must lie in 1..32767. The page is filled only after its picture checks out, so a
    // throw leaves nothing half-read in it.
    if (w < 1 || h < 1 || w > kLargestSheet || h > kLargestSheet || n < 0)
        ReadError();
    const QByteArray data = r.Bytes(n);
    if (!ValidPicture(data))
        ReadError();
    page.Sheet = QSize(w, h);
    // Landscape (1) only when wider than tall; a square sheet counts as portrait.
    page.Orientation = w > h ? 1 : 0;
    page.Picture.setData(data.constData(), uint(data.size()));
}

void ReadRep(TReader& r, bool forceFlag0, TRenderedPages& into, const TPagesProgress& progress)
{
    if (r.Size() < kRecordsAt)
        ReadError();
    // A .qr file has no margins byte: forceFlag0 keeps Margins false without reading byte 0.
    into.Margins = !forceFlag0 && r.Bytes(1).at(0) != 0;
    r.Seek(kCountAt);
    const qint32 n = r.Int();
    // Each record needs at least 12 bytes, so a 1000-byte file allows at most (1000 - 124) / 12 =
    // 73 pages. A larger count is treated as damage before any page is read.
    if (n < 0 || n > (r.Size() - kRecordsAt) / kSmallestRecord)
        ReadError();
    // The first record's page number is skipped as every later one is; a
    // file of no pages ends with its header (as it is written).
    if (n > 0)
        r.Seek(kRecordsAt + 4);
    for (int i = 0; i < n; ++i) {
        // end is the offset just past this record's trailer. It must leave room for the 4-byte
        // trailer after the payload and stay inside the file.
        const qint32 end = r.Int();
        TPageInfo page;
        ReadPayload(r, page);
        if (end < r.Pos() + 4 || end > r.Size())
            ReadError();
        into.Pages.push_back(std::move(page));
        if (progress)
            progress((i + 1) * 100 / n);
        // The next record starts at end with its page number, which is skipped by seeking to end +
        // 4.
        if (i + 1 < n)
            r.Seek(qsizetype(end) + 4);
    }
}

void ReadQrp(TReader& r, TRenderedPages& into, const TPagesProgress& progress)
{
    into.Margins = false;
    r.Seek(kQrpPagesAt);
    // In a .qrp file, pages run to the end of the file: a payload, then 4 skipped bytes. A partial
    // trailer throws through Seek.
    while (r.Pos() < r.Size()) {
        TPageInfo page;
        ReadPayload(r, page);
        r.Seek(r.Pos() + 4);
        into.Pages.push_back(std::move(page));
        // Progress is the percent of the file consumed rather than of pages, because the page
        // count is unknown.
        if (progress)
            progress(int(r.Pos() * 100 / r.Size()));
    }
}

} // namespace

QByteArray PictureBytes(const QPicture& picture) { return QByteArray(picture.data(), qsizetype(picture.size())); }

TPagesFileKind PagesFileKind(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("qrp"))
        return TPagesFileKind::Qrp;
    if (ext == QLatin1String("qr"))
        return TPagesFileKind::Qr;
    return TPagesFileKind::Rep;
}

QByteArray WriteRenderedPages(bool margins, const std::vector<const TPageInfo*>& pages, const TPagesProgress& progress)
{
    QByteArray out(kHeaderSize, '\0');
    out[0] = margins ? 1 : 0;
    const int n = int(pages.size());
    PutInt(out, n);
    // Bytes 116..123 repeat the first 8 header bytes. trailer is the first 4 of them (the margins
    // byte and three zeros) and is appended after every page.
    out.append(out.left(8));
    const QByteArray trailer = out.left(4);
    for (int i = 0; i < n; ++i) {
        const TPageInfo& page = *pages[size_t(i)];
        // Each record holds the 1-based page number, an end-offset placeholder, the payload
        // (magic, width, height, picture length, picture) and the trailer.
        PutInt(out, i + 1);
        const qsizetype endAt = out.size();
        PutInt(out, 0);
        const QByteArray data = PictureBytes(page.Picture);
        out.append(kMagic);
        PutInt(out, page.Sheet.width());
        PutInt(out, page.Sheet.height());
        PutInt(out, qint32(data.size()));
        out.append(data);
        out.append(trailer);
        // end becomes the size after the trailer, which is where the next record's page number
        // starts; ReadRep seeks by this value.
        PatchInt(out, endAt, qint32(out.size()));
        // Inside the loop n is at least 1, so the percent division is defined.
        if (progress)
            progress((i + 1) * 100 / n);
    }
    return out;
}

void SaveRenderedPages(
    const QString& fileName, bool margins, const std::vector<const TPageInfo*>& pages, const TPagesProgress& progress)
{
    WriteFileAtomic(fileName, WriteRenderedPages(margins, pages, progress));
}

void ReadRenderedPages(
    const QByteArray& bytes, TPagesFileKind kind, TRenderedPages& into, const TPagesProgress& progress)
{
    TReader r(bytes);
    if (kind == TPagesFileKind::Qrp)
        ReadQrp(r, into, progress);
    else
        ReadRep(r, kind == TPagesFileKind::Qr, into, progress);
}

// The clerk is told which file failed; the reader itself knows only bytes.
void LoadRenderedPages(const QString& fileName, TRenderedPages& into, const TPagesProgress& progress)
{
    const QString file = EscapeBars(fileName);
    QFile f(fileName);
    // An open failure raises EFOpenError outside the try, so it is not rewrapped as a damaged
    // file.
    if (!f.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Не могу открыть файл документа %1|%2").arg(file, f.errorString()));
    const QByteArray bytes = f.readAll();
    try {
        // A failed or short read is reported the same way as a malformed record.
        if (f.error() != QFileDevice::NoError)
            ReadError();
        ReadRenderedPages(bytes, PagesFileKind(fileName), into, progress);
    } catch (const EReadError& e) {
        // The metafile case keeps its own explanation. Any other read error becomes the
        // damaged-file message, with the count of pages now in `into`, which includes any pages it
        // held before the call.
        if (e.Message() == kWindowsMetafilePages)
            throw EReadError(QStringLiteral("Файл документа %1 не может быть открыт|").arg(file) + e.Message());
        const QString read = into.Pages.empty()
            ? QString()
            : QStringLiteral(", прочитано страниц до повреждения: %1").arg(into.Pages.size());
        throw EReadError(QStringLiteral("Поврежден файл документа %1|Документ не может быть открыт").arg(file) + read);
    }
}
