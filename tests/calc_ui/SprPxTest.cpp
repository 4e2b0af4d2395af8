// The income-tax book: the first table's defaults, a second table copying
// the first, a type in use, a failed copy, the short-table warning and the
// calculation after the book closed.

#include "calc/ui/SprPx.h"
#include "calc/PN.h"
#include "data/DatModl.h"
#include "data/Rights.h"
#include "foundation/ui/edits/DateEdit.h"
#include "foundation/ui/grids/DBGrid.h"
#include "foundation_ui/UiTestHelpers.h"
#include "support/CalcBuilders.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The start of the basic scale, the first table's default tax-year start and the date the save
// question names ("от 01.01.2024").
const TDateTime kJan2024 = EncodeDate(2024, 1, 1);
const TDateTime kJul2024 = EncodeDate(2024, 7, 1);

// One PN record of a type with its PNL lines; params follow the field order read in Tables, so
// params[6] is SUM.
struct TableRow {
    int num = 0;
    QList<Variant> params; // FYEAR .. CURSVALUT
    // Each line is {SUM, SUMNAL, PROC}, in the order the PNL cursor returns them.
    QList<QList<double>> lines;
};

class SprPxTest : public CalcTest {
protected:
    // Walks every PN record of the type through the TIP index range, then narrows PNL to the rows
    // keyed by that record's NUM, so the result holds each table with its lines.
    static QList<TableRow> Tables(int tip)
    {
        QList<TableRow> out;
        Cursor pn(QStringLiteral("PN"));
        pn.Open();
        pn.SetIndexName(QStringLiteral("TIP"));
        pn.SetRange({Variant(tip)}, {Variant(tip)});
        for (pn.First(); !pn.Eof(); pn.Next()) {
            TableRow row;
            row.num = pn[QStringLiteral("NUM")].AsInteger();
            for (const char* f : {"FYEAR", "YEARBEG", "YEAREND", "METOD", "KMINZP", "SUMMINZP", "SUM", "CURSVALUT"})
                row.params << pn[QString::fromLatin1(f)].AsVariant();
            Cursor pnl(QStringLiteral("PNL"));
            pnl.Open();
            pnl.SetRange({Variant(row.num)}, {Variant(row.num)});
            for (pnl.First(); !pnl.Eof(); pnl.Next())
                row.lines.append({pnl[QStringLiteral("SUM")].AsFloat(), pnl[QStringLiteral("SUMNAL")].AsFloat(),
                    pnl[QStringLiteral("PROC")].AsFloat()});
            out << row;
        }
        return out;
    }
    // Compares values by their text joined with ';', so a date or a flag is equal when it prints
    // the same, whatever its Variant type.
    static QString Texts(const QList<Variant>& values)
    {
        QStringList out;
        for (const Variant& v : values)
            out << v.AsString();
        return out.join(QLatin1Char(';'));
    }
    // Counts every record of the named table, with no range, so it covers all types.
    static int Rows(const char* table)
    {
        Cursor c{QString::fromLatin1(table)};
        c.Open();
        return c.RecordCount();
    }
    // Type 1 "Основной" with a table from January 2024: 10 %, 20 % above 1000.
    static void AddBasicScale()
    {
        AddTaxType(1, QStringLiteral("Основной"));
        TTaxTableSpec spec;
        spec.DateBeg = kJan2024;
        spec.Lines = {{0, 0, 10}, {1000, 100, 20}};
        AddTaxTable(1, spec);
    }
    // A fresh T_PN over PxList() sees only what the lists hold at the call; with the basic scale,
    // Tax(500) falls in the first line: 500 * 10 % = 50.
    static double Tax(double base, TDateTime on = EncodeDate(2024, 3, 1))
    {
        T_PN pn(PxList(), false);
        pn.Select(1, on);
        T_PNResult in, out;
        in.Base = base;
        in.LgotaPN = 1;
        in.MonthNo = 3;
        in.MonthsInYear = 12;
        return pn.Calc(in, out);
    }
};

