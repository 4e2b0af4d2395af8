// The accrual picker driven as a clerk: cancel, choice, typed numbers, the
// sort orders of the header, the set chooser, marks of several kinds.
#include "data/ui/DpSelect.h"
#include "data/AppContext.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/ui/InVvod.h"
#include "foundation/ui/edits/NumEdit.h"
#include "support/CalcBuilders.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Builds a QString from UTF-8 bytes; every Cyrillic caption the tests compare goes through it.
QString U(const char* s) { return QString::fromUtf8(s); }

// Fixture: the built-in kinds plus two accruals with stage values, a deleted kind and a deduction.
// The picker runs modally, so each test queues steps with modal.Next before calling SelectDop or
// SelectDopList; each queued step acts on the form while it is open, in the order queued.
class DpSelect : public AppContextTest {
protected:
    void SetUp() override
    {
        AppContextTest::SetUp();
        AddBuiltInKinds();
        // Stage 120 against 151's stage 110, so in stage order 151 comes before 150, as
        // HeaderClicksSort expects.
        AddKind({.DopNum = 150, .Naim = U("Доплата за вредность"), .StadiaF = 120});
        AddKind({.DopNum = 151, .Naim = U("Надбавка за стаж"), .StadiaF = 110});
        // Deleted, so the accrual list in the cancel test leaves it out.
        AddKind({.DopNum = 160, .Naim = U("Старая надбавка"), .Deleted = true});
        // Uder marks it a deduction: absent under dfAccruals, shown when the set chooser offers
        // all kinds, and never marked in a list of accruals.
        AddKind({.DopNum = 250, .Naim = U("Алименты"), .Uder = true});
        // 151 stands early in the directory's own order.
        SetRecordValuesByKey(DM()->DP, {Variant(151)}, {QStringLiteral("SNUM")}, {Variant(5)});
        // Marks the kind list unloaded after the directory rows above change, so the picker's list
        // holds the added kinds and the new SNUM.
        DNList()->SetLoaded(false);
        // Number of the balance kind, which every sort order in HeaderClicksSort puts first.
        balans = KindOfTip(dtBalans);
    }
    void TearDown() override
    {
        // The form is kept between calls within a test (sort mode, set choice and column width
        // carry over), so it is freed here to keep the tests apart.
        FreeFormDpSelect();
        AppContextTest::TearDown();
    }

    static qint32 CurrentNum(TFormDpSelect& f)
    {
        // Maps the view's current row to a kind number through ShownDops; -1 with no current row,
        // and value() also gives -1 for a row past the list.
        const int row = f.lvt->currentIndex().row();
        return row >= 0 ? f.ShownDops().value(row, -1) : -1;
    }
    static void ClickHeader(TFormDpSelect& f, int section)
    {
        QHeaderView* h = f.lvt->horizontalHeader();
        // Clicks 5 pixels into the section so the click lands inside it rather than on a border.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(section) + 5, 5));
    }
    static QRect RowRect(TFormDpSelect& f, qint32 num)
    {
        // Column 2 of the kind's row; a kind not shown gives indexOf -1, an invalid index and an
        // empty rect.
        return f.lvt->visualRect(f.lvt->model()->index(f.ShownDops().indexOf(num), 2));
    }
    static void DoubleClickRow(TFormDpSelect& f, qint32 num)
    {
        const QPoint at = RowRect(f, num).center();
        // The single click first makes the row current, so the double click acts on the row the
        // test names.
        QTest::mouseClick(f.lvt->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.lvt->viewport(), Qt::LeftButton, {}, at);
    }

    qint32 balans = -1;
    ModalScript modal;
    ScriptedMessages msgs;
};

TEST_F(DpSelect, CancelGivesMinusOneYetMovingTheLineMovesTheCurrentNumber)
{
    // Zero, so the preselected 40 alone decides the starting line.
    AppContext().LastDopNum = 0;
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        EXPECT_EQ(f.windowTitle(), U("Список начислений"));
        // A filter given by the caller hides the set chooser.
        EXPECT_FALSE(f.cbNabor->isVisible()) << "the caller's own set";
        EXPECT_TRUE(f.lbHint->isVisible());
        EXPECT_EQ(f.lbSort->text(), U("по номеру программы"));
        EXPECT_FALSE(f.ShownDops().contains(160)) << "deleted kind";
        EXPECT_FALSE(f.ShownDops().contains(250)) << "deduction";
        // The preselection 40 is current when the form opens; Down then moves to 60.
        EXPECT_EQ(CurrentNum(f), 40);
        SaveScreenshot(&f, QStringLiteral("DpSelect"));
        QTest::keyClick(f.lvt, Qt::Key_Down);
        EXPECT_EQ(CurrentNum(f), 60);
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    // Escape returns -1, yet LastDopNum below is 60: the line moved to is remembered even when the
    // pick is cancelled.
    EXPECT_EQ(SelectDop(dfAccruals, U("Выберите начисление, которое нужно добавить к расчету"), 40, 1), -1);
    EXPECT_EQ(AppContext().LastDopNum, 60);
}

