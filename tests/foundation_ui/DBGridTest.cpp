// The data-aware grid as a clerk uses it on the program's own tables: new
// rows typed in and posted by leaving them, Esc, the Boolean "Да"/"Нет"
// column, a refused key, the grid following its cursor and a master.

#include "foundation/ui/grids/DBGrid.h"
#include "UiTestHelpers.h"
#include "data/TableCatalogue.h"
#include "db/DbTestSupport.h"
#include "db/Session.h"
#include "db/Sqlite.h"
#include "db/Transaction.h"
#include "foundation/ui/base/FormFuncs.h"
#include "platform/SysUtils.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace {

void CreateCatalogueTable(const char* name)
{
    // ASSERT_GE returns from this void helper on a table name unknown to the catalogue; the test
    // then goes on without the table.
    const int number = TableStructures().NumberOf(QString::fromLatin1(name));
    ASSERT_GE(number, 0) << name;
    TableStructures()[number].CreateTable();
}

// NUM -> NAIM of a table, read through a cursor of its own.
std::map<int, QString> ReadNames(const char* table)
{
    // A separate cursor reads only what has been posted, so tests can tell stored rows from a row
    // still being typed in the grid's cursor. A repeated NUM would overwrite the earlier name in
    // the map.
    std::map<int, QString> out;
    Cursor c(QString::fromLatin1(table));
    c.Open();
    for (c.First(); !c.Eof(); c.Next())
        out[c[QStringLiteral("NUM")].AsInteger()] = c[QStringLiteral("NAIM")].AsString();
    return out;
}

// grab() takes one window: the drop-down list is painted over the dialog.
void SaveWithPopup(QWidget* window, QWidget* popup, const QString& name)
{
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    // The popup is its own top-level window, so its grab is drawn at the difference between its
    // global origin and the dialog's.
    painter.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), popup->grab());
    painter.end();
    EXPECT_TRUE(shot.save(TestArtifactsDir() + QStringLiteral("/") + name + QStringLiteral(".png")));
}

// A window with a data grid (and an edit to move the focus to) over a table
// of a temporary data folder.
class DBGridTest : public DataFolderTest {
protected:
    void TearDown() override
    {
        // The dialog and its grids are destroyed before the cursors they were given through
        // SetDataSet, and the base TearDown runs last.
        dialog.reset();
        cursors.clear();
        DataFolderTest::TearDown();
    }

    void FillPosts(int count)
    {
        CreateCatalogueTable("POST");
        Cursor c(QStringLiteral("POST"));
        c.Open();
        for (int num = 1; num <= count; ++num) {
            c.Append();
            c[QStringLiteral("NUM")].SetInteger(num);
            // Names are zero-padded to two digits: num 3 gives "Должность 03", the text the tests
            // compare.
            c[QStringLiteral("NAIM")].SetString(QStringLiteral("Должность %1").arg(num, 2, 10, QLatin1Char('0')));
            c.Post();
        }
    }

    Cursor* OpenCursor(const char* table, const char* index = "")
    {
        // The fixture owns every cursor it opens, so the raw pointers handed to grids stay valid
        // until TearDown.
        cursors.push_back(std::make_unique<Cursor>(QString::fromLatin1(table)));
        Cursor* c = cursors.back().get();
        c->SetIndexName(QString::fromLatin1(index));
        c->Open();
        return c;
    }

    // The dialog with one grid over the cursor; columns are set by the caller.
    TDBGrid* MakeGrid(Cursor* cursor, const char* name = "dgPost")
    {
        // The dialog is built once, with the edit as its only widget. Later grids are inserted at
        // count() - 1, so the edit stays last: [edit] becomes [grid, edit], then [grid1, grid2,
        // edit].
        if (!dialog) {
            dialog = std::make_unique<QDialog>();
            dialog->setObjectName(QStringLiteral("GridDialog"));
            layout = new QVBoxLayout(dialog.get());
            other = new QLineEdit(dialog.get());
            other->setObjectName(QStringLiteral("edOther"));
            layout->addWidget(other);
        }
        auto* g = new TDBGrid(dialog.get(), QString::fromLatin1(name));
        layout->insertWidget(layout->count() - 1, g);
        g->SetDataSet(cursor);
        return g;
    }

    // ShowActive must succeed, and processEvents lets the layout settle before cell positions are
    // read.
    void Show(int width = 420, int height = 220)
    {
        dialog->resize(width, height);
        ASSERT_TRUE(ShowActive(dialog.get()));
        QApplication::processEvents();
    }

    // Fills POST with the given number of rows, opens a cursor on it in the default order, adds
    // NUM (60) and NAIM (220) columns, shows the dialog and gives the grid the focus.
    TDBGrid* PostGrid(int rows = 3)
    {
        FillPosts(rows);
        post = OpenCursor("POST");
        grid = MakeGrid(post);
        grid->Columns().Add(QStringLiteral("NUM"), QStringLiteral("Номер"), 60);
        grid->Columns().Add(QStringLiteral("NAIM"), QStringLiteral("Наименование"), 220);
        Show();
        grid->setFocus();
        return grid;
    }

