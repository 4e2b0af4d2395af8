// The acceptance test of the whole program: a payroll clerk starts it on an
// empty folder and works through January and into February as a clerk
// would, through the real windows, with the mouse and the keyboard.

#include "acceptance/Clerk.h"

#include "archive/ui/FormPerehod.h"
#include "archive/ui/ImportData.h"
#include "archive/ui/Save.h"
#include "calc/ui/CalcPrem.h"
#include "calc/ui/DoplEdit.h"
#include "calc/ui/SprDop.h"
#include "calc/ui/SprPx.h"
#include "data/AppContext.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Tabn.h"
#include "data/TabnDops.h"
#include "data/ui/DpSelect.h"
#include "data/ui/InVvod.h"
#include "data/ui/Program.h"
#include "data/ui/SrSelect.h"
#include "desk/Config.h"
#include "desk/Main.h"
#include "desk/NewEmploy.h"
#include "desk/PodrBook.h"
#include "desk/SprClndr.h"
#include "desk/SprPost.h"
#include "desk/SprStaff.h"
#include "desk/TabnEdit.h"
#include "foundation/Progress.h"
#include "foundation/ui/dialogs/TextView.h"
#include "foundation/ui/edits/DateEdit.h"
#include "foundation/ui/edits/NumEdit.h"
#include "foundation/ui/grids/DBGrid.h"
#include "foundation/ui/grids/DBGridModel.h"
#include "foundation/ui/grids/InplaceEdit.h"
#include "foundation/ui/grids/YQRGrids.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "reports/ui/DocEdit.h"
#include "reports/ui/FormReports.h"
#include "reports/ui/PreviewForm.h"
#include "reports/ui/VedTune.h"
#include "support/ModalScript.h"
#include "support/OldFolder.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace {

// Every Cyrillic literal in the test goes through U, which reads the UTF-8 bytes of the source as
// a QString.
QString U(const char* s) { return QString::fromUtf8(s); }