TEST_F(SprPxTest, TheFirstTableGetsTheDefaultsAndTheSecondCopiesTheFirst)
{
    AddTaxType(1, QStringLiteral("Основной"));
    ScriptedMessages msgs;
    // The first Input answers the first table's start date and the second answers the copy's; the
    // messages are consumed in this order.
    msgs.Expect(MsgKind::Input).Enter(Variant::FromDate(EncodeDate(2024, 3, 15)));
    msgs.Expect(MsgKind::Input).Enter(Variant::FromDate(kJul2024));
    TFormSprPx form;
    form.show();
    ASSERT_EQ(form.CurrentTip(), 1);
    form.AddTable();
    QList<TableRow> tables = Tables(1);
    ASSERT_EQ(tables.size(), 1);
    // The defaults are FYEAR true, the calendar year of the 15.03.2024 start, METOD 2, KMINZP 4,
    // SUMMINZP 100, SUM 0 and CURSVALUT 1.
    EXPECT_EQ(Texts(tables[0].params),
        Texts({Variant(true), Variant::FromDate(kJan2024), Variant::FromDate(EncodeDate(2024, 12, 31)), Variant(2),
            Variant(4), Variant(100.0), Variant(0.0), Variant(1.0)}));
    EXPECT_EQ(tables[0].lines, (QList<QList<double>>{{0, 0, 10}, {1000000, 100000, 10}}));
    // Without this reload Tax would work from the lists as they were before the table was added.
    ReloadAllLists();
    // (12345 - 4 minimal wages of 100) * 10 %
    EXPECT_DOUBLE_EQ(Tax(12345, EncodeDate(2024, 3, 20)), 1194.5) << "a new type's first table can be calculated";

    // A middle line is added before copying, so the copy must carry three lines sorted by SUM.
    AppendRecordValues(
        DM()->PNL, tables[0].num, {"SUM", "SUMNAL", "PROC"}, {Variant(1000.0), Variant(100.0), Variant(20.0)});
    form.AddTable();
    tables = Tables(1);
    ASSERT_EQ(tables.size(), 2);
    // The July start lies in the first table's 2024 tax year, so every parameter is copied
    // unchanged.
    EXPECT_EQ(Texts(tables[1].params), Texts(tables[0].params));
    EXPECT_EQ(tables[1].lines, (QList<QList<double>>{{0, 0, 10}, {1000, 100, 20}, {1000000, 100000, 10}}));
    EXPECT_EQ(DM()->tbaPN[QStringLiteral("NUM")].AsInteger(), tables[1].num) << "the new table is current";
    EXPECT_EQ(form.LineGrid()->Model()->rowCount(), 3);
    SaveScreenshot(&form, QStringLiteral("calc_ui_spr_px"));
}

// A new table copies the last one's tax year moved by whole years to the
// one that holds its start.
TEST_F(SprPxTest, ANewTableTakesTheTaxYearOfItsStart)
{
    AddTaxType(1, QStringLiteral("Основной"));
    AddTaxTable(1,
        {.DateBeg = kJan2024,
            .FYear = true,
            .YearBeg = EncodeDate(2024, 4, 1),
            .YearEnd = EncodeDate(2025, 3, 31),
            .Lines = {}});
    ScriptedMessages msgs;
    TFormSprPx form;
    form.show();
    // From 01.04.2024-31.03.2025, a start of 01.01.2027 moves the year forward two whole years to
    // 01.04.2026-31.03.2027, and 15.03.2023 moves it back two to 01.04.2022-31.03.2023.
    for (const auto& [start, year] : {std::pair{EncodeDate(2027, 1, 1), "01.04.2026-31.03.2027"},
             std::pair{EncodeDate(2023, 3, 15), "01.04.2022-31.03.2023"}}) {
        msgs.Expect(MsgKind::Input).Enter(Variant::FromDate(start));
        form.AddTable();
        // AddTable leaves tbaPN on the table it made, so its fields can be read here.
        Cursor& table = DM()->tbaPN;
        EXPECT_EQ(table[QStringLiteral("YEARBEG")].AsString() + "-" + table[QStringLiteral("YEAREND")].AsString(),
            QString::fromLatin1(year));
    }
}