    // Reads the text the model shows for a cell, not the field value.
    QString Cell(int row, int column) const { return grid->Model()->CellText(row, column); }
    QString Indicator(int row) const
    {
        // The vertical header text is the row indicator: "►" for the current row, "*" for a new
        // row, "I" for a row in edit, as the tests check.
        return grid->Model()->headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    }
    QPoint CellCenter(int row, int column) const
    {
        // visualRect is only meaningful for a row on screen; the clicks in these tests stay within
        // the first rows.
        return grid->visualRect(grid->Model()->index(row, column)).center();
    }
    void ClickCell(int row, int column)
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, CellCenter(row, column));
    }

    std::unique_ptr<QDialog> dialog;
    QVBoxLayout* layout = nullptr;
    QLineEdit* other = nullptr;
    std::vector<std::unique_ptr<Cursor>> cursors;
    Cursor* post = nullptr;
    TDBGrid* grid = nullptr;
};

} // namespace

TEST_F(DBGridTest, ShowsTheRowsAndTheViewAndTheCursorFollowEachOther)
{
    ScriptedMessages msgs;
    PostGrid(3);
    EXPECT_EQ(grid->objectName(), QStringLiteral("dgPost"));
    ASSERT_EQ(grid->Model()->rowCount(), 3);
    ASSERT_EQ(grid->Model()->columnCount(), 2);
    EXPECT_EQ(grid->Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Наименование"));
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Должность 03"));
    EXPECT_EQ(grid->Model()->data(grid->Model()->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
        int(Qt::AlignRight))
        << "numbers are right-aligned";
    // At start the cursor is on the first record, so row 0 carries the current-row mark.
    EXPECT_EQ(Indicator(0), QStringLiteral("►"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    SaveScreenshot(dialog.get(), QStringLiteral("dbgrid_posts"));

    // Moving the cursor by code moves the grid's current row and its indicator.
    post->Last();
    EXPECT_EQ(grid->currentIndex().row(), 2) << "the view follows the cursor";
    EXPECT_EQ(Indicator(2), QStringLiteral("►"));
    EXPECT_EQ(Indicator(0), QString());

    // Clicking row 1 moves the cursor to its record, NUM 2.
    ClickCell(1, 1);
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 2) << "the cursor follows the view";
    Press(Qt::Key_Up);
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 1);
    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 2);
}

TEST_F(DBGridTest, ANameTypedInANewRowIsPostedWhenTheClerkLeavesTheRow)
{
    ScriptedMessages msgs;
    PostGrid(3);
    post->Last();
    // Down from the last row opens an insert row below it; the model then has 4 rows.
    Press(Qt::Key_Down); // below the last row: a new row
    ASSERT_EQ(post->State(), CursorState::Insert);
    ASSERT_EQ(grid->Model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(Indicator(3), QStringLiteral("*"));

    Type(QStringLiteral("7"));
    ASSERT_TRUE(grid->EditorMode()) << "a typed character opens the editor";
    // Tab moves the typed "7" out of the editor into the NUM field of the new row and goes on to
    // NAIM.
    Press(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    Type(QStringLiteral("Экономист"));
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("Экономист"));
    SaveScreenshot(dialog.get(), QStringLiteral("dbgrid_new_row"));
    EXPECT_TRUE(ReadNames("POST").count(7) == 0) << "nothing is written before the row is left";

    // Leaving the row posts it: the cursor returns to Browse with the row above (NUM 3) current,
    // and the table now holds 4 rows.
    Press(Qt::Key_Up);
    EXPECT_EQ(post->State(), CursorState::Browse);
    const auto names = ReadNames("POST");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names.at(7), QStringLiteral("Экономист"));
    EXPECT_EQ(grid->Model()->rowCount(), 4);
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 3) << "the clerk went up to the row above";
    EXPECT_EQ(Cell(3, 1), QStringLiteral("Экономист"));
    // The model is read again after the post, yet the column widths and the current column are
    // kept.
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(1), 220) << "the rows read again keep the column widths";
    EXPECT_EQ(grid->currentIndex().column(), 1) << "and the column";
    EXPECT_EQ(msgs.Log().size(), 0);
}

// A posted row stays where it was typed until the clerk leaves the grid.
TEST_F(DBGridTest, InsertPutsTheNewRowBeforeTheCurrentOneAndItSortsIntoPlaceWhenTheGridIsLeft)
{
    ScriptedMessages msgs;
    PostGrid(3);
    // Insert on row 1 places the new row at index 1 and pushes the record with NUM 2 down to index
    // 2.
    ClickCell(1, 0);
    Press(Qt::Key_Insert);
    ASSERT_EQ(post->State(), CursorState::Insert);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("2")) << "the current row moved down";
    Type(QStringLiteral("10"));
    Press(Qt::Key_Tab);
    Type(QStringLiteral("Кассир"));
    // Down posts row 10 and goes to NUM 2, which is now index 2 because the new row still sits at
    // index 1.
    Press(Qt::Key_Down); // leaves the row: posted, then the row below
    EXPECT_EQ(ReadNames("POST").at(10), QStringLiteral("Кассир"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("10")) << "the posted row stays where it was typed";
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 2) << "the row that was below the new one";
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // Once the grid loses focus the rows are read in index order 1, 2, 3, 10; NUM 10 moves to
    // index 3 and the current record, NUM 2, is at index 1.
    other->setFocus();
    EXPECT_EQ(Cell(3, 0), QStringLiteral("10")) << "the new row takes its place in the index order";
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