TEST_F(DpSelect, EnterDoubleClickAndThePreselection)
{
    // Return accepts the preselected 151.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) { QTest::keyClick(f.lvt, Qt::Key_Return); });
    EXPECT_EQ(SelectDop(dfAccruals, QString(), 151, 1), 151);
    // An unknown preselection takes the line chosen last time; sort 0 keeps the order.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // Sort argument 0 leaves the mode of the previous call, 1, and an empty hint hides the
        // hint label.
        EXPECT_EQ(f.SortMode(), 1);
        EXPECT_FALSE(f.lbHint->isVisible());
        EXPECT_EQ(CurrentNum(f), 151);
        // With 999 unknown, the 151 chosen in the previous call is current; a double click on 100
        // accepts 100.
        DoubleClickRow(f, 100);
    });
    EXPECT_EQ(SelectDop(dfAccruals, QString(), 999, 0), 100);
    // Neither in the list: the first line.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // Neither 999 nor the last chosen 100 is a deduction, so the first line, 200, is current.
        EXPECT_EQ(CurrentNum(f), 200);
        QTest::mouseClick(f.btOk, Qt::LeftButton);
    });
    EXPECT_EQ(SelectDop(dfDeductions, QString(), 999, 0), 200);
    // Home reaches the first kind and End the last.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // End reaches the last shown kind; Home then returns to the first line, which with both
        // sets and sort 1 is the kind numbered 0.
        QTest::keyClick(f.lvt, Qt::Key_End);
        EXPECT_EQ(CurrentNum(f), f.ShownDops().last());
        QTest::keyClick(f.lvt, Qt::Key_Home);
        QTest::keyClick(f.lvt, Qt::Key_Return);
    });
    EXPECT_EQ(SelectDop(dfAccruals | dfDeductions, QString(), 200, 1), 0);
}

TEST_F(DpSelect, TypedNumber)
{
    // Each digit opens TFormFindDNum prefilled with that digit, and the three queued number-box
    // steps answer them in order. "1" plus "51" finds 151. "2" plus "50" asks for 250, which is no
    // accrual and raises the expected error. "3" is cancelled with Escape.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        QTest::keyClicks(f.lvt, QStringLiteral("1"));
        EXPECT_EQ(CurrentNum(f), 151);
        // After the number box closes, the focus is back on the list, so the next key clicks reach
        // it.
        EXPECT_EQ(f.focusWidget(), f.lvt);
        QTest::keyClicks(f.lvt, QStringLiteral("2"));
        EXPECT_EQ(CurrentNum(f), 151) << "not found: the line stays";
        QTest::keyClicks(f.lvt, QStringLiteral("3"));
        EXPECT_EQ(CurrentNum(f), 151) << "the number box cancelled";
        QTest::keyClick(f.lvt, Qt::Key_Return);
    });
    modal.Next<TFormFindDNum>([](TFormFindDNum& n) {
        EXPECT_EQ(n.lb->text(), U("Номер начисления"));
        EXPECT_EQ(n.edNum->text(), QStringLiteral("1")) << "the typed digit starts the number";
        QTest::keyClicks(n.edNum, QStringLiteral("51"));
        QTest::keyClick(n.edNum, Qt::Key_Return);
    });
    // The directory holds 250, but not among the accruals.
    modal.Next<TFormFindDNum>([](TFormFindDNum& n) {
        // The box already holds "2", so typing "50" makes 250.
        QTest::keyClicks(n.edNum, QStringLiteral("50"));
        QTest::keyClick(n.edNum, Qt::Key_Return);
    });
    modal.Next<TFormFindDNum>([](TFormFindDNum& n) { QTest::keyClick(n.edNum, Qt::Key_Escape); });
    // Expected once, for the 250 typed in the second number box.
    msgs.Expect(MsgKind::Error).Details(U("Не найден номер"));
    // The found 151 replaces the preselection 3; Return accepts it and LastDopNum keeps it.
    EXPECT_EQ(SelectDop(dfAccruals, QString(), 3, 1), 151);
    EXPECT_EQ(AppContext().LastDopNum, 151);
}