// Each helper drives one window as the clerk would. The script for every expected dialog is queued
// on a ModalScript with Next<T>, and the menu action or button that opens the dialog is triggered
// after that. ScriptedMessages lists the message boxes expected, in the order they come.
class AcceptanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The templates and the words of amounts the program ships lie
        // beside it; the words are copied beside the data.
        InstallShippedTemplates(QStringLiteral(QOR_SHIPPED_TXT), folder_);
        // The data folder is made and the shipped words file copied into it before each test. If
        // the copy fails, the assertion stops the test before any session starts.
        QDir().mkpath(folder_.File(QStringLiteral("DB")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QOR_SHIPPED_PROPIS), folder_.File(QStringLiteral("DB/PROPIS.DB"))));
    }

    // ---- the set-up of the enterprise

    void Settings(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormConfig>([](TFormConfig& f) {
            // The settings dialog opens with the auto-calc box ticked, and the click clears it.
            TypeDate(f.edBegDate, QStringLiteral("01.01.2025"));
            // Time is entered for everyone: a piece-worker is no time-worker.
            ASSERT_TRUE(f.cbAutoCalc->isChecked());
            Click(f.cbAutoCalc);
            Shot(&f, QStringLiteral("01-settings"));
            Click(f.btOk);
        });
        main.Action(QStringLiteral("mnConfig"))->trigger();
    }

    // A department named through the book's name dialog.
    static void NameDialog(ModalScript& modal, const QString& name)
    {
        // This is queued on the caller's script, so each click on btAdd meets its own name dialog,
        // and Return accepts the name.
        modal.Next<TFormNewPodr>([name](TFormNewPodr& d) {
            TypeInto(d.edName, name);
            Press(Qt::Key_Return);
        });
    }

    void Departments(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormPodr>([](TFormPodr& book) {
            ModalScript names;
            // The three departments are added in this order, one name dialog for each click.
            for (const char* name : {"Администрация", "Цех", "Участок сборки"}) {
                NameDialog(names, U(name));
                Click(Child<QPushButton>(&book, "btAdd"));
            }
            // The workshop's section goes under the workshop: dragged onto it
            // (the offscreen platform runs no drag, so the drop is the book's own).
            QTreeWidget* tree = book.Tree();
            ClickItem(tree, TreeItem(tree, U("Участок сборки")));
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice).Press(U("Включить в структуру выбранного подразделения"));
            msgs.Expect(MsgKind::Question).Containing(U("Назначить головное подразделение")).Yes();
            // DropPodr is called directly with the dragged item and the target. The two messages
            // are expected in order: the choice to include the department under the target, then
            // the question about the head department.
            book.DropPodr(tree->currentItem(), TreeItem(tree, U("Цех")));
            Shot(&book, QStringLiteral("02-departments"));
            Click(Child<QPushButton>(&book, "btClose"));
        });
        main.Action(QStringLiteral("mnPodr"))->trigger();
        // The move is checked in the main window's own tree after the book has closed, not in the
        // book's tree.
        QTreeWidgetItem* section = TreeItem(main.tvp, U("Участок сборки"));
        ASSERT_NE(section, nullptr);
        ASSERT_NE(section->parent(), nullptr);
        EXPECT_TRUE(section->parent()->text(0).contains(U("Цех")));
    }

    // Rows typed into a code book: the name of each new row.
    static void CodeBook(TFormGridBook& book, const QStringList& names)
    {
        // Each click on sbAdd starts a row, and the name is typed into it.
        for (const QString& name : names) {
            Click(Child<QToolButton>(&book, "sbAdd"));
            Type(name);
        }
        Shot(&book, book.objectName());
        // The last row is still being typed: closing asks about it.
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::SaveChanges).Yes();
        Click(Child<QPushButton>(&book, "btClose"));
    }

    void PostsAndCategories(TFormMain& main)
    {
        ModalScript modal;
        // Scripts are queued for both books, and the posts menu action fires before the categories
        // one.
        modal.Next<TFormSprPost>([](TFormSprPost& book) { CodeBook(book, {U("Слесарь"), U("Сборщик")}); });
        modal.Next<TFormSprCtgr>([](TFormSprCtgr& book) { CodeBook(book, {U("Руководители"), U("Специалисты")}); });
        main.Action(QStringLiteral("mnPost"))->trigger();
        main.Action(QStringLiteral("mnCtgr"))->trigger();
    }

    // The positions of each department: post, category, rates, places, pay system.
    void StaffSchedule(TFormMain& main)
    {
        struct Position {
            const char* podr;
            // Split on spaces, "1 4 60000 40000 1 0 0" gives seven cells. Each one is typed and
            // followed by Tab, which moves to the next cell.
            const char* cells; // from the post on, a cell each, Tab between
        };
        const Position positions[] = {
            {"Администрация", "1 4 60000 40000 1 0 0"},
            {"Администрация", "4 5 40000 25000 2 0 0"},
            {"Цех", "7 2 30000 20000 3 0 1"},
            {"Участок сборки", "8 2 25000 15000 2 0 0"},
        };
        ModalScript modal;
        modal.Next<TFormSprStaff>([&](TFormSprStaff& book) {
            for (const Position& p : positions) {
                // The department's tree item is clicked before sbAdd, so the new row belongs to
                // that department.
                ClickItem(book.Tree(), TreeItem(book.Tree(), U(p.podr)));
                Click(Child<QToolButton>(&book, "sbAdd"));
                for (const QString& cell : QString::fromLatin1(p.cells).split(QLatin1Char(' '))) {
                    Type(cell);
                    Press(Qt::Key_Tab);
                }
            }
            Shot(&book, QStringLiteral("04-staff"));
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::SaveChanges).Yes();
            Click(Child<QPushButton>(&book, "btClose"));
        });
        main.Action(QStringLiteral("mnStaff"))->trigger();
    }

    // January and February of the first start's calendar get their norms.
    void WorkCalendar(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormSprClndr>([](TFormSprClndr& book) {
            Tyq_DrawGrid* grid = book.dgTable;
            // TableCellText takes the column first: column 0 holds the month names, and the months
            // sit in rows 1 and 2.
            EXPECT_EQ(book.TableCellText(0, 1), U("Январь"));
            EXPECT_EQ(book.TableCellText(0, 2), U("Февраль"));
            Click(book.btTblChange);
            const char* norms[2][3] = {{"17", "136", "8"}, {"20", "160", "8"}};
            for (int month = 0; month < 2; ++month)
                for (int col = 1; col <= 3; ++col) {
                    // A click opens the cell's in-place editor, and Ctrl+A selects its old text so
                    // the typed norm replaces it instead of being added to it.
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(col, month + 1).center());
                    QTest::keyClick(grid->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
                    Type(QString::fromLatin1(norms[month][col - 1]));
                }
            {
                // Esc takes back a cell being typed, and nothing is asked.
                ScriptedMessages none;
                // The first cell is re-entered and 2 is typed over 17. Esc must bring back 17 in
                // both the editor and the table, keep edit mode, and raise no message.
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 1).center());
                QTest::keyClick(grid->InplaceEditor(), Qt::Key_A, Qt::ControlModifier);
                Type(QStringLiteral("2"));
                Press(Qt::Key_Escape);
                EXPECT_EQ(grid->InplaceEditor()->text(), U("17"));
                EXPECT_EQ(book.TableCellText(1, 1), U("17"));
                EXPECT_TRUE(book.EditMode());
                EXPECT_TRUE(none.Log().isEmpty());
            }
            // Clicking another cell takes the editor off the last typed February cell before
            // btTblChange is clicked again.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(1, 3).center());
            Shot(&book, QStringLiteral("05-calendar"));
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice).Title(U("Текущий календарь изменен")).Press(U("Сохранить"));
            // The second click on btTblChange ends edit mode, which raises the changed-calendar
            // choice answered with Сохранить. Esc then closes the book.
            Click(book.btTblChange);
            QTest::keyClick(&book, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnClndr"))->trigger();
    }

    // The income-tax scale: a type, its table for the year, two lines.
    void TaxScale(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormSprPx>([](TFormSprPx& book) {
            ScriptedMessages msgs;
            // The two inputs are used in order: the type's name by btTipAdd, then the table's
            // start date by btTblAdd.
            msgs.Expect(MsgKind::Input).Enter(U("Основная шкала"));
            msgs.Expect(MsgKind::Input).Enter(Variant::FromDate(EncodeDate(2025, 1, 1)));
            Click(Child<QToolButton>(&book, "btTipAdd"));
            Click(Child<QToolButton>(&book, "btTblAdd"));
            Click(Child<QToolButton>(&book, "btTblChange"));
            TDBGrid* lines = book.LineGrid();
            // cell clicks the centre of the model cell at row and column, then types the text
            // there.
            const auto cell = [lines](int row, int col, const QString& text) {
                QTest::mouseClick(
                    lines->viewport(), Qt::LeftButton, {}, lines->visualRect(lines->Model()->index(row, col)).center());
                Type(text);
            };
            cell(0, 2, QStringLiteral("13"));
            cell(1, 0, QStringLiteral("1200000"));
            cell(1, 1, QStringLiteral("156000"));
            cell(1, 2, QStringLiteral("30"));
            cell(0, 0, QStringLiteral("0"));
            Shot(&book, QStringLiteral("06-tax"));
            msgs.Expect(MsgKind::SaveChanges).Yes();
            Click(Child<QPushButton>(&book, "btClose"));
        });
        main.Action(QStringLiteral("mnPx"))->trigger();
    }

    // A kind's base on its card in the accrual book: the kinds it is taken
    // from, ticked by the clerk or, when `made`, found ticked already.
    static void TickBase(
        TFormSprDop& book, qint32 dopNum, const char* name, const QList<const char*>& kinds, bool made = false)
    {
        SCOPED_TRACE(name);
        ClickTab(book.pc, book.pc->widget(0));
        // ShownDops lists the dop numbers in the order the book shows them, so the row is found by
        // the number and then checked against the name in column 3.
        const int row = book.ShownDops().indexOf(dopNum);
        ASSERT_GE(row, 0) << "the kind is listed";
        const QModelIndex index = book.lvt->model()->index(row, 3);
        ASSERT_EQ(index.data().toString(), U(name));
        QTest::mouseClick(book.lvt->viewport(), Qt::LeftButton, {}, book.lvt->visualRect(index).center());
        QTest::mouseDClick(book.lvt->viewport(), Qt::LeftButton, {}, book.lvt->visualRect(index).center());
        TFormDoplEdit* card = book.Card();
        ASSERT_TRUE(card->isVisible()) << "the card page";
        // With made set, the card is only checked: every listed kind must already be ticked, and
        // nothing is edited or saved.
        if (made) {
            ClickTab(card->pc, card->lvTabl->parentWidget());
            for (const char* kind : kinds) {
                QListWidgetItem* item = card->lvTabl->findItems(U(kind), Qt::MatchContains).value(0);
                ASSERT_NE(item, nullptr) << kind;
                EXPECT_EQ(item->checkState(), Qt::Checked) << kind << " is in the base from the first start";
            }
            Shot(&book, QStringLiteral("07-base-") + QString::number(dopNum));
            return;
        }
        Click(card->btEdit);
        ClickTab(card->pc, card->lvTabl->parentWidget());
        for (const char* kind : kinds) {
            QListWidgetItem* item = card->lvTabl->findItems(U(kind), Qt::MatchContains).value(0);
            ASSERT_NE(item, nullptr) << kind;
            card->lvTabl->scrollToItem(item);
            QTest::mouseClick(
                card->lvTabl->viewport(), Qt::LeftButton, {}, card->lvTabl->visualItemRect(item).center());
            // Space toggles the check, so a kind that was already ticked would be cleared; the
            // EXPECT after it catches that.
            QTest::keyClick(card->lvTabl, Qt::Key_Space);
            EXPECT_EQ(item->checkState(), Qt::Checked) << kind;
        }
        Shot(&book, QStringLiteral("07-base-") + QString::number(dopNum));
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::SaveChanges).Yes();
        // The second click on btEdit leaves edit mode and asks whether to save, which is answered
        // Yes.
        Click(card->btEdit);
    }

    // The accrual book: the accruals the income tax is taken from (the
    // first start made them so), and those a premium is a percentage of.
    void AccrualBases(TFormMain& main)
    {
        main.Action(QStringLiteral("mnDopl"))->trigger();
        // The accrual book is not modal here, so it is found with OpenWindow after the menu action
        // and closed directly at the end.
        auto* book = qobject_cast<TFormSprDop*>(OpenWindow("TFormSprDop"));
        ASSERT_NE(book, nullptr);
        // Kind 200 must come with its base already ticked from the first start, while kind 3 gets
        // its base ticked by the clerk.
        TickBase(*book, 200, "Подоходный налог",
            {"Повременно", "Сдельно", "Премия", "Отпуск", "Больничный", "Прочие доплаты"}, true);
        TickBase(*book, 3, "Премия", {"Повременно", "Сдельно"});
        book->close();
    }

    // ---- the staff

    struct Hire {
        const char* fio;
        const char* podr;
        // A zero-based row among that department's positions in the staff schedule.
        int position; // row of the department's staff schedule
        const char* okl;
        // 0 means no relief, and the tax page is left as it is.
        int relief = 0; // per cent of the tax let off
        // -1 keeps the pay system that the chosen position brings.
        int ksop = -1; // the pay system, when not the position's
        const char* unit = "руб. в месяц"; // shown beside the salary
    };

    // One employee through the new-employee wizard, page by page.
    static void HireOne(TFormMain& main, const Hire& h)
    {
        ModalScript modal;
        modal.Next<TFormNewEmploy>([&](TFormNewEmploy& w) {
            // next clicks Далее and asserts that the wizard reached the given page, so a step that
            // fails to move on stops this hire.
            const auto next = [&w](int page) {
                Click(w.btNextPage);
                ASSERT_EQ(w.PageIndex(), page) << "\"Далее\" moved on";
            };
            // The dates typed as the clerk types them, days before today's
            // the wizard proposes, then the name and Enter, as a clerk ends a line.
            TypeDate(w.edDateOrder, QStringLiteral("09.01.2025"));
            TypeDate(w.edDateBeg, QStringLiteral("13.01.2025"));
            TypeInto(w.edFio, U(h.fio));
            Press(Qt::Key_Return);
            // Enter after the name must move the wizard to the personnel-number page without a
            // click on Далее.
            ASSERT_EQ(w.PageIndex(), TFormNewEmploy::pgTN) << "Enter moved on";
            Shot(&w, QStringLiteral("08-hire-number"));
            // sbNextNum fills in the next personnel number; no number is typed.
            Click(w.sbNextNum);
            next(TFormNewEmploy::pgPodr);
            // Two pickers are queued: btPodr opens the department picker and btPost opens the
            // staff schedule. The schedule should already stand on the department just chosen.
            ModalScript pickers;
            pickers.Next<TFormSrSelect>([&](TFormSrSelect& picker) {
                ClickItem(picker.tvp, TreeItem(picker.tvp, U(h.podr)));
                Click(picker.btOk);
            });
            pickers.Next<TFormSprStaff>([&](TFormSprStaff& staff) {
                ASSERT_NE(staff.Tree()->currentItem(), nullptr);
                EXPECT_EQ(staff.Tree()->currentItem()->text(0), U(h.podr)) << "the picker stands on the department";
                TDBGrid* grid = staff.Grid();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->Model()->index(h.position, 1)).center());
                Click(Child<QPushButton>(&staff, "btOk"));
            });
            Click(w.btPodr);
            Click(w.btPost);
            EXPECT_EQ(w.edPodr->text(), U(h.podr));
            next(TFormNewEmploy::pgKso);
            if (h.ksop >= 0)
                ChooseItem(w.cbKSop, h.ksop);
            TypeInto(w.edOkl, QString::fromLatin1(h.okl));
            EXPECT_EQ(Child<QLabel>(&w, "lbOklUnit")->text(), U(h.unit)) << "the unit of the salary field";
            // The ruble sign shows exactly when the unit starts with "руб.". For example, "коп. в
            // час = 250,00 руб." starts with "коп.", so 25000 kopecks per hour shows no sign,
            // although the unit text names rubles.
            EXPECT_EQ(w.edOkl->DisplayText().endsWith(U(" р.")), U(h.unit).startsWith(U("руб.")))
                << "a ruble sign only on rubles: " << w.edOkl->DisplayText().toStdString();
            Shot(&w, QStringLiteral("08-hire-pay-") + QString::number(w.cbKSop->currentIndex()));
            next(TFormNewEmploy::pgPN);
            // A relief switches on the rbPNC option before the percentage is typed.
            if (h.relief > 0) {
                Click(w.rbPNC);
                TypeInto(w.edPNLgota, QString::number(h.relief));
            }
            next(TFormNewEmploy::pgLastData);
            next(TFormNewEmploy::pgEnd);
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice).Title(U("Сохранить изменения")).Press(U("Да"));
            Click(w.btSave);
        });
        main.Action(QStringLiteral("mnNewTabn"))->trigger();
        // The new employee is listed and chosen at once.
        EXPECT_GE(RowOf(main.lvt, 2, U(h.fio)), 0) << h.fio << " is listed";
        EXPECT_EQ(CurrentPodrText(main), U(h.podr));
        bool found = false;
        EXPECT_EQ(T_xTabn::CreateByTabNum(DNList(), main.CurTabn(), found)->DateRecept, EncodeDate(2025, 1, 13))
            << h.fio << ": the start date typed";
    }

    void Hires(TFormMain& main)
    {
        const Hire hires[] = {
            {"Иванов Иван Иванович", "Администрация", 0, "50000"},
            {"Кузнецова Анна Сергеевна", "Администрация", 1, "32000", 50},
            {"Петров Петр Петрович", "Цех", 0, "25000", 0, -1, "коп. в час = 250,00 руб."},
            {"Сидоров Сидор Сидорович", "Цех", 0, "20000", 0, 2, "коп. в час = 200,00 руб."},
            {"Смирнов Олег Петрович", "Участок сборки", 0, "20000"},
        };
        // Each hire goes through its own wizard session, in this order, so their personnel numbers
        // are handed out in the same order.
        for (const Hire& h : hires)
            HireOne(main, h);
        Shot(&main, QStringLiteral("09-hired"));
    }

    static QString CurrentPodrText(TFormMain& main)
    {
        QTreeWidgetItem* item = main.tvp->currentItem();
        // The department's name is the text after the first ']' of the tree item, trimmed. With no
        // current item the result is empty.
        return item ? item->text(0).section(QLatin1Char(']'), 1).trimmed() : QString();
    }

    // The tree's department, then the list's employee, as the clerk clicks them.
    static void ChooseEmployee(TFormMain& main, const char* podr, const char* fio)
    {
        // The staff tab is clicked only when it is not already current.
        if (main.pcMain->currentWidget() != main.tabSR)
            ClickTab(main.pcMain, main.tabSR);
        ClickItem(main.tvp, TreeItem(main.tvp, U(podr)));
        const int row = RowOf(main.lvt, 2, U(fio));
        ASSERT_GE(row, 0) << fio << " is listed in " << podr;
        ClickRow(main.lvt, row);
        // The expected text is empty when no card is selected, so this also asserts that the click
        // selected the employee's card.
        ASSERT_EQ(CellText(main.lvt, row, 2), main.SelectedCard() ? U(fio) : QString());
    }

    static void ClickTab(QTabWidget* tabs, QWidget* page)
    {
        QTabBar* bar = tabs->tabBar();
        // The tab bar's window is activated first, so the click reaches it; the assertion then
        // checks that the page really changed.
        Activate(bar);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tabs->indexOf(page)).center());
        ASSERT_EQ(tabs->currentWidget(), page);
    }

    // Кузнецова's salary was typed wrong in the wizard: mended on her card.
    void EditCard(TFormMain& main)
    {
        main.Action(QStringLiteral("mnSR"))->trigger();
        ChooseEmployee(main, "Администрация", "Кузнецова Анна Сергеевна");
        ClickTab(main.pcMain, main.tabSrCard);
        auto* card = main.findChild<TFormTabnEdit*>();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->edFio->text(), U("Кузнецова Анна Сергеевна"));
        EXPECT_DOUBLE_EQ(card->edOkl->Value(), 32000);
        // sbChange turns editing on. The second click turns it off and asks about saving, which is
        // answered Yes.
        Click(card->sbChange);
        TypeInto(card->edOkl, QStringLiteral("34000"));
        Shot(&main, QStringLiteral("10-card"));
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::SaveChanges).Yes();
        Click(card->sbChange);
        ClickTab(main.pcMain, main.tabSR);
        ClickAction(&main, "btCloseSpr");
        bool found = false;
        // The salary is read back from the stored card after the list closes, not from the edit
        // field.
        EXPECT_DOUBLE_EQ(T_xTabn::CreateByTabNum(DNList(), main.CurTabn(), found)->Okl, 34000) << "saved";
    }

    // One entry of the month's input: the kind picked from the list, then
    // its hours or its sum typed.
    static void Enter(TFormMain& main, qint32 dopNum, const QString& value)
    {
        ModalScript modal;
        modal.Next<TFormDpSelect>([dopNum](TFormDpSelect& picker) {
            // The row in the picker is found from the dop number, then scrolled into view before
            // its name cell in column 2 is clicked.
            const int row = picker.ShownDops().indexOf(dopNum);
            ASSERT_GE(row, 0) << dopNum << " is offered";
            const QModelIndex index = picker.lvt->model()->index(row, 2);
            picker.lvt->scrollTo(index);
            QTest::mouseClick(picker.lvt->viewport(), Qt::LeftButton, {}, picker.lvt->visualRect(index).center());
            Click(picker.btOk);
        });
        modal.Next<TFormInVvod>([&value](TFormInVvod& input) {
            // When the hours field is enabled the value is hours, otherwise it goes into the sum
            // field; Return accepts the entry.
            TypeInto(input.edDTime->isEnabled() ? static_cast<QWidget*>(input.edDTime) : input.edSum, value);
            Press(Qt::Key_Return);
        });
        ClickAction(&main, "acVvodAdd");
    }

    struct Input {
        const char* podr;
        const char* fio;
        // Pairs of a dop number and the text typed for it.
        QList<QPair<qint32, const char*>> entries;
    };

    void MonthInput(TFormMain& main, const QList<Input>& inputs)
    {
        for (const Input& in : inputs) {
            ChooseEmployee(main, in.podr, in.fio);
            ClickTab(main.pcMain, main.tabVvod);
            ClickTab(main.pcVvod, main.tabVvData);
            for (const auto& [dopNum, value] : in.entries) {
                Enter(main, dopNum, QString::fromLatin1(value));
                // An entry may land among accruals or among deductions, so both lists are
                // searched; kind 300 is found only in the second.
                const bool listed = main.InputDops().FindTabnDop(dopNum) || main.InputUders().FindTabnDop(dopNum);
                EXPECT_TRUE(listed) << in.fio << ": " << dopNum;
            }
            ClickTab(main.pcMain, main.tabSR);
        }
    }

    // Списочный состав, then Режим расчетов: the staff bars go, the period
    // page shows the employee the clerk had, and the mode is ticked. The
    // page's own department list then brings that department's first
    // employee with his input.
    void TwoModes(TFormMain& main)
    {
        ChooseEmployee(main, "Цех", "Петров Петр Петрович");
        // The employee chosen in the staff list must still be current after the switch to
        // calculation mode.
        const qint32 kept = main.CurTabn();
        main.Action(QStringLiteral("mnSR"))->trigger();
        EXPECT_TRUE(main.tbSrBase->isVisible());
        main.Action(QStringLiteral("mnCalcMode"))->trigger();
        for (QWidget* bar : {static_cast<QWidget*>(main.tbSrBase), static_cast<QWidget*>(main.tbSrDel),
                 static_cast<QWidget*>(main.CoolBarSrSpr)})
            EXPECT_FALSE(bar->isVisible()) << bar->objectName().toStdString();
        ASSERT_EQ(main.pcMain->currentWidget(), main.tabVvod);
        EXPECT_EQ(main.CurTabn(), kept);
        EXPECT_TRUE(main.cbVvTabNum->currentText().contains(U("Петров")))
            << main.cbVvTabNum->currentText().toStdString();
        // Kind 60 was entered for this employee in MonthInput, so finding it shows that his input
        // is loaded, not just his name.
        EXPECT_NE(main.InputDops().FindTabnDop(60), nullptr) << "his sick pay";
        EXPECT_TRUE(main.Action(QStringLiteral("mnCalcMode"))->isChecked());
        EXPECT_FALSE(main.Action(QStringLiteral("mnSR"))->isChecked());
        Shot(&main, QStringLiteral("11-two-modes"));
        // Picking a department in the page's own box moves the main tree to it and loads its first
        // employee together with his input.
        ChooseItem(main.cbVvPodr, main.cbVvPodr->findText(U("Администрация"), Qt::MatchContains));
        EXPECT_EQ(CurrentPodrText(main), U("Администрация"));
        EXPECT_TRUE(main.cbVvTabNum->currentText().contains(U("Иванов")))
            << main.cbVvTabNum->currentText().toStdString();
        EXPECT_EQ(main.InputDops().TabNum, main.CurTabn());
        EXPECT_NE(main.InputDops().FindTabnDop(3), nullptr) << "his input";
        ClickTab(main.pcMain, main.tabSR);
    }

    // The figures of the results page.
    static QString Total(TFormMain& main, const char* label) { return main.TotalLabel(QLatin1String(label))->text(); }
    static QString ResultSum(QTreeView* list, const char* kind)
    {
        const int row = RowOf(list, 1, U(kind));
        // The row is found by the kind's name in column 1, and the sum is read from the last
        // column. "(нет)" stands in for a missing row so a failed comparison shows it.
        return row >= 0 ? CellText(list, row, list->model()->columnCount() - 1) : QStringLiteral("(нет)");
    }

    // The figures worked by hand, as the results page shows them.
    struct Pay {
        const char* podr;
        const char* fio;
        // Every figure is written as the results page shows it, with a decimal comma.
        const char* accrued;
        const char* tax;
        const char* deducted;
        const char* toPay;
    };

    static void CheckResults(TFormMain& main, const Pay& p)
    {
        SCOPED_TRACE(p.fio);
        ChooseEmployee(main, p.podr, p.fio);
        ClickTab(main.pcMain, main.tabVvod);
        ClickTab(main.pcVvod, main.tabVvRas);
        // For the first January line: accrued 49117,65 minus 6333,21 deducted gives 42784,44 to
        // pay. For the second: 2184 tax plus the 1500 of kind 300 gives 3684 deducted.
        EXPECT_EQ(Total(main, "lbDop_Nachis"), U(p.accrued));
        EXPECT_EQ(ResultSum(main.lvRasU, "Подоходный налог"), U(p.tax));
        EXPECT_EQ(Total(main, "lbDop_Uder"), U(p.deducted));
        EXPECT_EQ(Total(main, "lbDop_Vsego"), U(p.toPay));
        ClickTab(main.pcMain, main.tabSR);
    }

    // One employee from his period page, a department, then the enterprise.
    void Calculate(TFormMain& main, const QList<Pay>& pays)
    {
        ChooseEmployee(main, "Администрация", "Иванов Иван Иванович");
        ClickTab(main.pcMain, main.tabVvod);
        EXPECT_EQ(main.Action(QStringLiteral("acCalc"))->text(), U("Рассчитать"));
        Shot(&main, QStringLiteral("12-period"));
        // One employee is calculated from his period page, and the results tab must come up by
        // itself.
        ClickAction(&main, "acCalc");
        EXPECT_EQ(main.pcVvod->currentWidget(), main.tabVvRas) << "the results are shown";
        Shot(&main, QStringLiteral("12-results"));
        ClickTab(main.pcMain, main.tabSR);

        ClickItem(main.tvp, TreeItem(main.tvp, U("Цех")));
        main.Action(QStringLiteral("mnCalcPodr"))->trigger();
        // The workshop's department calculation counts its 2 employees, and the enterprise run
        // then counts all 5.
        EXPECT_EQ(main.StatusPanel(QStringLiteral("StatusBar"), 1)->text(), U("Рассчитано: 2"));
        main.Action(QStringLiteral("mnCalcEnterprise"))->trigger();
        EXPECT_EQ(main.StatusPanel(QStringLiteral("StatusBar"), 1)->text(), U("Рассчитано: 5"));
        // When the run writes error lines they show in a TFormView window, so its absence means a
        // clean run.
        EXPECT_EQ(OpenWindow("TFormView"), nullptr) << "no error lines";
        for (const Pay& p : pays)
            CheckResults(main, p);
    }

    // ---- the documents

    // Every document of a catalogue kind, formed for the department shown,
    // its preview paged and printed; answers the printed texts by name.
    QMap<QString, QString> FormCatalogue(
        TFormMain& main, const char* menuItem, const QMap<QString, std::function<void(TFormReports&)>>& setUp = {})
    {
        QMap<QString, QString> printed;
        ModalScript modal;
        modal.Next<TFormReports>([&](TFormReports& catalogue) {
            // The catalogue must open on the department current in the main tree, which is the
            // department ShowDocCatalog passes to SetStart.
            EXPECT_EQ(
                catalogue.edPodrName->text(), main.tvp->currentItem()->text(0).section(QLatin1Char(']'), 1).trimmed());
            // Only leaves are documents, so the section items are skipped.
            QList<QTreeWidgetItem*> docs;
            for (int i = 0; i < catalogue.tvDocs->topLevelItemCount(); ++i)
                for (int j = 0; j < catalogue.tvDocs->topLevelItem(i)->childCount(); ++j)
                    docs << catalogue.tvDocs->topLevelItem(i)->child(j);
            EXPECT_FALSE(docs.isEmpty());
            for (QTreeWidgetItem* doc : docs) {
                const QString name = doc->text(0);
                ClickItem(catalogue.tvDocs, doc);
                // The setUp hook for a document runs after it is selected and before forming,
                // because Настройка acts on the selected document.
                if (setUp.contains(name))
                    setUp[name](catalogue);
                ScriptedMessages msgs;
                Click(catalogue.btForm);
                auto* preview = qobject_cast<TPreviewForm*>(OpenWindow("TPreviewForm"));
                if (!preview) {
                    ADD_FAILURE() << name.toStdString() << " shows no preview";
                    continue;
                }
                // Paged to its last page and back to its first.
                for (int page = 2; page <= preview->PageCount(); ++page) {
                    Click(preview->NextPageBtn);
                    EXPECT_EQ(preview->CurrentPage(), page);
                }
                Activate(preview);
                // Ctrl+PageDown on the last page must leave the status at "Стр. N/N". Ctrl+PageUp
                // is then pressed N - 1 times to get back to page 1.
                Press(Qt::Key_PageDown, Qt::ControlModifier); // past the last page: it stays
                EXPECT_EQ(preview->StatusLabel->text(), QStringLiteral("Стр. %1/%1").arg(preview->PageCount()));
                for (int page = preview->PageCount() - 1; page >= 1; --page)
                    Press(Qt::Key_PageUp, Qt::ControlModifier);
                EXPECT_EQ(preview->CurrentPage(), 1);
                Shot(preview,
                    QStringLiteral("13-") + QString::fromLatin1(menuItem) + QLatin1Char('-')
                        + QString::number(docs.indexOf(doc)));
                // The printed text is stored under the document's name, so Documents can look it
                // up by that name.
                printed[name] = PrintToPdf(*preview, folder_.File(name + QStringLiteral(".pdf")));
                // The preview is the clerk's while the catalogue waits behind it.
                QTest::mouseClick(preview->windowHandle(), Qt::LeftButton, {},
                    preview->ExitBtn->mapTo(preview, preview->ExitBtn->rect().center()));
                EXPECT_EQ(OpenWindow("TPreviewForm"), nullptr) << name.toStdString();
            }
            QTest::keyClick(&catalogue, Qt::Key_Escape);
        });
        main.Action(QString::fromLatin1(menuItem))->trigger();
        return printed;
    }

    // The payment sheet by input data pays the kinds of its first column:
    // the clerk sets them up once through "Настройка".
    static void SetUpInputPaySheet(TFormReports& catalogue)
    {
        ModalScript modal;
        modal.Next<TFormDocEdit>([](TFormDocEdit& params) {
            // The column tuner is reached from the tsRasVed page of the document's parameters.
            ClickTab(params.pc, params.tsRasVed);
            ModalScript tune;
            tune.Next<TFormVedTune>([](TFormVedTune& columns) {
                ScriptedMessages msgs;
                // btAdd asks for the new column's name, and the input here answers it.
                msgs.Expect(MsgKind::Input).Enter(U("Больничные"));
                Click(columns.btAdd);
                QTreeWidgetItem* sick = TreeItem(columns.lvDop, U("Больничный"));
                ASSERT_NE(sick, nullptr);
                ClickItem(columns.lvDop, sick);
                // Space ticks the sick-pay kind in the highlighted line; the check state is then
                // asserted.
                Press(Qt::Key_Space);
                EXPECT_EQ(sick->checkState(0), Qt::Checked);
                TypeInto(columns.edName, U("Больничные листы"));
                Shot(&columns, QStringLiteral("13-paysheet-columns"));
                msgs.Expect(MsgKind::SaveChanges).Yes();
                Click(columns.btOk);
            });
            Click(params.btRasVed);
            // The definition number must be above 0 once the columns are saved.
            EXPECT_GT(params.edRVNum->text().toInt(), 0) << "a definition of its own";
            // OK here ends SetupDocument, which rebuilds the tree and reselects the same document,
            // so FormCatalogue's next click on btForm forms it.
            Click(params.btOk);
        });
        Click(catalogue.btSetup);
    }

    // A document whose template the clerk types without ".dcf": designed,
    // formed and deleted, it is the one file TEST.dcf, which stays on the disk.
    void TemplateWithoutExtension(TFormMain& main)
    {
        const QString file = TxtDir + QStringLiteral("TEST.dcf");
        ModalScript modal;
        modal.Next<TFormReports>([&](TFormReports& catalogue) {
            ModalScript params;
            params.Next<TFormDocEdit>([&](TFormDocEdit& doc) {
                TypeInto(doc.edName, U("Проба"));
                // The algorithm is chosen by its item data 11 rather than by its text.
                ChooseItem(doc.cbAlg, doc.cbAlg->findData(11));
                TypeInto(doc.edTemplate, QStringLiteral("TEST"));
                Click(doc.btDesign);
                QWidget* designer = OpenWindow("TDesignForm");
                ASSERT_NE(designer, nullptr);
                ClickAction(designer, "DocSave");
                // The name was typed without an extension, and saving must still write TEST.dcf in
                // TxtDir.
                EXPECT_TRUE(QFileInfo(file).isFile()) << "saved as TEST.dcf";
                ClickAction(designer, "DocSaveExit");
                EXPECT_EQ(OpenWindow("TDesignForm"), nullptr);
                Click(doc.btOk);
            });
            // btAddDoc runs AddDocument, which opens the TFormDocEdit queued above and selects the
            // new document when it is accepted. The btForm click that follows forms that document.
            Click(catalogue.btAddDoc);
            {
                ScriptedMessages msgs; // found: no "Не найден файл-шаблон"
                Click(catalogue.btForm);
            }
            auto* preview = qobject_cast<TPreviewForm*>(OpenWindow("TPreviewForm"));
            ASSERT_NE(preview, nullptr);
            Click(preview->ExitBtn);
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::ConfirmDelete).Yes();
            Click(catalogue.btDelDoc);
            // DeleteDocument frees only the catalogue entry; the template file must still exist.
            EXPECT_TRUE(QFileInfo::exists(file)) << "the deletion removes the document only";
            QTest::keyClick(&catalogue, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnVedRL"))->trigger();
    }

    void Documents(TFormMain& main)
    {
        // The catalogues are formed for the workshop's department, so every department document
        // covers its two employees.
        ClickItem(main.tvp, TreeItem(main.tvp, U("Цех")));
        ChooseEmployee(main, "Цех", "Петров Петр Петрович");
        QMap<QString, QString> printed;
        // The maps are merged by document name across the five catalogues, so two documents with
        // the same name would count once in the size check.
        for (const char* kind : {"mnVedRL", "mnVedRV", "mnVedPV", "mnVedSpr", "mnVedSvod"})
            printed.insert(
                FormCatalogue(main, kind, {{U("Платежная ведомость по входным данным"), &SetUpInputPaySheet}}));
        // What each document must show, its spaces folded; "-" before a text: must not.
        const QList<QPair<const char*, QStringList>> wanted = {
            {"Расчетные листы (широкие)",
                {U("Таб. № 3 Петров Петр Петрович"), U("Таб. № 4 Сидоров Сидор Сидорович"), U("К выплате: 31981,00"),
                    U("К выплате: 22672,00")}},
            {"Расчетные листы (узкие)",
                {U("Повременно 130,0 32500,00"), U("Больничный 0,0 4200,00"), U("Сдельно 130,0 26000,00"),
                    U("Подоходный налог 0,0 3328,00")}},
            {"Расчетная ведомость",
                {U("Петров Петр Петрович 0,00 36700,00 4719,00 31981,00"),
                    U("Сидоров Сидор Сидорович 0,00 26000,00 3328,00 22672,00"),
                    U("Итого по подразделению 0,00 62700,00 8047,00 54653,00"),
                    U("Пятьдесят четыре тысячи шестьсот пятьдесят три руб. 00 коп."),
                    U("Руководитель ______________ Иванов"), U("Главный бухгалтер ______________ Кузнецова")}},
            {"Платежная ведомость на зарплату",
                {U("Петров Петр Петрович 31981,00"), U("Сидоров Сидор Сидорович 22672,00"),
                    U("Итого по ведомости 54653,00")}},
            {"Платежная ведомость по входным данным",
                {U("Петров Петр Петрович 4200,00"), U("Итого по ведомости 4200,00"), U("-Сидоров")}},
            {"Справки должникам подразделения", {U("-Петров"), U("-Сидоров")}},
            {"Справка по должникам предприятия", {U("Подразделение 3 Цех"), U("-Петров")}},
            {"Свод по начислениям подразделения",
                {U("2 Повременно 32500,00"), U("200 Подоходный налог 8047,00"), U("к выплате: 54653,00")}},
            {"Свод по начислениям предприятия",
                {U("2 Повременно 130617,65"), U("200 Подоходный налог 19112,21"), U("к выплате: 145205,44")}},
        };
        // The text is folded with simplified, so runs of spaces and line breaks in the PDF text
        // turn into single spaces before the substring checks.
        EXPECT_EQ(printed.size(), wanted.size()) << "every document of the catalogue";
        for (const auto& [document, texts] : wanted) {
            const QString text = printed.value(U(document)).simplified();
            for (const QString& t : texts) {
                if (t.startsWith(QLatin1Char('-')))
                    EXPECT_FALSE(text.contains(t.mid(1))) << document << ": " << t.toStdString();
                else
                    EXPECT_TRUE(text.contains(t)) << document << ": " << t.toStdString() << "\n" << text.toStdString();
            }
        }
    }

    // The head and the chief accountant who sign the documents, picked
    // among the employees in the settings.
    void Signatories(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormConfig>([](TFormConfig& f) {
            ClickTab(f.pcConfig, f.edFioDir->parentWidget());
            // The two pickers are used in order: btDirector takes the first and btGlBuh the
            // second, each picking from Администрация.
            ModalScript pickers;
            for (const char* fio : {"Иванов Иван Иванович", "Кузнецова Анна Сергеевна"})
                pickers.Next<TFormSrSelect>([fio](TFormSrSelect& picker) {
                    ClickItem(picker.tvp, TreeItem(picker.tvp, U("Администрация")));
                    ClickRow(picker.lvt, RowOf(picker.lvt, 2, U(fio)));
                    Click(picker.btOk);
                });
            Click(Child<QToolButton>(&f, "btDirector"));
            TypeInto(f.edNaimDirector, U("Директор"));
            Click(Child<QToolButton>(&f, "btGlBuh"));
            TypeInto(f.edNaimGlBuh, U("Главный бухгалтер"));
            // These two names are what the signature lines expected in Documents come from.
            EXPECT_EQ(f.edFioDir->text(), U("Иванов Иван Иванович"));
            EXPECT_EQ(f.edFioGlb->text(), U("Кузнецова Анна Сергеевна"));
            Shot(&f, QStringLiteral("10-signatories"));
            Click(f.btOk);
        });
        main.Action(QStringLiteral("mnConfig"))->trigger();
    }

    // ---- the month's close

    QString ArchiveFolder() const { return folder_.File(QStringLiteral("ARC")); }

    // Файл / Данные / "Сохранение/Восстановление": the data base into the archive.
    void SaveArchive(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormSave>([this](TFormSave& f) {
            // The dialog opens on the save page; the check makes sure the path is typed on the
            // right page.
            ASSERT_EQ(f.pc->currentWidget(), f.tabSave);
            TypeInto(f.edCopyPath, ArchiveFolder());
            ScriptedMessages msgs;
            // The archive folder does not exist yet, so saving first offers to create it and then
            // reports the folder in the details.
            msgs.Expect(MsgKind::Choice).Title(U("Не найден директорий")).Press(U("Создать"));
            msgs.Expect(MsgKind::StandardBox).Details(U("Данные сохранены\r\n") + ArchiveFolder());
            Shot(&f, QStringLiteral("14-archive"));
            Click(f.btSave);
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnSave"))->trigger();
        EXPECT_TRUE(QFile::exists(ArchiveFolder() + QStringLiteral("/Qor_arj.arj")));
    }

    // Расчеты / "Переход на новый период": February, then the program ends.
    void Transition(TFormMain& main, const char* header)
    {
        ModalScript modal;
        modal.Next<TFormPerehod>([header](TFormPerehod& f) {
            EXPECT_EQ(f.lbHeader->text(), U(header));
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Warning).Containing(U("Отменить переход на новый период"));
            msgs.Expect(MsgKind::Question).Containing(U("Выполнить переход ?")).Yes();
            ModalScript offer;
            offer.Next<TFormSave>([](TFormSave& save) {
                EXPECT_EQ(save.windowTitle(), U("Сохранение данных перед переходом на новый период"));
                // The archive was saved just before, so the offer to save before the transition is
                // dismissed with Esc.
                QTest::keyClick(&save, Qt::Key_Escape); // saved a moment ago
            });
            Click(f.btOk);
            EXPECT_TRUE(f.Done());
            // After a finished transition, OK becomes the button that ends the program, and the
            // second click ends the session.
            EXPECT_EQ(f.btOk->text(), U("Завершить выполнение программы"));
            // The screenshot takes the last word of the header, so "Переход на Февраль 2025" gives
            // "15-transition-2025".
            Shot(&f, QStringLiteral("15-transition-") + QString::fromUtf8(header).section(QLatin1Char(' '), -1));
            Click(f.btOk);
        });
        main.Action(QStringLiteral("mnPerehod"))->trigger();
    }

    // ---- February

    void Dismiss(TFormMain& main, const char* podr, const char* fio)
    {
        main.Action(QStringLiteral("mnSR"))->trigger();
        ChooseEmployee(main, podr, fio);
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Question).Title(U("Уволить работника")).Yes();
        ClickAction(&main, "btDismiss");
        // A dismissed employee drops out of the working list, so his row is no longer found.
        EXPECT_EQ(RowOf(main.lvt, 2, U(fio)), -1) << "no more among the working";
        ClickAction(&main, "btCloseSpr");
    }

    // The premium window: 10 % of January's time-based and piece-work pay
    // for the workshop, Сидоров unticked.
    void Premium(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormCalcPrem>([](TFormCalcPrem& f) {
            ChooseItem(f.cbPodr, f.cbPodr->findText(U("Цех"), Qt::MatchContains));
            TypeInto(f.edProc, QStringLiteral("10"));
            TypeDate(f.deBeg, QStringLiteral("01.01.2025"));
            TypeDate(f.deEnd, QStringLiteral("31.01.2025"));
            Click(f.cbAuto);
            f.lvt->setFocus();
            // The keypad plus key is pressed in the employee list before one employee is unticked.
            QTest::keyClick(f.lvt, Qt::Key_Plus, Qt::KeypadModifier);
            const int sidorov = f.lvt->findItems(U("Сидоров"), Qt::MatchContains).value(0)->row();
            const QRect box = f.lvt->visualItemRect(f.lvt->item(sidorov, 0));
            // The click lands 10 pixels in from the left of the row's first cell, where its check
            // box is, and it leaves that employee without a premium.
            QTest::mouseClick(f.lvt->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 10, box.center().y()));
            Shot(&f, QStringLiteral("17-premium"));
            Click(f.btCalc);
            EXPECT_EQ(f.lbStatus->text(), U("Расчет с ЗАМЕЩЕНИЕМ выполнен"));
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnPremii"))->trigger();
    }

    // Файл / Данные / "Сохранение/Восстановление": the archive back.
    void RestoreArchive(TFormMain& main)
    {
        ModalScript modal;
        modal.Next<TFormSave>([this](TFormSave& f) {
            // The path typed in SaveArchive must still be there when the dialog opens again.
            EXPECT_EQ(f.edCopyPath->text(), ArchiveFolder()) << "the dialog keeps the folder";
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice)
                .Title(U("Для обеспечения большей безопасности рекомендуется выполнить резервное копирование данных"))
                .Press(U("Продолжить без резервного копирования"));
            msgs.Expect(MsgKind::Question).Containing(U("Продолжить ?")).Yes();
            // The details report the restored work date, so the title check after this call reads
            // the restored month.
            msgs.Expect(MsgKind::StandardBox).Details(U("Данные восстановлены\r\nРабочая дата: 15.01.2025"));
            Click(f.btRestore);
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnSave"))->trigger();
    }

    // ---- the service operations

    // Файл / Данные / "Сохранение/Восстановление" on one of its pages.
    static void SaveDialog(TFormMain& main, const std::function<void(TFormSave&)>& work)
    {
        ModalScript modal;
        // The page's work runs first, then Esc closes the dialog.
        modal.Next<TFormSave>([&](TFormSave& f) {
            work(f);
            QTest::keyClick(&f, Qt::Key_Escape);
        });
        main.Action(QStringLiteral("mnSave"))->trigger();
    }

    // A reserve copy, a dismissal the reserve copy takes back, then the
    // tables compressed: every employee and his January stay.
    void ReserveCopyAndCompression(TFormMain& main, const QList<Pay>& pays)
    {
        SaveDialog(main, [](TFormSave& f) {
            // The reserve copy asks three things in turn: it will replace any earlier copy, the
            // reserve folder will be created, and it then reports success.
            ClickTab(f.pc, f.tabReserv);
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice)
                .Containing(U("удалят выполненную ранее резервную копию"))
                .Press(U("Выполнить резервное копирование данных"));
            msgs.Expect(MsgKind::Choice).Title(U("Директорий отсутствует:")).Press(U("Создать директорий"));
            msgs.Expect(MsgKind::StandardBox).Containing(U("Резервная копия сделана"));
            Shot(&f, QStringLiteral("19-reserve"));
            Click(f.btReservSave);
        });
        EXPECT_TRUE(QFile::exists(folder_.File(QStringLiteral("RESERV/ARC.INC"))));
        // The dismissal comes after the reserve copy, so restoring that copy must bring the
        // employee back.
        Dismiss(main, "Цех", "Сидоров Сидор Сидорович");
        SaveDialog(main, [](TFormSave& f) {
            ClickTab(f.pc, f.tabReserv);
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice)
                .Title(U("Выполнить восстановление данных резервного копирования ?"))
                .Press(U("Выполнить восстановление резервной копии данных"));
            msgs.Expect(MsgKind::Question).Containing(U("Продолжить ?")).Yes();
            msgs.Expect(MsgKind::StandardBox).Containing(U("Данные восстановлены из резервной копии"));
            Click(f.btReservRest);
        });
        // ChooseEmployee asserts that the employee is listed, which proves the restore took back
        // the dismissal.
        ChooseEmployee(main, "Цех", "Сидоров Сидор Сидорович");
        SaveDialog(main, [](TFormSave& f) {
            ClickTab(f.pc, f.tabCompress);
            ScriptedMessages msgs;
            msgs.Expect(MsgKind::Choice)
                .Title(U("Для обеспечения большей безопасности рекомендуется выполнить резервное копирование данных"))
                .Press(U("Продолжить без резервного копирования"));
            Shot(&f, QStringLiteral("19-compress"));
            Click(f.btCompress);
        });
        // After compression every January figure must read the same as before.
        for (const Pay& p : pays)
            CheckResults(main, p);
    }

    // ---- a move from the predecessor

    QString OldFolderPath() const { return folder_.File(QStringLiteral("QO")); }

    // Файл / Данные / "Импорт данных" from the predecessor's folder; with
    // `stopAt` the clerk stops it when that stage shows and answers Да.
    void Import(TFormMain& main, const QString& stopAt = QString())
    {
        ModalScript modal;
        modal.Next<TFormImportData>([&](TFormImportData& f) {
            TypeInto(f.edPath, OldFolderPath());
            EXPECT_EQ(f.edOutPath->text(), DataFolder()) << "the open data folder is proposed";
            bool stopped = false;
            if (!stopAt.isEmpty()) {
                // The handler already installed for OnStage is kept and called first, so the
                // import's own stage display goes on working.
                auto previous = f.Import().Run().OnStage;
                f.Import().Run().OnStage = [&, previous](const QString& stage) {
                    previous(stage);
                    if (stage == stopAt && !stopped) {
                        stopped = true;
                        // The click is posted to the event loop so that it runs while the import
                        // is still going. It then has to be answered by the stop question and the
                        // interrupted report queued below.
                        QTimer::singleShot(0, [&f] { Click(f.btImport); });
                    }
                };
            }
            ScriptedMessages msgs;
            // Both runs start with the same question about replacing the program's data.
            msgs.Expect(MsgKind::Question).Title(U("Заменить данные программы данными QO (DOS)?")).Yes();
            if (!stopAt.isEmpty()) {
                msgs.Expect(MsgKind::Question).Title(U("Остановить процесс импорта данных?")).Yes();
                msgs.Expect(MsgKind::StandardBox).Containing(U("Импорт прерван !\r\nДанные программы не изменены"));
            } else {
                // Two result files of the predecessor are no months.
                msgs.Expect(MsgKind::Error).Containing(U("Неопознанный файл начислений"));
                msgs.Expect(MsgKind::Error).Containing(U("Неопознанный файл начислений"));
                msgs.Expect(MsgKind::StandardBox).Containing(U("Импорт закончен"));
            }
            // The list of what the import could not take.
            ModalScript list;
            // The list of what the import could not take opens as a modal window, and it is closed
            // at once.
            list.Next<TFormView>([](TFormView& v) { v.done(0); });
            Click(f.btImport);
            // stopped is set only when the chosen stage shows, so a stage name that never comes
            // fails here.
            EXPECT_EQ(stopped, !stopAt.isEmpty());
            Shot(&f, stopAt.isEmpty() ? QStringLiteral("20-imported") : QStringLiteral("20-import-stopped"));
            Click(f.btClose);
        });
        main.Action(QStringLiteral("mnImport"))->trigger();
    }

    // Stopped halfway, the import leaves January as it was; run whole, it
    // brings the predecessor's May 1999.
    void MoveFromThePredecessor(TFormMain& main, const QList<Pay>& pays)
    {
        QDir().mkpath(OldFolderPath());
        // WriteOldFolder fills the folder the import reads.
        WriteOldFolder(OldFolderPath());
        // The run is stopped at the input-data stage. The title and every January figure must then
        // be as they were.
        Import(main, U("Входные данные: VVOD"));
        EXPECT_TRUE(main.windowTitle().contains(U("[Январь 2025]"))) << main.windowTitle().toStdString();
        for (const Pay& p : pays)
            CheckResults(main, p);
        // The full run changes the open month, which shows in the main window's title.
        Import(main);
        EXPECT_TRUE(main.windowTitle().contains(U("[Май 1999]"))) << main.windowTitle().toStdString();
        Shot(&main, QStringLiteral("21-imported"));
    }

    // The imported month is compared first, as the import leaves it. The
    // calculation names the predecessor's calendar 9, which was never
    // carried over: the clerk puts Иванов on the main calendar, calculates
    // for real and closes May.
    void ImportedMonth(TFormMain& main)
    {
        QAction* compare = main.Action(QStringLiteral("mnCalcCompare"));
        EXPECT_TRUE(compare->isChecked()) << "the import leaves the comparing run on";
        // The comparing run is switched off first, so the enterprise run that follows is a real
        // calculation.
        compare->trigger();
        EXPECT_FALSE(compare->isChecked());
        main.Action(QStringLiteral("mnCalcEnterprise"))->trigger();
        auto* errors = qobject_cast<TFormView*>(OpenWindow("TFormView"));
        // A missing calendar on the card brings up the error window, which is closed before the
        // card is mended.
        ASSERT_NE(errors, nullptr) << "the calendar the card names is missing";
        EXPECT_TRUE(errors->Memo->toPlainText().contains(U("Не определен календарь №8")))
            << errors->Memo->toPlainText().toStdString();
        errors->close();
        main.Action(QStringLiteral("mnSR"))->trigger();
        ChooseEmployee(main, "Цех №1", "Иванов И.И.");
        ClickTab(main.pcMain, main.tabSrCard);
        auto* card = main.findChild<TFormTabnEdit*>();
        ASSERT_NE(card, nullptr);
        Click(card->sbChange);
        // The calendar is picked by a part of its name, and the change is saved through the same
        // two clicks on sbChange as in EditCard.
        ChooseItem(card->cbCalendar, card->cbCalendar->findText(U("Основной календарь"), Qt::MatchContains));
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::SaveChanges).Yes();
        Click(card->sbChange);
        ClickTab(main.pcMain, main.tabSR);
        ClickAction(&main, "btCloseSpr");
        main.Action(QStringLiteral("mnCalcEnterprise"))->trigger();
        EXPECT_EQ(OpenWindow("TFormView"), nullptr) << "no error lines";
        Shot(&main, QStringLiteral("22-imported-month"));
        // The imported month is closed like January, and the next session must open on the month
        // after it.
        Transition(main, "Переход на Июнь 1999");
    }

    ScopedFakeClock clock_{45672.5}; // 15.01.2025, noon
    // For the fixture's whole life, ScopedProgress installs this silent progress, so long
    // operations show no progress window.
    TSilentProgress progress_;
    ScopedProgress progressScope_{&progress_};
    ScopedProgramFolder folder_;
};