// Tab walks the cells row by row, keeping the typing, and never goes round
// from the last cell to the top (nor Shift+Tab from the first cell): Down
// begins the next row.
TEST_F(DBGridTest, TabWalksTheRowsAndStopsAtTheEnds)
{
    ScriptedMessages msgs;
    PostGrid(3);
    ClickCell(1, 1);
    Type(QStringLiteral("Z"));
    // Tab from the last column goes to the first cell of the next row, and leaving row 1 posts its
    // "Z".
    Press(Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->Model()->index(2, 0));
    EXPECT_EQ(ReadNames("POST").at(2), QStringLiteral("Z"));
    // The first Tab reaches (2, 1), the last cell of the last row; the second stays there.
    Press(Qt::Key_Tab);
    Press(Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->Model()->index(2, 1));
    Press(Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex(), grid->Model()->index(3, 0)) << "Down begins a new row at its first cell";
    ClickCell(0, 0);
    // Shift+Tab at the first cell stays put.
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex(), grid->Model()->index(0, 0));
}

TEST_F(DBGridTest, EscFirstDiscardsTheTypedTextThenTheNewRow)
{
    ScriptedMessages msgs;
    PostGrid(3);
    // Insert on row 0 opens an empty new row at index 0.
    Press(Qt::Key_Insert);
    Type(QStringLiteral("9"));
    Press(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(post->State(), CursorState::Insert) << "the first Esc takes back the typing only";
    EXPECT_EQ(Cell(0, 0), QString());
    Press(Qt::Key_Escape);
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(grid->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));

    // Text stored with Enter is discarded with the row by one Esc.
    ClickCell(2, 1);
    Type(QStringLiteral("Директор"));
    // Return stores the text in the field without posting, so the row is in Edit.
    Press(Qt::Key_Return);
    EXPECT_EQ(post->State(), CursorState::Edit);
    EXPECT_EQ(Indicator(2), QStringLiteral("I"));
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Директор"));
    // With nothing left in the editor, one Esc cancels the whole row edit and the stored table
    // keeps the old name.
    Press(Qt::Key_Escape);
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Должность 03"));
    EXPECT_EQ(ReadNames("POST").at(3), QStringLiteral("Должность 03"));

    // With no row in edit state Esc goes on to the window.
    ClickCell(0, 0);
    // The row is in Browse, so Esc reaches the dialog and rejects it.
    Press(Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(DBGridTest, TypedTextTakesEscBeforeTheWindow)
{
    ScriptedMessages msgs;
    PostGrid(3);
    // The grid in a window that takes Esc itself (leaving edit mode, closing).
    EscPreviewForm form(grid);
    ASSERT_TRUE(ShowActive(&form));
    grid->setFocus();
    ClickCell(1, 1);
    Type(QStringLiteral("Дир"));
    ASSERT_TRUE(grid->EditorMode());
    // Because typed text is pending, the grid takes this Esc itself and only discards the typing.
    Press(Qt::Key_Escape);
    EXPECT_EQ(form.escapes, 0) << "the window never saw the Esc";
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Должность 02"));
    // Nothing typed: Esc is the window's again.
    Press(Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    Press(Qt::Key_Escape);
    EXPECT_EQ(form.escapes, 1);
    EXPECT_EQ(ReadNames("POST").at(2), QStringLiteral("Должность 02"));
}

TEST_F(DBGridTest, AnUntouchedNewRowIsDroppedAndNeverFollowedByAnother)
{
    ScriptedMessages msgs;
    PostGrid(2);
    post->Last();
    Press(Qt::Key_Down);
    ASSERT_EQ(post->State(), CursorState::Insert);
    // A second Down on a new row with nothing typed adds no further row.
    Press(Qt::Key_Down);
    EXPECT_EQ(grid->Model()->rowCount(), 3) << "Down on an untouched new row adds no second one";
    // Leaving the untouched row drops it; nothing reaches the table.
    Press(Qt::Key_Up);
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(grid->Model()->rowCount(), 2);
    EXPECT_EQ(ReadNames("POST").size(), 2u);

    // Leaving the grid drops it too.
    Press(Qt::Key_Insert);
    ASSERT_EQ(post->State(), CursorState::Insert);
    other->setFocus();
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(grid->Model()->rowCount(), 2);
}

TEST_F(DBGridTest, AKeyViolationIsShownAndTheRowStaysInEditUntilMended)
{
    ScriptedMessages msgs;
    PostGrid(3);
    Press(Qt::Key_Insert);
    // NUM 2 already exists, so posting this row breaks the key.
    Type(QStringLiteral("2"));
    Press(Qt::Key_Tab);
    Type(QStringLiteral("Дубль"));
    msgs.Expect(MsgKind::Error)
        .Details(QStringLiteral("Нарушение уникальности ключа: в таблице POST уже есть запись с ключом 2"));
    Press(Qt::Key_Down);
    // VerifyAndClear checks that exactly the expected error arrived.
    msgs.VerifyAndClear();
    EXPECT_EQ(post->State(), CursorState::Insert) << "the row is kept";
    // The new row was opened on row 0 and the clerk is kept on it.
    EXPECT_EQ(grid->currentIndex().row(), 0) << "the clerk stays on it";
    EXPECT_EQ(Indicator(0), QStringLiteral("*"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Дубль"));
    EXPECT_EQ(ReadNames("POST").at(2), QStringLiteral("Должность 02")) << "nothing overwritten";

    Press(Qt::Key_Left);
    // Typing "8" in the NUM cell replaces the duplicate key 2 with 8.
    Type(QStringLiteral("8"));
    // With the new row at index 0 the grid has 4 rows; going to index 3 posts the mended row.
    ClickCell(3, 1); // another row: posted now
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(ReadNames("POST").at(8), QStringLiteral("Дубль"));
    EXPECT_EQ(msgs.Log().size(), 0);
}

TEST_F(DBGridTest, ATextTheFieldRefusesKeepsTheClerkInTheCell)
{
    ScriptedMessages msgs;
    BeepCounter beeps;
    PostGrid(3);
    ClickCell(1, 0);
    // The "x" is refused (one beep); "-" passes as a typed character, leaving "1-" in the editor.
    Type(QStringLiteral("1x-"));
    EXPECT_EQ(beeps.count, 1) << "a letter in a number column is refused as it is typed";
    const QString refused = QStringLiteral("Поле \"Номер, строка 2\": \"1-\" не является целым числом");
    msgs.Expect(MsgKind::Error).Title(QStringLiteral("Неверное значение")).Details(refused);
    // The refusal comes when the text is stored: Return gives an error with this title and keeps
    // the editor open.
    Press(Qt::Key_Return);
    msgs.VerifyAndClear();
    ASSERT_TRUE(grid->EditorMode()) << "Enter with a refused text keeps the editor";
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("1-"));

    msgs.Expect(MsgKind::Error).Details(refused);
    // Down stores the same refused text, so the same message appears and the current row does not
    // change.
    Press(Qt::Key_Down);
    msgs.VerifyAndClear();
    EXPECT_EQ(grid->currentIndex().row(), 1) << "no move with a refused text";
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("1-"));
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 2);

    // The first Esc drops the typing and the second the row's edit, leaving the three stored rows
    // unchanged.
    Press(Qt::Key_Escape);
    Press(Qt::Key_Escape);
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(ReadNames("POST").size(), 3u);
}

TEST_F(DBGridTest, LeavingTheGridStoresTheTypedTextAndARefusedTextCallsTheClerkBack)
{
    ScriptedMessages msgs;
    PostGrid(3);
    ClickCell(1, 1);
    Type(QStringLiteral("Кладовщик"));
    // Losing the focus moves the typed text into the field; the row stays in Edit, unposted.
    other->setFocus();
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(post->State(), CursorState::Edit) << "stored in the field; the window posts when it is done";
    EXPECT_EQ((*post)[QStringLiteral("NAIM")].AsString(), QStringLiteral("Кладовщик"));

    grid->setFocus();
    Press(Qt::Key_Left);
    Type(QStringLiteral("-"));
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Поле \"Номер, строка 2\": \"-\" не является целым числом"));
    // A refused text when the grid loses focus shows the error and pulls the focus back into the
    // cell.
    other->setFocus();
    msgs.VerifyAndClear();
    // The check follows processEvents, so the return of the focus may come through queued events.
    QApplication::processEvents();
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(QApplication::focusWidget(), grid->InplaceEditor()) << "back in the cell";
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("-"));

    // The click on another row that takes the focus says it once.
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Поле \"Номер, строка 2\": \"-\" не является целым числом"));
    // A click on another row both takes the focus and asks to move, yet only one message appears
    // and the cursor stays on NUM 2.
    ClickCell(2, 0);
    msgs.VerifyAndClear();
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);
}