// A line typed at the end (value, Tab, value, Tab, value, Tab, Down) stays
// there until the change is saved, then takes its place.
TEST_F(SprPxTest, ATypedLineTakesItsPlaceWhenTheChangeIsSaved)
{
    AddBasicScale();
    ScriptedMessages msgs;
    TFormSprPx form;
    // The form must be active for the key clicks below to reach the focused editor.
    ASSERT_TRUE(ShowActive(&form));
    form.ChangeTable();
    TDBGrid* grid = form.LineGrid();
    // Ctrl+End goes to the last line and Down opens a new line after it.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Down);
    for (const QString& value : {QStringLiteral("500"), QStringLiteral("50"), QStringLiteral("15")}) {
        Type(value);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // Before saving, the typed line stays at row 2, after 0 and 1000.
    EXPECT_EQ(grid->Model()->CellText(2, 0), QStringLiteral("500"));
    SaveScreenshot(&form, QStringLiteral("calc_ui_spr_px_typed_lines"));
    msgs.Expect(MsgKind::SaveChanges).Yes();
    form.LeaveEditMode();
    // Once saved, 500 sorts between 0 and 1000.
    EXPECT_EQ(Tables(1)[0].lines, (QList<QList<double>>{{0, 0, 10}, {500, 50, 15}, {1000, 100, 20}}));
    EXPECT_EQ(grid->Model()->CellText(1, 0), QStringLiteral("500"));
}

TEST_F(SprPxTest, ATypeUsedByACardCannotBeDeleted)
{
    AddBasicScale();
    // Worker 17 refers to type 1 through SPNTABL, which blocks deleting the type.
    AppendRecordValues(DM()->SR, 17, {"SPNTABL"}, {Variant(1)});
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error)
        .Details(QStringLiteral("Удаление невозможно !\r\n\r\nТаблица используется работником №17"));
    TFormSprPx form;
    form.show();
    // The refusal stops DeleteTip, so RunGuarded is expected to report false, and the type and
    // both of its lines remain.
    EXPECT_FALSE(RunGuarded([&] { form.DeleteTip(); }));
    EXPECT_EQ(Rows("PNT"), 1);
    EXPECT_EQ(Rows("PNL"), 2);

    // Once the worker points at type 2, type 1 is free, and deleting it also removes its tables
    // and lines.
    SetRecordValuesByKey(DM()->SR, {Variant(17)}, {"SPNTABL"}, {Variant(2)});
    msgs.Expect(MsgKind::ConfirmDelete).Yes();
    form.DeleteTip();
    EXPECT_EQ(Rows("PNT"), 0);
    EXPECT_EQ(Rows("PN"), 0);
    EXPECT_EQ(Rows("PNL"), 0);
}

TEST_F(SprPxTest, AFailureWhileCopyingLinesWritesNothing)
{
    AddBasicScale();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Input).Enter(Variant::FromDate(kJul2024));
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Ошибка записи данных"));
    TFormSprPx form;
    form.show();
    int posts = 0;
    // DM() is shared, so the handler is kept and restored after the copy.
    const auto saved = DM()->PNL.OnBeforePost;
    // The first post, the first copied line, succeeds and the second throws, so the copy fails
    // midway.
    DM()->PNL.OnBeforePost = [&posts](Cursor&) {
        if (++posts == 2)
            throw EDatabaseError(QStringLiteral("disk full"));
    };
    RunGuarded([&] { form.AddTable(); });
    DM()->PNL.OnBeforePost = saved;
    EXPECT_EQ(posts, 2);
    // The new table and its one posted line are both gone, leaving only the original table and its
    // two lines.
    EXPECT_EQ(Rows("PN"), 1);
    EXPECT_EQ(Rows("PNL"), 2);
}