// Four sessions run on the same folder. The ScriptedMessages before each run holds the start-up
// messages: the first start creates the alias and shows today's date, the second shows only the
// date, and the last two expect none. Each RunSession must end with exit code 0.
TEST_F(AcceptanceTest, AClerksMonthAndTheNext)
{
    // January: 136 hours. Иванов 50000 / 136 x 120 h + 5000; Петров
    // 250,00 x 130 h + 4200; Сидоров 200,00 x 130 h. The tax: 13 % of
    // what exceeds 4 minimal wages of 100, in whole rubles (Иванов:
    // 49117,65 - 400 = 48717 x 13 % = 6333,21), Кузнецова half of it.
    const QList<Pay> january = {
        {"Администрация", "Иванов Иван Иванович", "49117,65", "6333,21", "6333,21", "42784,44"},
        {"Администрация", "Кузнецова Анна Сергеевна", "34000,00", "2184,00", "3684,00", "30316,00"},
        {"Цех", "Петров Петр Петрович", "36700,00", "4719,00", "4719,00", "31981,00"},
        {"Цех", "Сидоров Сидор Сидорович", "26000,00", "3328,00", "3328,00", "22672,00"},
        {"Участок сборки", "Смирнов Олег Петрович", "20000,00", "2548,00", "2548,00", "17452,00"},
    };
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning).Details(U("Создаем алиас \"Qor\"\r\n") + folder_.Path() + QStringLiteral("DB/"));
        msgs.Expect(MsgKind::Warning).Details(U("Сегодня :    15.01.2025"));
        ASSERT_EQ(RunSession([&](TFormMain& main) {
            ScriptedMessages clerk;
            Shot(&main, QStringLiteral("00-first-start"));
            Settings(main);
            Departments(main);
            PostsAndCategories(main);
            StaffSchedule(main);
            WorkCalendar(main);
            TaxScale(main);
            AccrualBases(main);
            Hires(main);
            EditCard(main);
            Signatories(main);
            MonthInput(main,
                {
                    {"Администрация", "Иванов Иван Иванович", {{2, "120"}, {3, "5000"}}},
                    {"Администрация", "Кузнецова Анна Сергеевна", {{2, "136"}, {300, "1500"}}},
                    {"Цех", "Петров Петр Петрович", {{2, "130"}, {60, "4200"}}},
                    {"Цех", "Сидоров Сидор Сидорович", {{1, "130"}}},
                    {"Участок сборки", "Смирнов Олег Петрович", {{2, "136"}}},
                });
            Shot(&main, QStringLiteral("11-input"));
            TwoModes(main);
            Calculate(main, january);
            Documents(main);
            TemplateWithoutExtension(main);
            SaveArchive(main);
            Transition(main, "Переход на Февраль 2025");
            Shot(&main, QStringLiteral("03-main"));
        }),
            0);
    }
    // February: the program started again on the same folder.
    clock_.clock.SetNow(45702.5); // 14.02.2025
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Warning).Details(U("Сегодня :    14.02.2025"));
        ASSERT_EQ(RunSession([&](TFormMain& main) {
            ScriptedMessages clerk;
            EXPECT_TRUE(main.windowTitle().contains(U("[Февраль 2025]"))) << main.windowTitle().toStdString();
            Dismiss(main, "Участок сборки", "Смирнов Олег Петрович");
            Premium(main);
            MonthInput(main,
                {
                    {"Администрация", "Иванов Иван Иванович", {{2, "160"}}},
                    {"Администрация", "Кузнецова Анна Сергеевна", {{2, "160"}}},
                    {"Цех", "Петров Петр Петрович", {{2, "150"}}},
                    {"Цех", "Сидоров Сидор Сидорович", {{1, "150"}}},
                });
            main.Action(QStringLiteral("mnCalcEnterprise"))->trigger();
            // Only four employees are calculated, because one was dismissed at the start of this
            // session.
            EXPECT_EQ(main.StatusPanel(QStringLiteral("StatusBar"), 1)->text(), U("Рассчитано: 4"));
            Shot(&main, QStringLiteral("18-february"));
            // January's pay is paid out: it comes in as a deduction, and the
            // balance carried in is the same sum. The tax runs on the year:
            // 13 % of both months less 800, less January's tax. Петров:
            // 250,00 x 150 h + 10 % of January's 32500 = 40750; (36700 +
            // 40750 - 800) x 13 % - 4719 = 5245,50; 31981 + 5245,50 deducted.
            for (const Pay& p : QList<Pay>{
                     {"Администрация", "Кузнецова Анна Сергеевна", "34000,00", "2184,00", "32500,00", "31816,00"},
                     {"Цех", "Петров Петр Петрович", "40750,00", "5245,50", "37226,50", "35504,50"},
                     // Unticked in the premium window: no premium.
                     {"Цех", "Сидоров Сидор Сидорович", "30000,00", "3848,00", "26520,00", "26152,00"},
                 })
                CheckResults(main, p);
            RestoreArchive(main);
            EXPECT_TRUE(main.windowTitle().contains(U("[Январь 2025]"))) << main.windowTitle().toStdString();
            // The input date picker's latest date follows the restored month's work date.
            EXPECT_EQ(main.dtVvodDate->maximumDate(), QDate(2025, 1, 15)) << "the restored month's dates";
            for (const Pay& p : january)
                CheckResults(main, p);
        }),
            0);
    }
    // Later that day: the service operations, then a move from the
    // predecessor, its month carried into the next without a restart.
    {
        ScriptedMessages msgs;
        ASSERT_EQ(RunSession([&](TFormMain& main) {
            ScriptedMessages clerk;
            // Checked against January's figures, because RestoreArchive in the previous session
            // brought January back.
            ReserveCopyAndCompression(main, january);
            MoveFromThePredecessor(main, january);
            ImportedMonth(main);
        }),
            0);
    }
    {
        ScriptedMessages msgs;
        ASSERT_EQ(RunSession([&](TFormMain& main) {
            ScriptedMessages clerk;
            EXPECT_TRUE(main.windowTitle().contains(U("[Июнь 1999]"))) << main.windowTitle().toStdString();
        }),
            0);
    }
}

} // namespace