TEST_F(DBGridTest, ABooleanColumnShowsAndTogglesDaAndNet)
{
    ScriptedMessages msgs;
    CreateCatalogueTable("SP");
    {
        Cursor c(QStringLiteral("SP"));
        c.Open();
        const QStringList names{QStringLiteral("Бухгалтерия"), QStringLiteral("Цех №1"), QStringLiteral("Склад")};
        for (int i = 0; i < names.size(); ++i) {
            c.Append();
            c[QStringLiteral("NUM")].SetInteger(i + 1);
            c[QStringLiteral("NAIM")].SetString(names[i]);
            // Only the third department (Склад) is stored with DELETED true.
            c[QStringLiteral("DELETED")].SetBoolean(i == 2);
            c.Post();
        }
    }
    Cursor* sp = OpenCursor("SP");
    grid = MakeGrid(sp, "dgPodr");
    grid->Columns().Add(QStringLiteral("NUM"), QStringLiteral("Номер"), 50);
    grid->Columns().Add(QStringLiteral("NAIM"), QStringLiteral("Подразделение"), 160);
    grid->Columns().Add(QStringLiteral("DELETED"), QStringLiteral("Удалено"), 80);
    Show(360, 200);
    grid->setFocus();
    // A Boolean field gets a pick list of "Да" and "Нет" without any setup by the test.
    EXPECT_EQ(grid->Columns()[2].PickList(), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("Нет"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("Да"));

    // A double click takes the next value of the list.
    DoubleClick(grid->viewport(), CellCenter(0, 2));
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(grid->InplaceEditor()->EditStyle(), esPickList);
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("Да"));
    EXPECT_EQ(sp->State(), CursorState::Edit);
    // Leaving the row posts it; a separate cursor finds key 1 with DELETED true.
    Press(Qt::Key_Down); // leaves the row
    Cursor check(QStringLiteral("SP"));
    check.Open();
    ASSERT_TRUE(check.FindKey({Variant(1)}));
    EXPECT_TRUE(check[QStringLiteral("DELETED")].AsBoolean());
    EXPECT_EQ(Cell(0, 2), QStringLiteral("Да"));

    // Alt+Down opens the list under the editor; Down and Enter pick "Нет".
    ClickCell(2, 2);
    grid->SetEditorMode(true);
    ASSERT_TRUE(grid->EditorMode());
    // Alt+Down opens the list with the shown value preselected and its top at or below the
    // editor's bottom edge, within one pixel.
    Press(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(grid->InplaceEditor()->ListVisible());
    QListWidget* list = grid->InplaceEditor()->PickList();
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Да")) << "the value shown is preselected";
    EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(),
        grid->InplaceEditor()->mapToGlobal(QPoint(0, grid->InplaceEditor()->height())).y() - 1);
    Press(Qt::Key_Down);
    SaveWithPopup(dialog.get(), list, QStringLiteral("dbgrid_boolean_picklist"));
    // Return in the list takes "Нет" into the editor and closes the list.
    Press(Qt::Key_Return);
    EXPECT_FALSE(grid->InplaceEditor()->ListVisible());
    EXPECT_EQ(grid->InplaceEditor()->text(), QStringLiteral("Нет"));
    // The offscreen platform activates every window it shows, the list too.
    ASSERT_TRUE(ShowActive(dialog.get()));
    // The editor must hold the focus again for the next Return to reach it.
    ASSERT_EQ(QApplication::focusWidget(), grid->InplaceEditor());
    // This Return stores "Нет" in the field; the row is still only in Edit.
    Press(Qt::Key_Return);
    EXPECT_EQ(Cell(2, 2), QStringLiteral("Нет"));
    EXPECT_EQ(sp->State(), CursorState::Edit);

    // Typed texts are taken by their beginning, in either case.
    ClickCell(1, 2);
    // Refresh lets the check cursor see the row posted by the move to row 1.
    check.Refresh();
    ASSERT_TRUE(check.FindKey({Variant(3)}));
    EXPECT_FALSE(check[QStringLiteral("DELETED")].AsBoolean()) << "posted when the clerk went to row 2";
    // A typed text is matched by its start in either case: "д" gives "Да", while "q" matches
    // neither value.
    Type(QStringLiteral("д"));
    Press(Qt::Key_Return);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Да"));
    Type(QStringLiteral("q"));
    msgs.Expect(MsgKind::Error)
        .Details(QStringLiteral("Поле \"Удалено, строка 2\": \"q\" - ожидается \"Да\" или \"Нет\""));
    Press(Qt::Key_Return);
    msgs.VerifyAndClear();
    Press(Qt::Key_Escape);
    // The first Esc drops the refused typing and the second cancels the row's edit, so the cell
    // shows its stored "Нет" again.
    Press(Qt::Key_Escape);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("Нет"));
}