TEST_F(DpSelect, HeaderClicksSort)
{
    modal.Next<TFormDpSelect>([this](TFormDpSelect& f) {
        // Sort argument 4 opens in stage order, the only mode in which the stage column, section
        // 3, is shown.
        EXPECT_FALSE(f.lvt->horizontalHeader()->isSectionHidden(3)) << "stage column in stage order";
        EXPECT_EQ(f.ShownDops(), (QList<qint32>{balans, 1, 2, 151, 150, 3, 40, 60, 100}));
        EXPECT_EQ(f.lbSort->text(), U("по стадии расчета"));
        // Each case gives the header section clicked, the sort mode it sets, the resulting order
        // and the caption under the list. Section 0 gives mode 3, where 151 stands right after 3
        // because SetUp gave it SNUM 5.
        const struct {
            int section;
            int mode;
            QList<qint32> order;
            const char* caption;
        } cases[] = {
            {1, 1, {balans, 1, 2, 3, 40, 60, 100, 150, 151}, "по номеру программы"},
            {2, 2, {balans, 60, 150, 151, 40, 2, 3, 100, 1}, "по наименованию"},
            {0, 3, {balans, 1, 2, 3, 151, 40, 60, 100, 150}, "по порядковому номеру"},
        };
        for (const auto& c : cases) {
            ClickHeader(f, c.section);
            EXPECT_EQ(f.SortMode(), c.mode) << c.section;
            EXPECT_EQ(f.ShownDops(), c.order) << c.section;
            EXPECT_EQ(f.lbSort->text(), U(c.caption)) << c.section;
            EXPECT_TRUE(f.lvt->horizontalHeader()->isSectionHidden(3)) << c.section;
            // Resorting keeps the current kind, found again by number in the new order.
            EXPECT_EQ(CurrentNum(f), 40) << "the chosen line stays chosen";
        }
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    // The return value is not checked; the call only runs the queued step.
    SelectDop(dfAccruals, QString(), 40, 4);
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // Sort argument 0 keeps mode 3, the mode the header clicks set in the last call.
        EXPECT_EQ(f.SortMode(), 3) << "the clerk's order is kept";
        // Width set while the stage column is hidden in mode 3.
        f.lvt->horizontalHeader()->resizeSection(3, 90);
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    SelectDop(dfAccruals, QString(), 40, 0);
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // Reopened in stage order, the column shows with the width set while it was hidden.
        EXPECT_EQ(f.lvt->horizontalHeader()->sectionSize(3), 90) << "width kept while hidden";
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    SelectDop(dfAccruals, QString(), 40, 4);
}

TEST_F(DpSelect, SetChooserForKindsOfNoSet)
{
    // Filter 0: the chooser is shown, starts at all kinds, and the list holds both 250 and 150.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        ASSERT_TRUE(f.cbNabor->isVisible());
        EXPECT_EQ(f.cbNabor->currentText(), U("Все начисления"));
        SaveScreenshot(&f, QStringLiteral("DpSelect_sets"));
        EXPECT_TRUE(f.ShownDops().contains(250));
        EXPECT_TRUE(f.ShownDops().contains(150));
        f.cbNabor->setFocus();
        // Two Down presses from the first entry reach "Удержания"; the filter and the list follow
        // the chooser at once.
        QTest::keyClick(f.cbNabor, Qt::Key_Down);
        QTest::keyClick(f.cbNabor, Qt::Key_Down);
        EXPECT_EQ(f.cbNabor->currentText(), U("Удержания"));
        EXPECT_EQ(f.Filter(), dfDeductions);
        EXPECT_EQ(f.ShownDops().first(), 200);
        EXPECT_FALSE(f.ShownDops().contains(150));
        // Sent to the list directly, though the chooser has the focus.
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    SelectDop(0, QString(), 250, 1);
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        EXPECT_TRUE(f.cbNabor->isVisible());
        // The chooser had the focus when the previous call closed; on reopening, the list has it.
        EXPECT_EQ(f.focusWidget(), f.lvt) << "the list has the focus though the chooser had it last time";
        EXPECT_EQ(f.Filter(), dfDeductions) << "the previous choice";
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    // A filter of dfDeleted alone still shows the chooser, which keeps the previous call's choice.
    SelectDop(dfDeleted, QString(), 0, 0);
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        EXPECT_FALSE(f.cbNabor->isVisible());
        // A filter holding both accruals and deductions hides the chooser and is used as given.
        EXPECT_EQ(f.Filter(), dfAccruals | dfDeductions);
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    SelectDop(dfAccruals | dfDeductions, QString(), 0, 0);
}

TEST_F(DpSelect, MarksOfSeveralKinds)
{
    // 250 is a deduction, so only 3 and 40 start marked in this accrual list.
    QList<qint32> list{3, 40, 250};
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // A list call opens the form for several marks.
        EXPECT_TRUE(f.MultiSelect());
        EXPECT_EQ(f.MarkedDops(), (QList<qint32>{3, 40})) << "250 is no accrual";
        const QModelIndex first = f.lvt->model()->index(0, 0);
        // Image index 2 is an unmarked accrual and 3 a marked one (see ImageIndexByKindAndMark);
        // the first line starts unmarked.
        EXPECT_EQ(f.lvt->model()->data(first, Qt::DecorationRole).value<QIcon>().cacheKey(), DopImage(2).cacheKey());
        QTest::keyClick(f.lvt, Qt::Key_Space); // marks the first line
        EXPECT_EQ(f.lvt->model()->data(first, Qt::DecorationRole).value<QIcon>().cacheKey(), DopImage(3).cacheKey());
        // Plus marks every shown line, and Minus clears every mark.
        QTest::keyClick(f.lvt, Qt::Key_Plus);
        EXPECT_EQ(f.MarkedDops(), f.ShownDops());
        QTest::keyClick(f.lvt, Qt::Key_Minus);
        EXPECT_TRUE(f.MarkedDops().isEmpty());
        // A double click toggles a mark. Kind 2 is current after its double click, so Space
        // unmarks it again, leaving 150 and 60.
        DoubleClickRow(f, 150);
        DoubleClickRow(f, 2);
        QTest::keyClick(f.lvt, Qt::Key_Space); // 2 unmarked again
        DoubleClickRow(f, 60);
        SaveScreenshot(&f, QStringLiteral("DpSelect_marks"));
        QTest::keyClick(f.lvt, Qt::Key_Return);
    });
    // Return writes the marks back into list in shown number order, 60 before 150, dropping 3, 40
    // and 250.
    ASSERT_TRUE(SelectDopList(dfAccruals, U("Отметьте начисления"), list, 1));
    EXPECT_EQ(list, (QList<qint32>{60, 150}));

    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        QTest::keyClick(f.lvt, Qt::Key_Plus);
        QTest::keyClick(f.lvt, Qt::Key_Escape);
    });
    // Escape returns false and leaves list untouched, though Plus had marked everything.
    EXPECT_FALSE(SelectDopList(dfAccruals, QString(), list, 0));
    EXPECT_EQ(list, (QList<qint32>{60, 150}));
    // One kind after marking several: no marks shown.
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        // A single-kind call after a list call has no mark mode, and Space marks nothing.
        EXPECT_FALSE(f.MultiSelect());
        EXPECT_TRUE(f.MarkedDops().isEmpty());
        QTest::keyClick(f.lvt, Qt::Key_Space);
        EXPECT_TRUE(f.MarkedDops().isEmpty());
        QTest::keyClick(f.lvt, Qt::Key_Return);
    });
    // Return accepts the preselected 60.
    EXPECT_EQ(SelectDop(dfAccruals, QString(), 60, 0), 60);
}