TEST_F(SprPxTest, LeavingWithAOneLineTableWarnsAndMayGoBack)
{
    AddBasicScale();
    ScriptedMessages msgs;
    // The answers come in this order: the line-deletion question, the save on the first close, the
    // short-table warning (Yes goes back) and, on the second close, the warning again (No closes).
    msgs.Expect(MsgKind::Question).Yes();
    msgs.Expect(MsgKind::SaveChanges).Yes();
    msgs.Expect(MsgKind::Question)
        .Title(QStringLiteral("Количество строк таблицы подоходного налога не может быть менее 2-х\r\nТаблица "
                              ":\"Основной\""))
        .Yes();
    msgs.Expect(MsgKind::Question).No();
    ModalScript modal;
    modal.Next<TFormSprPx>([](TFormSprPx& f) {
        f.ChangeTable();
        DM()->tbaPNL.Last();
        f.DeleteLine();
        auto* close = f.findChild<QPushButton*>("btClose");
        close->click();
        // Answering Yes to the warning keeps the book open in front of the clerk.
        EXPECT_TRUE(f.isVisible()) << "back to the book";
        close->click();
    });
    ShowSprPx();
    EXPECT_EQ(Rows("PNL"), 1);
}

TEST_F(SprPxTest, TheCalculationAfterTheBookSeesTheNewScale)
{
    AddBasicScale();
    // The figure before the book opens, taken from the first line's 10 %.
    EXPECT_DOUBLE_EQ(Tax(500), 50);
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::SaveChanges).Yes();
    ModalScript modal;
    modal.Next<TFormSprPx>([](TFormSprPx& f) {
        f.ChangeTable();
        ASSERT_TRUE(f.EditMode());
        Cursor& pnl = DM()->tbaPNL;
        pnl.First();
        pnl.Edit();
        pnl[QStringLiteral("PROC")].SetFloat(13);
        f.findChild<QPushButton*>("btClose")->click();
    });
    ShowSprPx();
    // Here 500 * 13 % = 65; no reload is called, so closing the book must itself refresh the lists
    // Tax reads.
    EXPECT_DOUBLE_EQ(Tax(500), 65);
}

// Every way of closing the book while a table is being changed asks the same
// question; No puts the lines and the parameters back.
TEST_F(SprPxTest, EveryWayOfClosingWhileEditingAsksAndNoDropsTheChanges)
{
    AddBasicScale();
    // Each way is run with the same edits on a fresh form, so only the way of closing differs.
    const struct {
        const char* way;
        std::function<void(TFormSprPx&)> close;
    } ways[] = {
        {"Esc, Esc",
            [](TFormSprPx& f) {
                // The first Esc leaves edit mode, asking the save question; the second closes the
                // book.
                QTest::keyClick(&f, Qt::Key_Escape);
                EXPECT_FALSE(f.EditMode());
                QTest::keyClick(&f, Qt::Key_Escape);
            }},
        {"Закрыть", [](TFormSprPx& f) { f.findChild<QPushButton*>("btClose")->click(); }},
        {"the title bar", [](TFormSprPx& f) { CloseLikeWindowManager(&f); }},
    };
    for (const auto& w : ways) {
        // Scoped to the iteration, so each way must ask exactly one save question.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::SaveChanges)
            .Details(QStringLiteral("Таблица подоходного налога :\r\n\"Основной\" от 01.01.2024"))
            .No();
        ModalScript modal;
        modal.Next<TFormSprPx>([&w](TFormSprPx& f) {
            f.ChangeTable();
            f.findChild<QLineEdit*>("edSum")->setText(QStringLiteral("55"));
            Cursor& pnl = DM()->tbaPNL;
            pnl.First();
            pnl.Edit();
            pnl[QStringLiteral("PROC")].SetFloat(13);
            pnl.Post();
            w.close(f);
            EXPECT_FALSE(f.isVisible()) << w.way;
        });
        ShowSprPx();
        const QList<TableRow> tables = Tables(1);
        ASSERT_EQ(tables.size(), 1);
        EXPECT_EQ(tables[0].lines, (QList<QList<double>>{{0, 0, 10}, {1000, 100, 20}})) << w.way;
        // The SUM parameter typed as 55 is back at its stored 0.
        EXPECT_EQ(tables[0].params[6].AsDouble(), 0) << w.way;
    }
}

