/*
 * Drives the report preview window over a three-page document (two portrait, one landscape) that
 * prints into print.pdf in a temporary folder. The tests check zoom, paging, scrolling, saving,
 * loading, printing and closing. The fixture draws the pages and counts end-of-view notices. It
 * swaps the form's static file chooser for a queue of answers and restores it in TearDown. Dialogs
 * and message boxes are answered by scripts armed before the click that raises them. Printed
 * results are checked by running poppler tools on the PDF and matching their text output.
 */
#include "reports/ui/PreviewForm.h"
#include "foundation/QtTranslations.h"
#include "reports/RenderedPages.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtEndian>

namespace {

// A page as the run leaves it: the sheet of its orientation, a frame and a
// big label, fonts sized in pixels.
void DrawPage(TDocument& doc, int orientation, int number)
{
    // The frame lies 40 pixels inside each edge of the sheet and the blue bar 80 pixels inside.
    // The screenshot check later counts dark and blue pixels inside the page, and the print check
    // reads back the "Page N" words.
    TPageInfo& page = doc.AddOutputPage(orientation);
    QPainter g(&page.Picture);
    g.setPen(QPen(Qt::black, 3));
    g.drawRect(40, 40, page.Sheet.width() - 80, page.Sheet.height() - 80);
    g.fillRect(80, 300, page.Sheet.width() - 160, 40, QColor(0, 0, 160));
    // Sizing the font in pixels ties the text to the picture's own pixels, so a 2x screen draws it
    // twice as high and the PDF shows 60 pixels as 45 points (60 × 72 / 96).
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(60);
    g.setFont(f);
    g.drawText(100, 200, QStringLiteral("Page %1").arg(number));
    g.end();
}

// What a poppler tool says on its standard output; empty when it could not run.
QString Output(const QString& program, const QStringList& args)
{
    // The wait is bounded at 30 seconds. A tool that is missing or still running gives an empty
    // string, so the later matches fail instead of the test hanging.
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(30000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Each test gets a fresh temporary folder, a PDF print backend writing into it, and pages 1, 2
// (portrait) and 3 (landscape).
class PreviewFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Asserting here stops the test before any file is written into a folder that does not
        // exist.
        ASSERT_TRUE(dir.isValid());
        backend = std::make_shared<TPdfPrintBackend>(dir.filePath(QStringLiteral("print.pdf")));
        doc.SetPrintBackend(backend);
        // Counts end-of-view notices, so the first test can check that closing reports exactly
        // once.
        doc.Events.OnEndPrintView = [this](TDocument&) { ++endViews; };
        DrawPage(doc, 0, 1);
        DrawPage(doc, 0, 2);
        DrawPage(doc, 1, 3);
    }
    // The chooser is a static shared by every form, so the copy taken when the fixture was built
    // (the saveChooser initializer runs before SetUp) is put back.
    void TearDown() override { TPreviewForm::FileChooser() = saveChooser; }

    // The file dialog answers these names in turn.
    void ChooseFiles(QStringList names)
    {
        // The lambda is mutable so takeFirst consumes its own copy of the list. Once the list is
        // used up, every further call returns an empty name.
        TPreviewForm::FileChooser() = [names](QWidget*, bool, const QString&) mutable {
            return names.isEmpty() ? QString() : names.takeFirst();
        };
    }
    // Reads the "Стр. n/m" text that tells the current page and the page count.
    static QString Status(TPreviewForm& f) { return f.StatusLabel->text(); }

    QTemporaryDir dir;
    std::shared_ptr<TPdfPrintBackend> backend;
    TDocument doc;
    int endViews = 0;
    // Taken at construction, before any test replaces the chooser.
    TPreviewForm::TFileChooser saveChooser = TPreviewForm::FileChooser();
};

TEST_F(PreviewFormTest, ZoomsPagesSavesLoadsPrintsAndEmptiesTheDocumentOnClose)
{
    // With Margins set, the saved file's first byte and the form's PageMargins flag are checked
    // below.
    doc.Margins = true;
    TPreviewForm form(doc);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Предварительный просмотр"));
    form.show();
    QApplication::processEvents();
    // The page area's client made 820 x 620.
    const QSize vp = form.Pages->viewport()->size();
    // The window grows by the difference between the wanted and the actual viewport, so the
    // viewport becomes exactly 820 x 620 and the zoom percentages below follow from it.
    form.resize(form.size() + QSize(820, 620) - vp);
    QApplication::processEvents();
    ASSERT_EQ(form.Pages->viewport()->size(), QSize(820, 620));

    // The buttons are pressed by click(): those the narrow tool bar folds
    // away stand in its extension menu.
    // Every zoom text, A4 portrait 794 x 1123 current: the menu in its order,
    // then the tool buttons.
    auto* menu = form.findChild<QMenu*>(QStringLiteral("ZoomMenu"));
    // The menu is found by its object name. Without it the zoom texts could not be enumerated.
    ASSERT_TRUE(menu);
    QStringList items, shown;
    // Each action is triggered in menu order and the button text it leaves is recorded. The fitted
    // modes are rounded to whole percents, for example 600/1123 = 0.534 shows as "53%".
    for (QAction* a : menu->actions()) {
        items << a->text();
        a->trigger();
        shown << form.ZoomBtn->text();
    }
    EXPECT_EQ(items,
        QStringList({"200%", "150%", "100%", "75%", "50%", "25%", "10%", "По ширине страницы", "Страница целиком",
            "Две страницы"}));
    // (820-20)/794, (620-20)/1123, min((820-30)/1588, (620-20)/1123).
    EXPECT_EQ(shown, QStringList({"200%", "150%", "100%", "75%", "50%", "25%", "10%", "101%", "53%", "50%"}));
    // The buttons are pressed after the menu's last choice, "Две страницы", so each press shows a
    // change. Zoom100 comes last to leave 100% for paging.
    const std::pair<QToolButton*, QString> buttons[] = {
        {form.PageWidthBtn, "101%"}, {form.WholePageBtn, "53%"}, {form.TwoPagesBtn, "50%"}, {form.Zoom100Btn, "100%"}};
    for (const auto& [button, text] : buttons) {
        button->click();
        EXPECT_EQ(form.ZoomBtn->text(), text) << button->text().toStdString();
    }

    // Paging by the buttons and Ctrl+PgUp/PgDn, clamped at both ends.
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 1/3"));
    // On the first page, "previous" keeps page 1.
    form.PrevPageBtn->click();
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 1/3"));
    form.NextPageBtn->click();
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 2/3"));
    QTest::keyClick(form.Pages, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 3/3"));
    // On the last page, Ctrl+PgDn keeps page 3.
    QTest::keyClick(form.Pages, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 3/3"));
    // The landscape page is already wide: its whole-page zoom is (620-20)/794.
    form.WholePageBtn->click();
    EXPECT_EQ(form.ZoomBtn->text(), QStringLiteral("76%"));
    QTest::keyClick(form.Pages, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 2/3"));
    // Going back to portrait page 2 recomputes the whole-page fit to 53%. The mode stays chosen,
    // not the percent it gave on page 3.
    EXPECT_EQ(form.ZoomBtn->text(), QStringLiteral("53%"));

    // Scrolling keys at 200 %.
    form.SetZoomPercent(200);
    QScrollBar* v = form.Pages->verticalScrollBar();
    QScrollBar* h = form.Pages->horizontalScrollBar();
    // Offsets are measured from wherever paging left the scroll bar.
    const int top = v->value();
    QTest::keyClick(form.Pages, Qt::Key_PageDown);
    // PageDown moves a full viewport height (620), Up steps back 20 pixels, and Right likewise
    // moves 20 from 0.
    EXPECT_EQ(v->value(), top + 620);
    QTest::keyClick(form.Pages, Qt::Key_Up);
    EXPECT_EQ(v->value(), top + 600);
    h->setValue(0);
    QTest::keyClick(form.Pages, Qt::Key_Right);
    EXPECT_EQ(h->value(), 20);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 2/3")) << "scrolling keeps the page";

    // A left click on a page makes it current; at 25 % all three stand in a row.
    form.SetZoomPercent(25);
    // At 25% the first and third pages share a top edge, so all three lie in one row and a click
    // on the third can be aimed at its centre.
    const QRect third = form.Pages->PageRect(2);
    EXPECT_EQ(form.Pages->PageRect(0).top(), third.top());
    QTest::mouseClick(form.Pages->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 3/3"));
    // A right click does not change the current page. Only the left button selects.
    QTest::mouseClick(form.Pages->viewport(), Qt::RightButton, {}, form.Pages->PageRect(0).center());
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 3/3"));
    QTest::mouseClick(form.Pages->viewport(), Qt::LeftButton, {}, form.Pages->PageRect(0).center());
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 1/3"));

    // Space opens the zoom menu just below its button.
    bool menuShown = false;
    // The timer fires inside the menu's own event loop while the popup is open. Closing it there
    // lets the key click return.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        // The menu must be the active popup and its top must not be above the zoom button's top.
        menuShown = popup == menu && menu->geometry().top() >= form.ZoomBtn->mapToGlobal(QPoint(0, 0)).y();
        if (popup)
            popup->close();
    });
    QTest::keyClick(form.Pages, Qt::Key_Space);
    EXPECT_TRUE(menuShown);

    // The screenshot shows page 1 drawn: its dark frame and blue bar.
    form.WholePageBtn->click();
    // The page rectangle is in viewport coordinates. It is moved into form coordinates to index
    // the screenshot, and a 4-pixel inset skips the page's border.
    const QImage shot(SaveScreenshot(&form, QStringLiteral("preview_form")));
    const QRect page = form.Pages->PageRect(0).translated(form.Pages->viewport()->mapTo(&form, QPoint(0, 0)));
    int blue = 0, black = 0;
    for (int y = page.top() + 4; y < page.bottom() - 4; ++y)
        for (int x = page.left() + 4; x < page.right() - 4; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // A pixel counts as blue when blue > 120 and red < 60, and as dark when all three
            // channels are below 90.
            blue += c.blue() > 120 && c.red() < 60;
            black += c.red() < 90 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(blue, 200);
    EXPECT_GT(black, 500);
    // On a screen of twice the pixels the page's text is twice as high: the
    // picture's fonts do not follow the device.
    auto textHeight = [&](int dpr) {
        QImage img(form.Pages->viewport()->size() * dpr, QImage::Format_RGB32);
        img.setDevicePixelRatio(dpr);
        img.fill(Qt::white);
        form.Pages->viewport()->render(&img);
        const QRect r = form.Pages->PageRect(0);
        const double z = form.Pages->Zoom();
        int top = img.height(), bottom = -1;
        // Inset 60 page pixels from the left and right edges, so the frame lines at 40 stay
        // outside the scan.
        for (int y = int((r.top() + 60 * z) * dpr); y < int((r.top() + 280 * z) * dpr); ++y)
            for (int x = int((r.left() + 60 * z) * dpr); x < int((r.right() - 60 * z) * dpr); ++x)
                if (qGray(img.pixel(x, y)) < 100) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    const int single = textHeight(1);
    EXPECT_GT(single, 20);
    // A 3-pixel tolerance allows for rounding of glyph edges at the two scales.
    EXPECT_NEAR(textHeight(2), 2 * single, 3);

    // Save: a name without extension gets ".rep"; load it back.
    const QSize landscape = doc.OutputPage(2).Sheet;
    ASSERT_GT(landscape.width(), landscape.height());
    const QString saved = dir.filePath(QStringLiteral("x.rep"));
    // The answers go, in turn, to Ctrl+S ("x", saved as x.rep), the Save button ("y.v2", which has
    // an extension and is kept) and the Load button (x.rep).
    ChooseFiles({dir.filePath(QStringLiteral("x")), dir.filePath(QStringLiteral("y.v2")), saved});
    QTest::keyClick(form.Pages, Qt::Key_S, Qt::ControlModifier);
    form.SaveBtn->click();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("y.v2"))));
    const QByteArray bytes = ReadFileBytes(saved);
    ASSERT_GT(bytes.size(), 124);
    // The flag is 1 because doc.Margins was set at the start.
    EXPECT_EQ(bytes.at(0), 1) << "the page-geometry flag";
    form.LoadBtn->click();
    // Loading from a file marks the form as file-loaded and takes the margins flag from the file.
    EXPECT_TRUE(form.FileLoaded());
    EXPECT_TRUE(form.PageMargins());
    ASSERT_EQ(doc.OutputPageCount(), 3);
    EXPECT_EQ(doc.OutputPage(2).Orientation, 1);
    EXPECT_EQ(doc.OutputPage(2).Sheet, landscape);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 1/3"));

    // Print pages 2-3, two copies, not collated; the window's flag holds
    // while printing and the window cannot be closed meanwhile.
    doc.Margins = false;
    bool marginsWhilePrinting = false, closedWhilePrinting = false;
    // Called during printing. It records the document's Margins flag there and tries to close the
    // form; the form must stay visible.
    doc.Events.OnProgress = [&](TDocument& d, int) {
        marginsWhilePrinting = d.Margins;
        form.close();
        closedWhilePrinting |= !form.isVisible();
    };
    {
        ModalScript modal;
        // Answers the next print dialog: pages 2–3, two copies, uncollated.
        modal.Next<QPrintDialog>([](QPrintDialog& d) {
            d.setPrintRange(QAbstractPrintDialog::PageRange);
            d.setFromTo(2, 3);
            d.printer()->setCopyCount(2);
            d.printer()->setCollateCopies(false);
            d.done(QDialog::Accepted);
        });
        ScriptedMessages msgs;
        // On success the form names the output file in a standard message box.
        msgs.Expect(MsgKind::StandardBox).Containing(dir.filePath(QStringLiteral("print.pdf")));
        form.PrintBtn->click();
    }
    EXPECT_TRUE(marginsWhilePrinting);
    EXPECT_FALSE(closedWhilePrinting);
    // The document's own false setting is back after printing.
    EXPECT_FALSE(doc.Margins);
    // The printer is left at one copy while the PDF holds each page twice, so the copies are made
    // by printing pages again.
    EXPECT_EQ(backend->Printer().copyCount(), 1);
    QStringList numbers;
    // One digit is enough for a three-page document. Uncollated copies read 2, 2, 3, 3.
    auto it = QRegularExpression(QStringLiteral("Page (\\d)"))
                  .globalMatch(Output(
                      QStringLiteral("pdftotext"), {dir.filePath(QStringLiteral("print.pdf")), QStringLiteral("-")}));
    while (it.hasNext())
        numbers << it.next().captured(1);
    EXPECT_EQ(numbers, QStringList({"2", "2", "3", "3"}));
    // The pages read back keep their text size on a 600-dpi printer: the
    // 60-pixel font is 45 points, its word box a little higher.
    const QRegularExpressionMatch word
        = QRegularExpression(QStringLiteral("<word xMin=\"[\\d.]+\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" "
                                            "yMax=\"([\\d.]+)\">Page</word>"))
              .match(Output(QStringLiteral("pdftotext"),
                  {QStringLiteral("-bbox"), dir.filePath(QStringLiteral("print.pdf")), QStringLiteral("-")}));
    // pdftotext -bbox gives word boxes in points. The box of "Page" must be taller than the
    // 45-point font but under 60.
    ASSERT_TRUE(word.hasMatch());
    const double height = word.captured(2).toDouble() - word.captured(1).toDouble();
    EXPECT_GT(height, 45);
    EXPECT_LT(height, 60);

    // Closing empties the document's pages and tells the host once.
    doc.Events.OnProgress = nullptr;
    form.ExitBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(doc.OutputPageCount(), 0);
    EXPECT_EQ(endViews, 1);
    // A second close must not send another end-of-view notice.
    form.close();
    EXPECT_EQ(endViews, 1);
}

TEST_F(PreviewFormTest, PrintingIntoAPdfFileIsOfferedInRussianAndGivesThePagesAsOnTheScreen)
{
    // The English guard below is made only after this assertion. Its destructor removes the
    // translations however the test ends.
    ASSERT_TRUE(InstallQtTranslations()) << "Qt's Russian translations are not installed";
    struct English {
        ~English() { RemoveQtTranslations(); }
    } english;
    // The program's own printer, whatever the machine has: with no printer
    // at all Qt prints into a file.
    TDocument real;
    // The system backend, so Qt's own dialog and printer are used.
    real.SetPrintBackend(std::make_shared<TSystemPrintBackend>());
    // The quote characters and the slash are dropped from the offered file name, and the spaces
    // collapse to one: "Расчетная ведомость Цех 1 март.pdf".
    real.SetNameDocument(QStringLiteral("Расчетная ведомость \"Цех 1\" / март"));
    // Builds one view of the given type and bounds on the active page.
    auto add = [&](int type, QRect r, int ft, int fw) {
        auto v = std::make_unique<TView>(type, &real);
        v->SetBounds(r);
        v->FT = ft;
        v->FW = fw;
        v->M = {QStringLiteral("Итого по цеху: [LineMaster]")};
        real.ActivePage()->AddView(std::move(v));
    };
    add(vtBand, QRect(0, 100, 700, 600), btMasterData, 1);
    add(vtText, QRect(40, 100, 400, 500), 15, 6);
    int rows = 0;
    // Answers "more" for the master-data band on the first two calls only (rows 0 and 1), then
    // stops. The run yields two output pages.
    real.Events.OnNeedData = [&](TDocument&, int b, bool& more) { more = b == btMasterData && rows++ < 2; };
    real.Prepare();
    ASSERT_EQ(real.OutputPageCount(), 2);

    TPreviewForm form(real);
    form.show();
    // Without any printer, the file entry must already be the dialog's current choice.
    const bool noPrinter = QPrinterInfo::availablePrinterNames().isEmpty();
    const QString pdf = dir.filePath(QStringLiteral("ведомость.pdf"));
    QString offered, fileItem;
    {
        ModalScript modal;
        modal.Next<QPrintDialog>([&](QPrintDialog& d) {
            // Qt's print dialog names its printer list "printers" and its file field "filename".
            // The last list entry is printing to file.
            auto* printers = d.findChild<QComboBox*>(QStringLiteral("printers"));
            auto* file = d.findChild<QLineEdit*>(QStringLiteral("filename"));
            ASSERT_TRUE(printers && file);
            fileItem = printers->itemText(printers->count() - 1);
            if (noPrinter) {
                EXPECT_EQ(printers->currentIndex(), printers->count() - 1) << "the file is the default";
            }
            printers->setCurrentIndex(printers->count() - 1);
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Печать"));
            SaveScreenshot(&d, QStringLiteral("preview_print_dialog"));
            // The default name is kept before it is overwritten with the test's path.
            offered = file->text();
            file->setText(pdf);
            d.accept();
        });
        ScriptedMessages msgs; // the clerk is told where the file went
        // The message joins its text and the path with "\r\n".
        msgs.Expect(MsgKind::StandardBox).Containing(QStringLiteral("Документ напечатан в файл\r\n") + pdf);
        form.PrintBtn->click();
    }
    EXPECT_EQ(fileItem, QStringLiteral("Печать в файл (PDF)"));
    EXPECT_EQ(QFileInfo(offered).fileName(), QStringLiteral("Расчетная ведомость Цех 1 март.pdf"));
    // The default must equal DefaultPdfFileName for the document name, and its folder must exist.
    EXPECT_EQ(offered, DefaultPdfFileName(real.NameDocument()));
    EXPECT_TRUE(QFileInfo(QFileInfo(offered).path()).isDir()) << offered.toStdString();

    // Both pages, the Cyrillic text in the report's own font, the frame's
    // corners whole and where the screen has them.
    EXPECT_TRUE(Output(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages: +2\n"))));
    // The total text appears once per page, so twice.
    const QString words = Output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_EQ(words.count(QStringLiteral("Итого по цеху:")), 2) << words.toStdString();
    // The report font must be embedded in the PDF.
    EXPECT_TRUE(Output(QStringLiteral("pdffonts"), {pdf}).contains(QStringLiteral("LiberationSans")));
    // Renders page 1 at 96 dpi into page.png; -singlefile drops the page-number suffix.
    Output(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), QStringLiteral("-f"), QStringLiteral("1"),
            QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The same picture drawn on a white sheet-sized image stands for what the screen shows.
    QImage screen(real.OutputPage(0).Sheet, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter g(&screen);
    g.drawPicture(0, 0, real.OutputPage(0).Picture);
    g.end();
    // The frame's outer top corners (lines 6 wide about x 40 and 440, y 100)
    // are black in both.
    for (const QPoint corner : {QPoint(38, 98), QPoint(441, 98)}) {
        EXPECT_LT(qGray(screen.pixel(corner)), 64) << corner.x() << "," << corner.y();
        // The threshold is looser for the rasterised PDF, whose edges are anti-aliased.
        EXPECT_LT(qGray(page.pixel(corner)), 128) << corner.x() << "," << corner.y();
    }

    // The next print offers the file the printer wrote.
    {
        ModalScript modal;
        modal.Next<QPrintDialog>([&](QPrintDialog& d) {
            // The second dialog must offer the file the first print wrote. The new path lies in a
            // folder that does not exist.
            offered = d.findChild<QLineEdit*>(QStringLiteral("filename"))->text();
            d.findChild<QLineEdit*>(QStringLiteral("filename"))->setText(dir.filePath(QStringLiteral("нет/x.pdf")));
            d.accept();
        });
        // A file that cannot be made is said, never passed over.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Печать не началась"));
        form.PrintBtn->click();
        // Exactly one error; its details must mention the missing folder.
        ASSERT_EQ(msgs.Log().size(), 1u);
        EXPECT_TRUE(msgs.Log()[0].details.contains(QStringLiteral("нет папки"))) << msgs.Log()[0].details.toStdString();
    }
    EXPECT_EQ(offered, pdf);
    // A failed start leaves the form idle.
    EXPECT_FALSE(form.Busy());
}

TEST_F(PreviewFormTest, ADamagedFileKeepsThePagesReadBeforeAndAWindowsFileChangesNothing)
{
    TPreviewForm form(doc);
    form.show();
    // The three fixture pages written as a file, without margins.
    const QByteArray good = WriteRenderedPages(false, {&doc.OutputPage(0), &doc.OutputPage(1), &doc.OutputPage(2)});
    const QString cut = dir.filePath(QStringLiteral("cut.rep"));
    const qint32 end1 = qFromLittleEndian<qint32>(good.constData() + 128);
    // The cut file keeps the bytes up to 40 past the offset read at byte 128. The load below finds
    // one readable page in it.
    WriteFileBytes(cut, good.left(end1 + 40));
    // A file built from the good file's head that the form reports with kWindowsMetafilePages.
    QByteArray emf = good.left(132) + QByteArray(80, '\0');
    emf[132] = 1;
    emf.replace(132 + 40, 4, " EMF");
    const QString windows = dir.filePath(QStringLiteral("old.qr"));
    WriteFileBytes(windows, emf);

    // The first Ctrl+L gets the Windows file, the second the cut one.
    ChooseFiles({windows, cut});
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Containing(kWindowsMetafilePages);
    msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Поврежден файл документа ") + cut);
    QTest::keyClick(form.Pages, Qt::Key_L, Qt::ControlModifier);
    // The refused Windows file leaves the three pages in place and FileLoaded false.
    EXPECT_EQ(doc.OutputPageCount(), 3);
    EXPECT_FALSE(form.FileLoaded());
    QTest::keyClick(form.Pages, Qt::Key_L, Qt::ControlModifier);
    // The damaged file is reported, but the page read before the damage stays and becomes the
    // whole document.
    EXPECT_EQ(doc.OutputPageCount(), 1);
    EXPECT_EQ(Status(form), QStringLiteral("Стр. 1/1"));
    EXPECT_EQ(msgs.Log().size(), 2u);
}

TEST_F(PreviewFormTest, ARefusedPrintRestoresTheDocumentsGeometryAndTheZoomNeverFallsToNothing)
{
    // Margins is true when the form is built and false afterwards, so the check below shows which
    // value survives a refused print.
    doc.Margins = true;
    TPreviewForm form(doc);
    form.show();
    doc.Margins = false;
    const TPreviewForm::TPrintChooser saved = TPreviewForm::PrintChooser();
    // Asks for pages 5–6 of a three-page document, which gives nothing to print.
    TPreviewForm::PrintChooser() = [](TPreviewForm&, IPrintBackend&, TPreviewForm::TPrintChoice& c) {
        c.From = 5;
        c.To = 6;
        return true;
    };
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Нет данных для печати"));
        QTest::keyClick(form.Pages, Qt::Key_P, Qt::ControlModifier);
    }
    TPreviewForm::PrintChooser() = saved;
    // The document's own false setting is back after the refused print.
    EXPECT_FALSE(doc.Margins);
    EXPECT_FALSE(form.Busy());

    // Two pages in a page area this narrow would be under 5 %, or below
    // nothing once narrower than the margins.
    form.resize(40, 40);
    QApplication::processEvents();
    // 30 + 2 × 794 / 20 = 109 (integer division) is the width at which two pages would sit exactly
    // at 5%. A narrower viewport would give less, or a negative zoom below 30.
    ASSERT_LT(form.Pages->viewport()->width(), 30 + 2 * 794 / 20);
    form.SetZoomMode(TZoomMode::TwoPages);
    EXPECT_EQ(form.ZoomBtn->text(), QStringLiteral("5%"));
    // The floored zoom still yields a page of positive width.
    EXPECT_GT(form.Pages->PageRect(0).width(), 0);
}

TEST_F(PreviewFormTest, TheEngineOpensItsPreviewThroughTheFactory)
{
    // Installs the real window as the engine's preview factory; it is cleared right after the
    // call.
    ReportWindowFactories().Preview = OpenPreviewWindow;
    TDocument empty;
    empty.SetPrintBackend(std::make_shared<TRecordingPrintBackend>());
    int ends = 0;
    empty.Events.OnEndPrintView = [&](TDocument&) { ++ends; };
    empty.Preview(false);
    ReportWindowFactories().Preview = nullptr;
    // A QPointer turns null when the form is deleted, which the last check relies on.
    QPointer<TPreviewForm> form;
    // The engine keeps no handle, so the open window is found among the visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TPreviewForm*>(w); f && f->isVisible())
            form = f;
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Просмотр документа"));
    EXPECT_TRUE(empty.PreviewOpen());
    // The run made one blank page.
    EXPECT_EQ(form->StatusLabel->text(), QStringLiteral("Стр. 1/1"));
    EXPECT_EQ(empty.OutputPageCount(), 1);
    // Escape closes the form, which empties the pages, clears PreviewOpen and reports once.
    QTest::keyClick(form->Pages, Qt::Key_Escape);
    EXPECT_EQ(empty.OutputPageCount(), 0);
    EXPECT_FALSE(empty.PreviewOpen());
    EXPECT_EQ(ends, 1);
    // Runs the pending deleteLater so the window's self-deletion becomes visible.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(form) << "the window frees itself";
}

TEST(PreviewFilterTest, DelphiFiltersBecomeQtFilters)
{
    // A Delphi filter "Name|*.a;*.b" becomes "Name (*.a *.b)", and several filters are joined with
    // ";;".
    const std::pair<QString, QString> cases[] = {
        {kPreviewSaveFilter, "Файл отчета (*.rep)"},
        {kPreviewOpenFilter, "Файл отчета (*.rep);;Файл Quick Report 1.0 (*.qrp);;Файл Quick Report 2.0 (*.qr)"},
        {"Все|*.a;*.b", "Все (*.a *.b)"},
    };
    for (const auto& [delphi, qt] : cases)
        EXPECT_EQ(QtFileFilter(delphi), qt);
}

} // namespace
