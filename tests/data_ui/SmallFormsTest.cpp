// The splash, the about box and the window list.

#include "data/DBSetup.h"
#include "data/DatModl.h"
#include "data/ui/About.h"
#include "data/ui/FormsVw.h"
#include "data/ui/Splash.h"
#include "support/ModalScript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

namespace {

// The splash shows its text on the screen also where the window system
// shows a new window a moment late: the screen shows what it draws.
TEST(Splash, ShowsTheStartTextAndTheDataModulesSteps)
{
    // Holds back the splash window's first expose and sends a full-window expose 50 ms later,
    // imitating a window system that shows a new window late. Returning true drops the original
    // event.
    struct LateExpose final : QObject {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* window = qobject_cast<QWindow*>(watched);
            // The filter sees every object's events from its installation on, also before the
            // splash exists, hence the null check.
            if (event->type() != QEvent::Expose || !SplashForm() || window != SplashForm()->windowHandle())
                return false;
            // Removed at once, so only the first expose is held back and the resent one passes.
            qApp->removeEventFilter(this);
            QTimer::singleShot(50, window, [window] {
                QExposeEvent again(QRect(QPoint(), window->size()));
                QCoreApplication::sendEvent(window, &again);
            });
            return true;
        }
    } late;
    // Installed before ShowSplash so that the splash's first expose is caught.
    qApp->installEventFilter(&late);
    TFormLabel* splash = ShowSplash();
    ASSERT_NE(splash, nullptr);
    // The screen grab, taken right after ShowSplash returns, must equal the widget's own
    // rendering: the text is on screen without waiting for the late expose.
    const QImage shown = splash->screen()->grabWindow(splash->winId()).toImage();
    shown.save(TestArtifactsDir() + QStringLiteral("/splash-on-screen.png"));
    EXPECT_EQ(
        shown.convertToFormat(QImage::Format_RGB32), splash->grab().toImage().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(ShowSplash(), splash) << "one splash only";
    EXPECT_EQ(splash->Status(), QStringLiteral("Старт программы"));
    // With WA_Mapped cleared, SetSplashText must still return within 500 ms and update the status.
    splash->setAttribute(Qt::WA_Mapped, false); // a window system that stopped telling
    QElapsedTimer clock;
    clock.start();
    SetSplashText(QStringLiteral("База данных"));
    EXPECT_LT(clock.elapsed(), 500) << "a step of the start-up does not wait for it";
    EXPECT_EQ(splash->Status(), QStringLiteral("База данных"));
    // The splash is at least as wide as its status label asks for.
    EXPECT_GE(splash->width(), splash->lbStatus->sizeHint().width());
    SaveScreenshot(splash, QStringLiteral("splash"));
    ReleaseSplash();
    EXPECT_EQ(SplashForm(), nullptr);
    // Called after release; the test passes as long as the call returns.
    SetSplashText(QStringLiteral("после")); // no splash: nothing happens
}

TEST(AboutBox, ShowsTheVersion)
{
    ModalScript modal;
    QString version;
    // The step reads the label while the box is open; Return closes it so ShowAboutBox returns.
    modal.Next<TAboutBox>([&](TAboutBox& box) {
        version = box.Version->text();
        SaveScreenshot(&box, QStringLiteral("about-box"));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    ShowAboutBox();
    EXPECT_EQ(version, QStringLiteral("Версия ") + FormatVersion(ProgramDataVersion));
}

TEST(WindowList, ListsTheVisibleFormsAndActivatesTheChosenOne)
{
    // Three forms: one titled, one with a blank title, one never shown.
    TForm first(nullptr, QStringLiteral("FormFirst"));
    first.setWindowTitle(QStringLiteral("Первое окно"));
    TForm nameless(nullptr, QStringLiteral("FormNameless"));
    nameless.setWindowTitle(QStringLiteral("   "));
    TForm hidden(nullptr, QStringLiteral("FormHidden"));
    first.show();
    nameless.show();
    // Lets the shows be handled before the list is built.
    QApplication::processEvents();

    TFormFormsVw* list = ShowFormsList();
    QApplication::processEvents();
    // A second call returns the list already open.
    EXPECT_EQ(ShowFormsList(), list) << "the open list is brought up again";
    QStringList lines;
    for (int i = 0; i < list->List->count(); ++i)
        lines << list->List->item(i)->text();
    EXPECT_TRUE(lines.contains(QStringLiteral("Первое окно"))) << lines.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("FormNameless"))) << "a blank caption shows the name";
    EXPECT_FALSE(lines.contains(QStringLiteral("FormHidden")));
    // The list leaves out its own window.
    EXPECT_FALSE(lines.contains(QStringLiteral("Список активных окон")));
    SaveScreenshot(list, QStringLiteral("window-list"));

    // Turns null when the list is deleted, which pressing OK is expected to cause.
    QPointer<TFormFormsVw> guard(list);
    list->List->setCurrentRow(int(lines.indexOf(QStringLiteral("FormNameless"))));
    EXPECT_EQ(list->SelectedForm(), &nameless);
    QTest::mouseClick(list->btOk, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(guard.isNull()) << "the list is freed on close";
    // The chosen form becomes the active window.
    EXPECT_EQ(QApplication::activeWindow(), &nameless);
}

// A window freed while the list is open loses its line; the others stay
// and can still be chosen.
TEST(WindowList, AWindowFreedWhileTheListIsOpenLosesItsLine)
{
    TForm kept(nullptr, QStringLiteral("FormKept"));
    auto* gone = new TForm(nullptr, QStringLiteral("FormGone"));
    kept.show();
    gone->show();
    TFormFormsVw* list = ShowFormsList();
    const auto row = [list](const char* name) {
        const QList<QListWidgetItem*> found = list->List->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        return found.isEmpty() ? -1 : list->List->row(found[0]);
    };
    list->List->setCurrentRow(row("FormGone"));
    ASSERT_EQ(list->SelectedForm(), gone);
    // Checked right after delete with no event processing in between, so the line goes as the form
    // is destroyed.
    delete gone;
    ASSERT_EQ(row("FormGone"), -1);
    list->List->setCurrentRow(row("FormKept"));
    EXPECT_EQ(list->SelectedForm(), &kept);
    // Cancel closes the list, and processEvents lets its closing finish inside the test.
    QTest::mouseClick(list->btCancel, Qt::LeftButton);
    QApplication::processEvents();
}

} // namespace
