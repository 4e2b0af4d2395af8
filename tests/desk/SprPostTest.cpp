// The posts and categories books: numbering of a new row, the dropped empty
// row, the delete question, the picker, and the list seen after closing.

#include "desk/SprPost.h"
#include "data/DatModl.h"
#include "data/PostList.h"
#include "data/Rights.h"
#include "foundation/ui/grids/DBGrid.h"
#include "foundation_ui/UiTestHelpers.h"
#include "support/DataFolderFixture.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

class SprPostTest : public AppContextTest {
protected:
    void SetUp() override
    {
        AppContextTest::SetUp();
        // Both tables are emptied and refreshed, so each test begins with no posts and no
        // categories in the cursors.
        DM()->tbaPost.EmptyTable();
        DM()->tbaCtgr.EmptyTable();
        DM()->tbaPost.Refresh();
        DM()->tbaCtgr.Refresh();
    }
    void AddPost(int num, const QString& naim)
    {
        // Stores a post under a given number, for the tests that need rows before the form opens.
        AppendRecordValues(DM()->tbaPost, num, {QStringLiteral("NAIM")}, {Variant(naim)});
    }
    static int Rows(Cursor& c) { return c.RecordCount(); }
    // Finds the tool button by its object name.
    static void Click(TFormSprCode& f, const char* name) { f.findChild<QToolButton*>(name)->click(); }
};