TEST_F(DpSelect, ImageIndexByKindAndMark)
{
    // accrual keeps the default Uder; deduction sets it.
    T_Dop accrual, deduction;
    deduction.Uder = true;
    // The index is 0 or 1 for a deduction and 2 or 3 for an accrual, one higher when marked; a
    // null kind gives -1.
    const struct {
        const T_Dop* dop;
        bool mark;
        int index;
    } cases[] = {
        {nullptr, true, -1}, {&deduction, false, 0}, {&deduction, true, 1}, {&accrual, false, 2}, {&accrual, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(GetDopImageIndex(c.dop, c.mark), c.index) << c.index;
    // The marked pair gives the marked-accrual index.
    T_MDop marked(&accrual, true);
    EXPECT_EQ(GetMDopImageIndex(&marked), 3);
    EXPECT_EQ(GetMDopImageIndex(nullptr), -1);
    // Index -1 gives a null icon.
    EXPECT_TRUE(DopImage(-1).isNull());
    EXPECT_FALSE(DopImage(3).isNull());
}

// Fixture without any kinds, so the picker opens on an empty list.
class DpSelectEmpty : public AppContextTest {
protected:
    void TearDown() override
    {
        FreeFormDpSelect();
        AppContextTest::TearDown();
    }
    ModalScript modal;
};

TEST_F(DpSelectEmpty, EnterWithNoLineIsCancel)
{
    // Set to 7 to show that a cancelled empty pick leaves it alone.
    AppContext().LastDopNum = 7;
    modal.Next<TFormDpSelect>([](TFormDpSelect& f) {
        EXPECT_TRUE(f.ShownDops().isEmpty());
        // Return with no current line counts as cancel: -1 is returned and LastDopNum stays 7.
        QTest::keyClick(f.lvt, Qt::Key_Return);
    });
    EXPECT_EQ(SelectDop(dfAccruals, QString(), 7, 1), -1);
    EXPECT_EQ(AppContext().LastDopNum, 7);
}

} // namespace
