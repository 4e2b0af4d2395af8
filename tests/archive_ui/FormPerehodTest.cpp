// The window of the month's close, offscreen: its header, a run with the
// finished look, and the end of the program on the next click.

#include "archive/ui/FormPerehod.h"
#include "data/AppContext.h"
#include "data/DatModl.h"
#include "data/Globals.h"
#include "data/Podr.h"
#include "support/CalcBuilders.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

class FormPerehodTest : public CalcTest {
protected:
    void SetUp() override
    {
        CalcTest::SetUp();
        AddBuiltInKinds();
        // The hook counts ends of the program instead of letting one happen; because the lambda
        // captures this, TearDown resets it before the fixture is destroyed.
        TFormPerehod::SetTerminate([this] { ++terminated; });
        TFormPerehod::SetSaveOffer({});
    }
    void TearDown() override
    {
        TFormPerehod::SetTerminate({});
        CalcTest::TearDown();
    }
    // The window on the close of March, shown.
    static QPointer<TFormPerehod> OpenOnMarch()
    {
        Cfg.Workdate = EncodeDate(2000, 3, 31);
        // A QPointer lets the tests see the window delete itself: it reads null once the window is
        // gone.
        QPointer<TFormPerehod> f = new TFormPerehod();
        f->show();
        return f;
    }
    // The run, its warning taken and its question answered.
    static void Run(TFormPerehod* f, bool yes)
    {
        // The scripted answers are used in order by the one click below: first the warning is
        // acknowledged, then the question gets the chosen answer.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning).Ok();
        if (yes)
            msgs.Expect(MsgKind::Question).Yes();
        else
            msgs.Expect(MsgKind::Question).No();
        QTest::mouseClick(f->btOk, Qt::LeftButton);
    }
    int terminated = 0;
};

TEST_F(FormPerehodTest, HeaderNamesTheNextMonth)
{
    // The last day of December checks the year roll-over: 31.12.2000 gives January 2001 in the
    // header.
    Cfg.Workdate = EncodeDate(2000, 12, 31);
    QPointer<TFormPerehod> f = new TFormPerehod();
    f->show();
    EXPECT_EQ(f->lbHeader->text(), QStringLiteral("Переход на Январь 2001"));
    SaveScreenshot(f, QStringLiteral("FormPerehodReady"));
    QTest::mouseClick(f->btCancel, Qt::LeftButton);
    // Processing pending events lets the deferred deletion of the closed window happen, so the
    // QPointer can turn null.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(terminated, 0);
}

TEST_F(FormPerehodTest, AfterTheRunOnlyTheEndIsOffered)
{
    QPointer<TFormPerehod> f = OpenOnMarch();
    const int size = f->lbWarn->font().pointSize();
    Run(f, true);
    ASSERT_TRUE(f->Done());
    EXPECT_EQ(Cfg.Workdate, EncodeDate(2000, 4, 30));
    EXPECT_EQ(f->btOk->text(), QStringLiteral("Завершить выполнение программы"));
    EXPECT_EQ(f->btOk->geometry().right(), f->btCancel->geometry().right());
    // The warning font grows by a factor of 1.4, rounded: a size of 9 gives (9*14 + 5) / 10 = 131
    // / 10 = 13.
    EXPECT_EQ(f->lbWarn->font().pointSize(), (size * 14 + 5) / 10);
    EXPECT_TRUE(f->lbWarn->text().contains(
        QStringLiteral("После выполнения перехода на новый период необходимо перезагрузить программу")));
    SaveScreenshot(f, QStringLiteral("FormPerehodFinished"));
    // The run by itself does not end the program; only closing the finished window does.
    EXPECT_EQ(terminated, 0);
    QTest::mouseClick(f->btOk, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(terminated, 1);
}

// Esc after the run is a way of closing like any other: the program ends.
TEST_F(FormPerehodTest, EscAfterTheRunEndsTheProgramToo)
{
    QPointer<TFormPerehod> f = OpenOnMarch();
    Run(f, true);
    ASSERT_TRUE(f->Done());
    QTest::keyClick(f->btOk, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.isNull());
    EXPECT_EQ(terminated, 1);
}

TEST_F(FormPerehodTest, NoAnswerKeepsTheWindowReady)
{
    QPointer<TFormPerehod> f = OpenOnMarch();
    Run(f, false);
    EXPECT_FALSE(f->Done());
    // With the question refused the work date stays at the end of March, not at the end of April.
    EXPECT_EQ(Cfg.Workdate, EncodeDate(2000, 3, 31));
    EXPECT_NE(f->btOk->text(), QStringLiteral("Завершить выполнение программы"));
    f->close();
    QCoreApplication::processEvents();
    // Closing a window that never ran the close of the month leaves the program running.
    EXPECT_EQ(terminated, 0);
}

} // namespace