TEST_F(DBGridTest, TheDetailGridFollowsItsMaster)
{
    ScriptedMessages msgs;
    CreateCatalogueTable("PNT");
    CreateCatalogueTable("PN");
    {
        Cursor pnt(QStringLiteral("PNT"));
        pnt.Open();
        Cursor pn(QStringLiteral("PN"));
        pn.Open();
        int num = 0;
        // Type t gets t detail rows, with NUM running from 1 to 6, DATEBEG in 2020 + k and FYEAR
        // true for even k. Type 3 therefore has 2020, 2021, 2022 with Да, Нет, Да.
        for (int tip = 1; tip <= 3; ++tip) {
            pnt.Append();
            pnt[QStringLiteral("TIP")].SetInteger(tip);
            pnt[QStringLiteral("NAIM")].SetString(QStringLiteral("Тип %1").arg(tip));
            pnt.Post();
            for (int k = 0; k < tip; ++k) {
                pn.Append();
                pn[QStringLiteral("NUM")].SetInteger(++num);
                pn[QStringLiteral("TIP")].SetInteger(tip);
                pn[QStringLiteral("DATEBEG")].SetDateTime(StrToDate(QStringLiteral("01.01.%1").arg(2020 + k)));
                pn[QStringLiteral("FYEAR")].SetBoolean(k % 2 == 0);
                pn.Post();
            }
        }
    }
    Cursor* types = OpenCursor("PNT");
    // The detail is opened on its TIP index and linked to the master by TIP, so it shows only the
    // rows of the master's current type.
    Cursor* tables = OpenCursor("PN", "TIP");
    tables->SetMasterSource(types, QStringLiteral("TIP"));
    TDBGrid* master = MakeGrid(types, "dgType");
    master->Columns().Add(QStringLiteral("NAIM"), QStringLiteral("Тип ПН"), 150);
    grid = MakeGrid(tables, "dgDate");
    grid->Columns().Add(QStringLiteral("DATEBEG"), QStringLiteral("Дата"), 90);
    grid->Columns().Add(QStringLiteral("FYEAR"), QStringLiteral("Годовое"), 70);
    Show(300, 360);
    // The master starts on type 1, which has one row.
    ASSERT_EQ(grid->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("01.01.2020"));

    // Clicking master row 2 selects type 3: three rows, and row 1 (k = 1) shows "Нет".
    QTest::mouseClick(
        master->viewport(), Qt::LeftButton, {}, master->visualRect(master->Model()->index(2, 0)).center());
    EXPECT_EQ((*types)[QStringLiteral("TIP")].AsInteger(), 3);
    ASSERT_EQ(grid->Model()->rowCount(), 3) << "a click on the master shows its rows";
    EXPECT_EQ(Cell(2, 0), QStringLiteral("01.01.2022"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("Нет"));
    EXPECT_EQ(grid->currentIndex().row(), 0);
    SaveScreenshot(dialog.get(), QStringLiteral("dbgrid_master_detail"));

    // Prior by code moves the master view to row 1 (type 2) and reloads the detail with two rows.
    types->Prior(); // the master moved by code
    EXPECT_EQ(master->currentIndex().row(), 1);
    ASSERT_EQ(grid->Model()->rowCount(), 2);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("01.01.2021"));

    // A row typed into the detail takes the master's key.
    grid->setFocus();
    post = tables;
    // Only the date is typed; the row posted by Up takes TIP 2 from the master, which makes three
    // rows of type 2.
    Press(Qt::Key_Insert);
    Type(QStringLiteral("01.07.2024"));
    Press(Qt::Key_Up);
    EXPECT_EQ(grid->Model()->rowCount(), 3);
    Cursor check(QStringLiteral("PN"));
    check.Open();
    int ofType2 = 0;
    for (check.First(); !check.Eof(); check.Next())
        ofType2 += check[QStringLiteral("TIP")].AsInteger() == 2 ? 1 : 0;
    EXPECT_EQ(ofType2, 3);
    EXPECT_EQ(msgs.Log().size(), 0);

    // A detail row the master's move cannot post: the error is shown and
    // each view stands where its cursor stands.
    Press(Qt::Key_Insert);
    // A NUM column is added so a key can be typed; "1" is a NUM that already exists.
    grid->Columns().Add(QStringLiteral("NUM"), QStringLiteral("Номер"), 50);
    Press(Qt::Key_End); // the NUM column
    Type(QStringLiteral("1"));
    Press(Qt::Key_Return);
    msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Нарушение уникальности ключа"));
    // Moving the master tries to post the detail row; this fails on the key.
    QTest::mouseClick(
        master->viewport(), Qt::LeftButton, {}, master->visualRect(master->Model()->index(0, 0)).center());
    msgs.VerifyAndClear();
    // RecNo counts from 1 and rows from 0, so each view must match its own cursor even though the
    // post failed.
    EXPECT_EQ(master->currentIndex().row(), types->RecNo() - 1);
    EXPECT_EQ(tables->State(), CursorState::Insert) << "the detail row is kept";
    EXPECT_EQ(grid->currentIndex().row(), grid->Model()->CursorRow());
    // Cancel drops the kept insert so the test ends with the detail in Browse.
    tables->Cancel();
}