TEST_F(SprPostTest, APostAddedToAnEmptyTableGetsNumberOneAndAnUntouchedNewRowIsDropped)
{
    ScriptedMessages msgs;
    TFormSprPost form;
    ASSERT_TRUE(ShowActive(&form));
    Click(form, "sbAdd");
    ASSERT_TRUE(form.EditMode());
    // Adding puts the cursor in insert state with a new row that has a number but no name yet.
    EXPECT_EQ(DM()->tbaPost.State(), CursorState::Insert);
    EXPECT_EQ(form.CurrentNum(), 1);
    // Nothing typed: leaving edit mode drops the row.
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    EXPECT_FALSE(form.EditMode());
    EXPECT_TRUE(form.isVisible()) << "Esc leaves edit mode before it closes the book";
    EXPECT_EQ(Rows(DM()->tbaPost), 0);

    Click(form, "sbAdd");
    Type(QStringLiteral("Инженер"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    Click(form, "sbChange"); // another action leaves edit mode first
    Click(form, "sbAdd");
    // The first stored post took number 1, so the next one gets 2.
    EXPECT_EQ(form.CurrentNum(), 2);
    Type(QStringLiteral("Бухгалтер"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    SaveScreenshot(&form, QStringLiteral("desk_spr_post"));
    // Leaving edit mode posts the row being typed, so the list below reads both posts.
    form.LeaveEditMode();
    form.hide();
    T_PostList posts;
    posts.Load();
    ASSERT_EQ(posts.Count(), 2);
    // The list comes in name order, yet NameOf looks up by number: the post typed first still has
    // number 1.
    EXPECT_EQ(posts[0]->Naim, QStringLiteral("Бухгалтер")) << "name order";
    EXPECT_EQ(posts.NameOf(1), QStringLiteral("Инженер"));
    EXPECT_EQ(posts.IndexOfNum(3), -1);
}

TEST_F(SprPostTest, DeleteAsksTheExactQuestionAndNoKeepsTheRow)
{
    AddPost(4, QStringLiteral("Слесарь"));
    ScriptedMessages msgs;
    // The question shows the post's number in brackets and its name in quotes; No keeps the row.
    msgs.Expect(MsgKind::ConfirmDelete)
        .Title(QStringLiteral("Вы действительно хотите удалить указанную должность?\r\n[4]  \"Слесарь\"\r\n"))
        .No();
    msgs.Expect(MsgKind::ConfirmDelete).Yes();
    TFormSprPost form;
    // The form is never shown; its buttons act on the current row of the shared cursor all the
    // same.
    Click(form, "sbDel");
    EXPECT_EQ(Rows(DM()->tbaPost), 1);
    Click(form, "sbDel");
    EXPECT_EQ(Rows(DM()->tbaPost), 0);
}

TEST_F(SprPostTest, ADuplicateNumberIsRefusedAndOverwritesNothing)
{
    AddPost(1, QStringLiteral("Токарь"));
    AddPost(2, QStringLiteral("Слесарь"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Containing(QStringLiteral("1"));
    TFormSprPost form;
    // On the last row, "Слесарь" with number 2, which is then given the number already held by
    // "Токарь".
    DM()->tbaPost.Last();
    form.Change();
    DM()->tbaPost.FieldByName(QStringLiteral("NUM")).SetInteger(1);
    // The refused post shows the error and keeps the row in edit state.
    EXPECT_FALSE(RunGuarded([&] { form.LeaveEditMode(); }));
    EXPECT_TRUE(form.EditMode());
    // Cancel drops the refused change, so storage keeps both posts under their own numbers.
    DM()->tbaPost.Cancel();
    T_PostList posts;
    posts.Load();
    EXPECT_EQ(posts.NameOf(1), QStringLiteral("Токарь"));
    EXPECT_EQ(posts.NameOf(2), QStringLiteral("Слесарь"));
}

TEST_F(SprPostTest, ThePickerAnswersTheChosenNumberOnEnterAndNothingOnEsc)
{
    AddPost(3, QStringLiteral("Водитель"));
    AddPost(5, QStringLiteral("Агроном"));
    ScriptedMessages msgs;
    ModalScript modal;
    modal.Next<TFormSprPost>([](TFormSprPost& f) {
        f.Grid()->setFocus();
        // The picker opens on the number passed in, 3; Down moves to 5 and Enter returns it.
        EXPECT_EQ(f.CurrentNum(), 3) << "starts on the given number";
        QTest::keyClick(f.Grid(), Qt::Key_Down);
        QTest::keyClick(f.Grid(), Qt::Key_Return);
    });
    qint32 num = 3;
    EXPECT_TRUE(SelectPost(num));
    EXPECT_EQ(num, 5);

    modal.Next<TFormSprPost>([](TFormSprPost& f) {
        f.Grid()->setFocus();
        QTest::keyClick(f.Grid(), Qt::Key_Down);
        QTest::keyClick(f.Grid(), Qt::Key_Escape);
    });
    // Esc returns false and leaves num as it was, though the cursor had moved.
    EXPECT_FALSE(SelectPost(num));
    EXPECT_EQ(num, 5);
}

TEST_F(SprPostTest, TheCategoriesBookNeedsItsRightAndReloadsTheListOnClose)
{
    ScriptedMessages msgs;
    // Every right is granted except the categories book, so opening it only shows an error.
    SetRightsPolicy([](quint8 op) { return op != opCategoriesBook; });
    msgs.Expect(MsgKind::Error);
    T_CtgrList ctgrs;
    EXPECT_FALSE(RunGuarded([&] { ShowSprCtgr(&ctgrs); }));
    // The empty policy set here ends the refusal for the rest of the test.
    SetRightsPolicy({});

    ModalScript modal;
    modal.Next<TFormSprCtgr>([](TFormSprCtgr& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Справочник категорий"));
        f.Add();
        f.Grid()->setFocus();
        f.Grid()->SetSelectedIndex(1);
        f.Grid()->Model()->SetCellText(1, QStringLiteral("Высшая"));
        SaveScreenshot(&f, QStringLiteral("desk_spr_ctgr"));
        ScriptedMessages save;
        // Closing with an unsaved row asks to save it, naming the book and the new category's
        // number 1; Yes stores it.
        save.Expect(MsgKind::SaveChanges).Details(QStringLiteral("Справочник категорий :\r\nзапись №1")).Yes();
        f.findChild<QPushButton*>("btClose")->click();
    });
    ShowSprCtgr(&ctgrs);
    // The list passed in is filled again after the book closes and holds the new category.
    ASSERT_EQ(ctgrs.Count(), 1);
    EXPECT_EQ(ctgrs.NameOf(1), QStringLiteral("Высшая"));
}

// "Добавить" keeps the book's order (by name); No on closing stores nothing
// of the row being typed and loses none before it.
TEST_F(SprPostTest, AddingKeepsTheBooksOrderAndNoOnClosingStoresNothing)
{
    // "Прочие", number 1, already stored, so "Водители" must sort in front of it.
    AppendRecordValues(DM()->tbaCtgr, 1, {QStringLiteral("NAIM")}, {Variant(QStringLiteral("Прочие"))});
    ScriptedMessages msgs;
    TFormSprCtgr form;
    ASSERT_TRUE(ShowActive(&form));
    // The second Add stores "Водители" before it adds a row, so only "Стор" is still being typed.
    for (const QString& name : {QStringLiteral("Водители"), QStringLiteral("Стор")}) {
        Click(form, "sbAdd");
        Type(name);
    }
    // Row 0 holds "Водители", ahead of "Прочие", which keeps the order by name.
    EXPECT_EQ(form.Grid()->Model()->CellText(0, 1), QStringLiteral("Водители"));
    msgs.Expect(MsgKind::SaveChanges).No();
    CloseLikeWindowManager(&form);
    // "Прочие" and "Водители" remain; the unsaved "Стор" is not stored.
    EXPECT_EQ(Rows(DM()->tbaCtgr), 2);
}

} // namespace