// Typed values are checked where they are typed and named when stored; a
// line is deleted only with the right, while the table is being changed.
TEST_F(SprPxTest, TypedValuesAndLineDeletionAreChecked)
{
    AddBasicScale();
    TFormSprPx form;
    form.show();
    auto* sum = form.findChild<QLineEdit*>("edSum");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error)
        .Details(QStringLiteral("Строки удаляются в режиме изменения таблицы (кнопка \"Изменить\")"));
    // Outside edit mode, deleting a line stops with the error and removes nothing.
    EXPECT_FALSE(RunGuarded([&] { form.DeleteLine(); }));
    form.ChangeTable();
    sum->selectAll();
    QTest::keyClicks(sum, QStringLiteral("27O93"));
    EXPECT_EQ(sum->text(), QStringLiteral("2793")) << "the letter is refused as it is typed";
    // setText skips the per-keystroke check, so only the check on saving can catch the minus.
    sum->setText(QStringLiteral("27-93")); // past the typing, as a paste would
    // The question comes before any value is checked.
    msgs.Expect(MsgKind::SaveChanges).Yes();
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Поле \"Необлагаемая сумма\": \"27-93\" не является числом"));
    EXPECT_FALSE(RunGuarded([&] { form.LeaveEditMode(); }));
    EXPECT_TRUE(form.EditMode()) << "the clerk stays to mend it";
    sum->setText(QStringLiteral("0"));
    // The year end is set a day before its start, which the save must refuse with the period
    // error.
    form.findChild<QCheckBox*>("cbFYear")->setChecked(true);
    form.findChild<QDateEdit*>("deYearBeg")->setDate(QDate(2024, 1, 1));
    form.findChild<QDateEdit*>("deYearEnd")->setDate(QDate(2023, 12, 31));
    msgs.Expect(MsgKind::SaveChanges).Yes();
    msgs.Expect(MsgKind::Error)
        .Title(QStringLiteral("Неверный период"))
        .Details(QStringLiteral("Параметры налогового года: конец периода 31.12.2023 раньше его начала 01.01.2024"));
    EXPECT_FALSE(RunGuarded([&] { form.LeaveEditMode(); }));
    form.findChild<QDateEdit*>("deYearEnd")->setDate(QDate(2024, 12, 31));

    // Every right except opEditIncomeTax is granted; the empty policy below restores the default.
    SetRightsPolicy([](quint8 op) { return op != opEditIncomeTax; });
    msgs.Expect(MsgKind::Error);
    EXPECT_FALSE(RunGuarded([&] { form.DeleteLine(); }));
    SetRightsPolicy({});
    EXPECT_EQ(Rows("PNL"), 2);
    msgs.Expect(MsgKind::Question).Title(QStringLiteral("Удалить текущую строку?")).Yes();
    form.DeleteLine();
    EXPECT_EQ(Rows("PNL"), 1);
    // Answering No drops every change made in edit mode, including the deleted line.
    msgs.Expect(MsgKind::SaveChanges).No();
    form.LeaveEditMode();
    EXPECT_EQ(Rows("PNL"), 2) << "No puts the deleted line back";
}

} // namespace