TEST_F(DBGridTest, RangesRefreshTheViewAndDisabledControlsKeepItQuiet)
{
    ScriptedMessages msgs;
    PostGrid(10);
    // The range is inclusive at both ends: keys 3..5 give three rows, the first being 3.
    post->SetRange({Variant(3)}, {Variant(5)});
    ASSERT_EQ(grid->Model()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("3"));
    post->CancelRange();
    EXPECT_EQ(grid->Model()->rowCount(), 10);

    // Row 4 holds NUM 5; with controls disabled the view must stay there.
    ClickCell(4, 1);
    TDBGridModel* model = grid->Model();
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserts(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moves(model, &TDBGridModel::CursorRowChanged);
    // While controls are disabled the model emits no reset, change, insert or cursor-row signal,
    // even for 30 appends and a First.
    post->DisableControls();
    for (int num = 11; num <= 40; ++num) {
        post->Append();
        (*post)[QStringLiteral("NUM")].SetInteger(num);
        post->Post();
    }
    post->First();
    // Repainting during the bulk work reads no new data from the cursor.
    grid->viewport()->repaint(); // painting meanwhile reads nothing new
    EXPECT_EQ(resets.count() + changes.count() + inserts.count() + moves.count(), 0);
    EXPECT_EQ(grid->currentIndex().row(), 4);
    // EnableControls gives one reset: the model then shows all 40 rows with the current row where
    // the cursor was left, the first.
    post->EnableControls();
    EXPECT_EQ(resets.count(), 1) << "one refresh at the end of the bulk work";
    EXPECT_EQ(model->rowCount(), 40);
    EXPECT_EQ(grid->currentIndex().row(), 0) << "where the cursor was left";
}

TEST_F(DBGridTest, CtrlDeleteAsksFirst)
{
    ScriptedMessages msgs;
    PostGrid(3);
    ClickCell(1, 1);
    // Answering No keeps all three rows.
    msgs.Expect(MsgKind::ConfirmDelete).Title(QStringLiteral("Удалить запись?")).No();
    Press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ReadNames("POST").size(), 3u);
    msgs.Expect(MsgKind::ConfirmDelete).Yes();
    // After Yes, NUM 2 is deleted and the cursor goes to the next record, NUM 3, now at row 1.
    Press(Qt::Key_Delete, Qt::ControlModifier);
    const auto names = ReadNames("POST");
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.count(2), 0u);
    EXPECT_EQ(grid->Model()->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1) << "the next row";
    EXPECT_EQ((*post)[QStringLiteral("NUM")].AsInteger(), 3);
}

TEST_F(DBGridTest, AReadOnlyGridTakesNoChanges)
{
    ScriptedMessages msgs;
    PostGrid(3);
    // In a read-only grid typing, Insert, Ctrl+Delete and Down past the last row all leave the
    // cursor in Browse with 3 rows.
    grid->SetReadOnly(true);
    Type(QStringLiteral("5"));
    EXPECT_FALSE(grid->EditorMode());
    Press(Qt::Key_Insert);
    Press(Qt::Key_Delete, Qt::ControlModifier);
    post->Last();
    Press(Qt::Key_Down);
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(grid->Model()->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 2) << "typing never jumps to a row";

    // Row selection (the browsing state of the income-tax book) takes none either.
    grid->SetReadOnly(false);
    // With dgRowSelect the selection covers both columns of the row, and neither typing nor Insert
    // starts an edit.
    grid->SetOptions(grid->Options().Include(TDBGrid::dgRowSelect));
    ClickCell(1, 1);
    Type(QStringLiteral("5"));
    Press(Qt::Key_Insert);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(post->State(), CursorState::Browse);
    EXPECT_EQ(grid->selectionModel()->selectedIndexes().size(), 2) << "the whole row";
    // Default options are restored before the per-column check.
    grid->SetOptions(TDBGrid::kDefaultOptions);

    // A read-only column in an editable grid.
    grid->Columns()[0].SetReadOnly(true);
    ClickCell(0, 0);
    Type(QStringLiteral("5"));
    EXPECT_FALSE(grid->EditorMode());
    Press(Qt::Key_Right);
    Type(QStringLiteral("5"));
    EXPECT_TRUE(grid->EditorMode());
}

TEST_F(DBGridTest, EnterGoesToTheDefaultButtonOrOpensTheEditor)
{
    ScriptedMessages msgs;
    PostGrid(3);
    int keys = 0;
    // The handler counts the keys the grid hands to OnKeyDown and may clear key; the test only
    // checks that the handler is called.
    grid->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) {
        ++keys;
        if (key == Qt::Key_F5)
            key = 0;
    };
    // With no default button in the dialog, Return opens the editor.
    Press(Qt::Key_Return);
    EXPECT_TRUE(grid->EditorMode()) << "no default button: Enter edits";
    Press(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_GE(keys, 1);

    // Once a default button exists, Return from the grid clicks it and accepts the dialog instead
    // of editing.
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog.get());
    ok->setDefault(true);
    layout->addWidget(ok);
    ok->show();
    grid->setFocus();
    QObject::connect(ok, &QPushButton::clicked, dialog.get(), &QDialog::accept);
    Press(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorMode());
    EXPECT_EQ(dialog->result(), QDialog::Accepted) << "the picker's Enter";
}

TEST_F(DBGridTest, TitlesAndColumnHelpersWorkOnTheGrid)
{
    ScriptedMessages msgs;
    PostGrid(3);
    QHeaderView* titles = grid->horizontalHeader();
    const int titleY = titles->geometry().center().y();
    // TitleColumnAt takes grid coordinates: the header's x plus the section position plus 5 lands
    // inside column 1, and a point 10 pixels below the header gives -1.
    const int x1 = titles->geometry().x() + titles->sectionViewportPosition(1) + 5;
    EXPECT_EQ(TitleColumnAt(grid, x1, titleY), 1);
    EXPECT_EQ(TitleColumnAt(grid, x1, titles->geometry().bottom() + 10), -1);

    int clicked = -2;
    grid->OnDblClick
        = [&](QObject*) { clicked = TitleColumnAt(grid, grid->LastMousePos().x(), grid->LastMousePos().y()); };
    DoubleClick(titles->viewport(), QPoint(titles->sectionViewportPosition(1) + 5, titles->height() / 2));
    EXPECT_EQ(clicked, 1) << "a double click on a title names its column";

    // The lower-case "naim" finds the NAIM column. Column 1 is widened so both columns fill the
    // viewport, and the column object takes the new width.
    dgColumnResize(grid, QStringLiteral("naim"));
    EXPECT_EQ(titles->sectionSize(0) + titles->sectionSize(1), grid->viewport()->width());
    EXPECT_EQ(grid->Columns()[1].Width(), titles->sectionSize(1)) << "the column keeps the width";
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("dgColumnResize: Неверное имя столбца"));
    // "USER" is not a column of this grid, so the error is shown.
    dgColumnResize(grid, QStringLiteral("USER"));
}

TEST_F(DBGridTest, DefaultColumnsAndTheBooleanTextsOfEveryGrid)
{
    ScriptedMessages msgs;
    CreateCatalogueTable("SP");
    Cursor* sp = OpenCursor("SP");
    grid = MakeGrid(sp, "dgSp");
    // With no columns added, the grid builds one column per field: SP has 8, and IndexOfField
    // finds "deleted" at 6 in either case.
    ASSERT_TRUE(grid->Columns().IsDefault());
    ASSERT_EQ(grid->Model()->columnCount(), 8) << "one column per field";
    const int deleted = grid->Columns().IndexOfField(QStringLiteral("deleted"));
    ASSERT_EQ(deleted, 6);
    EXPECT_EQ(grid->Columns()[deleted].DisplayValues(), QStringLiteral("Да;Нет"));

    // The setters return the column, so the calls chain.
    grid->Columns()[deleted].SetPickList({}).SetDisplayValues(QString());
    EXPECT_TRUE(grid->Columns()[deleted].PickList().isEmpty()) << "a form may take them away";
    // SetBooleanPickListsInAllGrids gives back the list and display texts that the form removed.
    SetBooleanPickListsInAllGrids();
    EXPECT_EQ(grid->Columns()[deleted].PickList(), (QStringList{QStringLiteral("Да"), QStringLiteral("Нет")}));
    EXPECT_EQ(grid->Columns()[deleted].DisplayValues(), QStringLiteral("Да;Нет"));

    // The first display value stands for true.
    grid->Columns()[deleted].SetDisplayValues(QStringLiteral("+;-"));
    sp->Append();
    (*sp)[QStringLiteral("DELETED")].SetBoolean(true);
    // In the empty table the appended row is row 0 and shows "+" before any post.
    EXPECT_EQ(grid->Model()->CellText(0, deleted), QStringLiteral("+")) << "the row being typed shows at once";
    sp->Cancel();
    // Index 8 is one past the last column and throws EListError.
    EXPECT_THROW(grid->Columns()[8], EListError);
}

TEST_F(DBGridTest, AnEmptyTableShowsOneBlankRowThatTypingFills)
{
    ScriptedMessages msgs;
    PostGrid(0);
    // An empty table still shows one blank row, and typing in it turns it into the insert row
    // without adding another.
    ASSERT_EQ(grid->Model()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QString());
    Type(QStringLiteral("1"));
    EXPECT_EQ(post->State(), CursorState::Insert);
    EXPECT_EQ(grid->Model()->rowCount(), 1);
    Press(Qt::Key_Tab);
    Type(QStringLiteral("Начальник"));
    // Return stores the name in the field; the Post by code then writes the row.
    Press(Qt::Key_Return);
    post->Post();
    EXPECT_EQ(ReadNames("POST").at(1), QStringLiteral("Начальник"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Начальник"));
}

TEST_F(DBGridTest, TenThousandRowsAreReadOnlyWhereTheViewLooks)
{
    ScriptedMessages msgs;
    CreateCatalogueTable("POST");
    {
        Cursor c(QStringLiteral("POST"));
        c.Open();
        // All 10000 appends go through one transaction that is committed before the grid opens.
        Transaction tx({&c});
        for (int num = 1; num <= 10000; ++num) {
            c.Append();
            c[QStringLiteral("NUM")].SetInteger(num);
            c[QStringLiteral("NAIM")].SetString(QStringLiteral("Должность %1").arg(num));
            c.Post();
        }
        tx.Commit();
    }
    // The NAIM index sorts by text, so "Должность 9999" is the last row and "Должность 10000"
    // comes before it.
    post = OpenCursor("POST", "NAIM");
    grid = MakeGrid(post);
    grid->Columns().Add(QStringLiteral("NAIM"), QStringLiteral("Наименование"), 200);
    grid->Columns().Add(QStringLiteral("NUM"), QStringLiteral("Номер"), 60);
    Show();
    grid->setFocus();
    ASSERT_EQ(grid->Model()->rowCount(), 10000);
    const int startBlocks = grid->Model()->BlocksRead();
    // BlocksRead counts the blocks the model has read; opening on 10000 rows reads at most one.
    EXPECT_LE(startBlocks, 1);

    Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ((*post)[QStringLiteral("NAIM")].AsString(), QStringLiteral("Должность 9999"));
    EXPECT_EQ(grid->currentIndex().row(), 9999);
    EXPECT_EQ(grid->currentIndex().column(), 0) << "Ctrl+End keeps the column";
    // After PageUp the cursor's RecNo, counted from 1, is the view row plus one, and its name
    // matches the cell.
    Press(Qt::Key_PageUp);
    const int row = grid->currentIndex().row();
    EXPECT_LT(row, 9999);
    EXPECT_EQ(post->RecNo(), row + 1);
    EXPECT_EQ((*post)[QStringLiteral("NAIM")].AsString(), Cell(row, 0));
    // FindKey on the NAIM index moves the view to the found record.
    post->FindKey({Variant(QStringLiteral("Должность 5000"))});
    EXPECT_EQ(grid->currentIndex().row(), post->RecNo() - 1);
    QApplication::processEvents();
    // Jumping to the end, paging and finding read at most 8 more blocks in all.
    EXPECT_LE(grid->Model()->BlocksRead() - startBlocks, 8) << "only the blocks around the rows shown";
    SaveScreenshot(dialog.get(), QStringLiteral("dbgrid_10000_rows"));
}
