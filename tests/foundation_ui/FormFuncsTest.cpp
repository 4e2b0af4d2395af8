// Helpers for forms and controls.
#include "foundation/ui/base/FormFuncs.h"
#include "UiTestHelpers.h"
#include "foundation/ui/base/FormBase.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// An edit, a grid and an edit, as the card windows have them.
class ThreeControls : public TForm {
public:
    // The controls are created and laid out in this order, and the arrow-key tests move through
    // them as edit1, grid, edit2.
    ThreeControls() : TForm(nullptr, QStringLiteral("ThreeControls"))
    {
        auto* layout = new QVBoxLayout(this);
        edit1 = new QLineEdit(this);
        grid = new QTableWidget(3, 2, this);
        edit2 = new QLineEdit(this);
        layout->addWidget(edit1);
        layout->addWidget(grid);
        layout->addWidget(edit2);
    }
    QLineEdit* edit1;
    QTableWidget* grid;
    QLineEdit* edit2;
};

class ArrowKeys : public ::testing::Test {
protected:
    // Events are processed after showing and activating the form, so the focus changes that follow
    // take effect.
    void SetUp() override
    {
        form.show();
        form.activateWindow();
        QApplication::processEvents();
    }
    void Focus(QWidget* w)
    {
        // Events are processed after setFocus so that focusWidget() reports the new focus.
        w->setFocus();
        QApplication::processEvents();
    }
    ThreeControls form;
};

TEST_F(ArrowKeys, UpAndDownMoveTheFocusAndClearTheKey)
{
    Focus(form.edit1);
    // HandleArrowKeyFocus takes the key by reference and sets it to 0 once it has moved the focus:
    // Down goes to the next control, Up to the previous one.
    int key = Qt::Key_Down;
    HandleArrowKeyFocus(&form, key, Qt::NoModifier);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form.focusWidget(), form.grid);
    Focus(form.edit2);
    key = Qt::Key_Up;
    // The starting widget may be the control itself instead of the form.
    HandleArrowKeyFocus(form.edit2, key, Qt::NoModifier); // called from a control's own handler
    EXPECT_EQ(key, 0);
    EXPECT_EQ(form.focusWidget(), form.grid);
    key = Qt::Key_Left;
    HandleArrowKeyFocus(&form, key, Qt::NoModifier);
    EXPECT_EQ(key, Qt::Key_Left) << "other keys are left alone";
}

// Inside a grid, plain Down moves between cells. Only Ctrl with no other modifier moves the focus
// on and clears the key. Every other combination leaves both the focus and the key.
TEST_F(ArrowKeys, InAGridOnlyCtrlMovesTheFocus)
{
    Focus(form.grid);
    struct Row {
        const char* name;
        Qt::KeyboardModifiers shift;
        bool moves;
    };
    const Row rows[] = {
        {"plain Down belongs to the grid", Qt::NoModifier, false},
        {"Shift is not Ctrl", Qt::ShiftModifier, false},
        {"Ctrl with Shift is not Ctrl alone", Qt::ControlModifier | Qt::ShiftModifier, false},
        {"Ctrl alone", Qt::ControlModifier, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Focus(form.grid);
        int key = Qt::Key_Down;
        HandleArrowKeyFocus(&form, key, r.shift);
        EXPECT_EQ(form.focusWidget(), r.moves ? static_cast<QWidget*>(form.edit2) : form.grid);
        EXPECT_EQ(key, r.moves ? 0 : int(Qt::Key_Down));
    }
}

// SetEnabled switches an action's enabled flag, starts or stops a timer, and enables or disables a
// widget. It ignores a null pointer and throws EAppException for any other QObject.
TEST(SetEnabledTest, WidgetsActionsTimersAndOthers)
{
    QAction action(nullptr);
    SetEnabled(&action, false);
    EXPECT_FALSE(action.isEnabled());
    SetEnabled(&action, true);
    EXPECT_TRUE(action.isEnabled());

    QTimer timer;
    timer.setInterval(1000);
    SetEnabled(&timer, true);
    EXPECT_TRUE(timer.isActive());
    SetEnabled(&timer, false);
    EXPECT_FALSE(timer.isActive());

    QLineEdit edit;
    SetEnabled(&edit, false);
    EXPECT_FALSE(edit.isEnabled());

    SetEnabled(nullptr, true); // ignored

    ScriptedMessages msgs;
    QObject other;
    try {
        SetEnabled(&other, true);
        FAIL() << "an unknown kind of object must be refused";
    } catch (const EAppException& e) {
        EXPECT_EQ(e.Message(), "SetEnabled: Unknown type of Component");
    }
}

TEST(SetEnabledTest, AHigherLayerRegistersItsOwnClass)
{
    QObject source;
    source.setObjectName(QStringLiteral("DataSource"));
    bool enabled = false;
    // The registered setter returns true when it handled the object and false otherwise. This one
    // handles only the object named DataSource, and EnableComponents and DisableComponents reach
    // it.
    RegisterEnabledSetter([&](QObject* o, bool flag) {
        if (o->objectName() != "DataSource")
            return false;
        enabled = flag;
        return true;
    });
    EnableComponents({&source});
    EXPECT_TRUE(enabled);
    DisableComponents({&source});
    EXPECT_FALSE(enabled);
}

TEST(SetEnabledTest, WithChildren)
{
    ThreeControls form;
    form.edit1->setEnabled(true);
    // SetEnabledWithChildren switches each child as well as the form. So enabling the form alone
    // afterwards leaves edit1 off, and the call with true turns the children back on.
    SetEnabledWithChildren(&form, false);
    EXPECT_FALSE(form.isEnabled());
    form.setEnabled(true);
    EXPECT_FALSE(form.edit1->isEnabled()) << "children were switched off one by one";
    SetEnabledWithChildren(&form, true);
    EXPECT_TRUE(form.grid->isEnabled());
}

TEST(ShowFormModalTest, ClosesAVisibleFormFirstAndKeepsItsResult)
{
    ThreeControls form;
    form.show();
    ModalScript modal;
    // ModalScript runs this handler on the next ThreeControls shown modally. The handler checks
    // that the form is modal and sets mrYes, which ShowFormModal must return and the form must
    // keep.
    modal.Next<ThreeControls>([](ThreeControls& f) {
        EXPECT_TRUE(f.isModal() || f.testAttribute(Qt::WA_ShowModal));
        f.SetModalResult(mrYes);
    });
    EXPECT_EQ(ShowFormModal(&form), mrYes);
    EXPECT_EQ(form.ModalResult(), mrYes);
    // The form was visible before the call, and it is hidden once the modal run ends.
    EXPECT_FALSE(form.isVisible());
}

TEST(FormListsTest, HiddenFormsComeBackFromTheLastToTheFirst)
{
    TForm main(nullptr, QStringLiteral("Main"));
    TForm a(nullptr, QStringLiteral("A"));
    TForm b(nullptr, QStringLiteral("B"));
    TForm hiddenBefore(nullptr, QStringLiteral("Hidden"));
    for (TForm* f : {&main, &a, &b})
        f->show();
    TFormList list;
    // HideOtherForms hides the shown forms other than main and collects them in list. hiddenBefore
    // was never shown, so the list holds two forms.
    HideOtherForms(&main, list);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(a.isVisible());
    EXPECT_FALSE(b.isVisible());
    ASSERT_EQ(list.size(), 2);

    QStringList order;
    // Records the order in which a and b receive Show events.
    struct Spy : QObject {
        QStringList* order;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                order->append(o->objectName());
            return false;
        }
    } spy;
    spy.order = &order;
    a.installEventFilter(&spy);
    b.installEventFilter(&spy);
    const QStringList hidden{list[0]->objectName(), list[1]->objectName()};
    // ShowHiddenForms shows the forms from the last in the list to the first, then empties the
    // list. A form it never hid stays hidden.
    ShowHiddenForms(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(order, QStringList({hidden[1], hidden[0]}));
    EXPECT_FALSE(hiddenBefore.isVisible());
    for (TForm* f : {&main, &a, &b})
        f->hide();
}

TEST(FormListsTest, RegisterObjectKeepsEachOnce)
{
    QObject x, y;
    // RegisterObject gives an object already registered its old index, and a new object the next
    // index.
    const int ix = RegisterObject(&x);
    EXPECT_EQ(RegisterObject(&x), ix);
    const int iy = RegisterObject(&y);
    EXPECT_EQ(iy, ix + 1);
    UnregisterObject(&x);
    EXPECT_FALSE(RegisteredObjects().contains(&x));
    EXPECT_TRUE(RegisteredObjects().contains(&y));
    UnregisterObject(&y);
}

TEST(ControlsTest, TabPagesGetTheirTabsHidden)
{
    QTabWidget tabs;
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    tabs.addTab(page1, QStringLiteral("Основные"));
    tabs.addTab(page2, QStringLiteral("Дополнительно"));
    QLineEdit edit;
    edit.show();
    // A widget that is a QTabWidget page is hidden by hiding its tab, so tab 1 goes and tab 0
    // stays; any other widget is hidden itself. ShowControls undoes both.
    ShowHideControls({}, {page2, &edit});
    EXPECT_FALSE(tabs.isTabVisible(1));
    EXPECT_TRUE(tabs.isTabVisible(0));
    EXPECT_FALSE(edit.isVisible());
    ShowControls({page2, &edit});
    EXPECT_TRUE(tabs.isTabVisible(1));
    EXPECT_TRUE(edit.isVisible());
}

class GridColumns : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.setColumnCount(3);
        grid.setRowCount(2);
        grid.setHorizontalHeaderLabels({QStringLiteral("Таб. №"), QStringLiteral("Фамилия"), QStringLiteral("Оклад")});
        // Column 1 carries the field name FAM under FieldNameRole, while the others are known only
        // by their header text.
        grid.horizontalHeaderItem(1)->setData(FieldNameRole, QStringLiteral("FAM"));
        grid.verticalHeader()->hide();
        for (int i = 0; i < 3; ++i)
            grid.setColumnWidth(i, 60);
        // Three 60 px columns sit in a grid 400 px wide, so the columns end 180 px from the
        // header's left.
        grid.resize(400, 200);
        grid.show();
        QApplication::processEvents();
    }
    QTableWidget grid;
};

TEST_F(GridColumns, TitleColumnAtAPoint)
{
    // TitleColumnAt maps a point in the grid to a header column. At 10 px it finds column 0
    // (0-60), at 130 px column 2 (120-180), and past 180 px or below the header it gives -1.
    const int titleY = grid.horizontalHeader()->geometry().center().y();
    const int x0 = grid.horizontalHeader()->geometry().x();
    EXPECT_EQ(TitleColumnAt(&grid, x0 + 10, titleY), 0);
    EXPECT_EQ(TitleColumnAt(&grid, x0 + 130, titleY), 2);
    EXPECT_EQ(TitleColumnAt(&grid, x0 + 300, titleY), -1) << "right of the columns";
    EXPECT_EQ(TitleColumnAt(&grid, x0 + 10, grid.horizontalHeader()->geometry().bottom() + 10), -1)
        << "below the title row";
}

TEST_F(GridColumns, ColumnTakesTheFreeWidth)
{
    // The lower-case "fam" finds the column named FAM, which gets the viewport width less the 120
    // px of the other two columns.
    dgColumnResize(&grid, QStringLiteral("fam"));
    EXPECT_EQ(grid.columnWidth(1), grid.viewport()->width() - 120);
    // A grid narrower than its other columns still shows the title.
    grid.resize(100, 200);
    QApplication::processEvents();
    dgColumnResize(&grid, QStringLiteral("Оклад"));
    const int title = grid.horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Оклад"));
    EXPECT_GE(grid.columnWidth(2), std::max(title + 10, 20));
}

TEST_F(GridColumns, UnknownFieldIsShown)
{
    ScriptedMessages msgs;
    // An unknown column name shows this error and leaves every width as it was.
    msgs.Expect(MsgKind::Error).Details("dgColumnResize: Неверное имя столбца");
    dgColumnResize(&grid, QStringLiteral("NOSUCH"));
    EXPECT_EQ(grid.columnWidth(1), 60);
}

TEST(ListViewTest, LastColumnFillsAndAnIndexBeyondDoesNothing)
{
    QTreeWidget list;
    list.setColumnCount(3);
    list.resize(400, 200);
    list.show();
    // With stretching off, FitListViewColumn gives column 2 the viewport width less 80 + 90 = 170.
    // An index past the last column changes nothing.
    list.header()->setStretchLastSection(false);
    list.setColumnWidth(0, 80);
    list.setColumnWidth(1, 90);
    list.setColumnWidth(2, 50);
    QApplication::processEvents();
    FitListViewColumn(&list, 2);
    EXPECT_EQ(list.columnWidth(2), list.viewport()->width() - 170);
    FitListViewColumn(&list, 5);
    EXPECT_EQ(list.columnWidth(0), 80);
}

// Home and End reach the first and the last row of a list of rows, and the
// row's first and last cell in a grid of cells that can be edited.
TEST(ListKeysTest, HomeAndEndReachTheEndsOfEveryList)
{
    // InstallListKeys is called once, before any of the lists below exist.
    InstallListKeys();
    const struct {
        const char* name;
        int columns;
        bool rows, editable;
        QPoint afterHome, afterEnd; // (column, row) from cell (1, 2) of 5 rows
    } cases[] = {{"rows", 3, true, true, {1, 0}, {1, 4}}, {"one column", 1, false, true, {0, 0}, {0, 4}},
        {"cells", 3, false, true, {0, 2}, {2, 2}}, {"cells read only", 3, false, false, {1, 0}, {1, 4}}};
    // Each list starts at row 2, column 1 (column 0 when there is one column). Row lists,
    // one-column lists and read-only grids move Home and End to rows 0 and 4 in the same column.
    // Editable cell grids move them to columns 0 and 2 in the same row.
    for (const auto& c : cases) {
        QTableWidget list(5, c.columns);
        list.setSelectionBehavior(c.rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        list.setEditTriggers(c.editable ? list.editTriggers() : QAbstractItemView::NoEditTriggers);
        list.show();
        for (const auto& [key, expected] : {std::pair{Qt::Key_Home, c.afterHome}, std::pair{Qt::Key_End, c.afterEnd}}) {
            list.setCurrentCell(2, std::min(1, c.columns - 1));
            QTest::keyClick(&list, key);
            EXPECT_EQ(QPoint(list.currentColumn(), list.currentRow()), expected) << c.name << " " << key;
        }
    }
}

TEST(GeometryTest, FitWidthToAReference)
{
    QWidget parent;
    parent.resize(300, 100);
    QLineEdit edit(&parent);
    QLineEdit reference(&parent);
    edit.setGeometry(10, 10, 50, 20);
    reference.setGeometry(100, 40, 150, 20);
    // The edit widens until its right edge stops 5 px short of the reference's right edge: 100 +
    // 150 - 5 = 245. A gap of 300 would leave less than the least width, so the width becomes 30.
    FitWidthToControl(&edit, &reference, 5, 30);
    EXPECT_EQ(edit.x() + edit.width(), 250 - 5);
    FitWidthToControl(&edit, &reference, 300, 30);
    EXPECT_EQ(edit.width(), 30);
    // CopyControlBounds copies the whole geometry from its first argument to its second.
    CopyControlBounds(&reference, &edit);
    EXPECT_EQ(edit.geometry(), reference.geometry());
}

TEST(ActiveFormTest, GetActiveFormAnswersTheActiveWindow)
{
    TForm form(nullptr, QStringLiteral("Active"));
    form.show();
    form.activateWindow();
    QApplication::setActiveWindow(&form);
    EXPECT_EQ(GetActiveForm(), &form);
    form.hide();
}

} // namespace

namespace {

TEST(MinimizeHandlerTest, OtherWindowsFollowTheMainWindow)
{
    TForm main(nullptr, QStringLiteral("Main"));
    TForm card(nullptr, QStringLiteral("Card"));
    TForm list(nullptr, QStringLiteral("List"));
    for (TForm* f : {&main, &card, &list})
        f->show();
    // Once installed on the main form, minimizing it hides the other shown forms and restoring it
    // shows them again.
    InstallMinimizeHandler(&main);
    main.setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(card.isVisible());
    EXPECT_FALSE(list.isVisible());
    main.setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(list.isVisible());
    for (TForm* f : {&main, &card, &list})
        f->hide();
}

} // namespace

namespace {

// "Сервис" - "Размер": the texts of every window grow and shrink, the
// main window's too, also where the program fonts were set on a control;
// every window stays whole on the screen (800x600 here), frame included,
// and a step after which one could not fit is undone with a beep. Steps
// back undo steps taken exactly, also where the screen or the least size
// held a window.
TEST(ScaleAllFormsTest, EveryWindowsTextsGrowAndShrinkVisiblyAndStayOnTheScreen)
{
    // Every window must fit, frame included, inside the primary screen's available area.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = UsualWindowFrame();
    struct Case {
        const char* what;
        QRect place; // the book's client area
        int textWidth; // of a title inside it, 0: a small one
        const char* steps; // "+" up, "-" down
        bool applied; // the last step
        QSize size; // expected
        double font; // expected, of 10 points
        QSize least = {0, 0};
    };
    // A "+" step scales by 11/10, so 300x200 becomes 330x220 and 10 pt fonts become 11 pt. A "-"
    // step divides by 1.1. Where the screen or the least size 290x190 held a window, the steps
    // back still return exactly to the starting size. A 740 px title in a 770 px window cannot
    // grow and stay on the screen, so that step is refused with one beep and the geometry is left
    // as it was.
    const Case cases[] = {
        {"grows by a tenth", {100, 100, 300, 200}, 0, "+", true, {330, 220}, 11},
        {"shrinks back", {100, 100, 330, 220}, 0, "-", true, {300, 200}, 10 / 1.1},
        {"held to the screen", {20, 40, 760, 500}, 0, "+", true, {784, 550}, 11},
        {"held to the screen, then back", {20, 40, 760, 500}, 0, "++--", true, {760, 500}, 10},
        {"held to its least size, then back", {100, 100, 300, 200}, 0, "--++", true, {300, 200}, 10, {290, 190}},
        {"a window that could not fit: undone", {20, 40, 770, 500}, 740, "+", false, {770, 500}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        auto* list = new QLabel(QStringLiteral("Иванов"), &main);
        main.setCentralWidget(list);
        QFont edit = list->font();
        edit.setPointSizeF(10);
        list->setFont(edit); // as the program fonts set it
        TForm book(nullptr, QStringLiteral("FormBook"));
        auto* layout = new QVBoxLayout(&book);
        auto* field = new QLineEdit(&book);
        field->setFont(edit);
        layout->addWidget(field);
        // A control whose least width follows the fonts, as a grid's titles do.
        auto* wide = new QLabel(QStringLiteral("Наименование"), &book);
        if (c.textWidth > 0) {
            QFont big = wide->font();
            big.setPixelSize(20);
            wide->setFont(big);
            // The title is measured at 20 px, then its pixel size is scaled so that its text
            // measures about textWidth px.
            big.setPixelSize(20 * c.textWidth / wide->fontMetrics().horizontalAdvance(wide->text()));
            wide->setFont(big);
        }
        layout->addWidget(wide);
        book.setMinimumSize(c.least);
        book.setGeometry(c.place);
        main.setGeometry(100, 100, 300, 200);
        main.show();
        book.show();
        QApplication::processEvents();
        const QRect before = book.geometry();
        BeepCounter beeps;
        bool applied = true;
        for (const char* step = c.steps; *step; ++step) {
            // ScaleAllForms(11, 10, up) scales up by 11/10 or down by 10/11, and returns false
            // when the step was undone.
            applied = ScaleAllForms(11, 10, *step == '+');
            QApplication::processEvents();
        }
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(beeps.count, c.applied ? 0 : 1);
        EXPECT_EQ(book.size(), c.size);
        EXPECT_TRUE(screen.contains(book.geometry().marginsAdded(frame))) << book.x() << "," << book.y();
        EXPECT_NEAR(list->font().pointSizeF(), c.font, 1e-9);
        EXPECT_NEAR(field->font().pointSizeF(), c.font, 1e-9);
        // Back at 10 pt, the field must carry the very font it was given, not just a font of the
        // same size.
        EXPECT_TRUE(c.font != 10 || field->font() == edit) << "the very font back";
        if (!c.applied) {
            EXPECT_EQ(book.geometry(), before);
        }
    }
}

// A window manager's title bar of 40 px: the window goes below it, and a
// window whose least size cannot fit is left as it is.
TEST(ScaleAllFormsTest, AWindowWithItsFrameFitsTheFreeArea)
{
    // FitWhole moves and shrinks place so that place plus frame lies inside available, never below
    // least. When least plus frame cannot fit, it returns false and leaves place as it was.
    const QRect available(0, 0, 1600, 1000);
    const QMargins frame(4, 40, 4, 4);
    struct Case {
        QRect place;
        QSize least;
        bool fits;
        QRect result;
    };
    // Case 1 moves to (4, 40), and its height becomes 1000 - 40 - 4 = 956. Case 2 overruns on the
    // right, so x = 1600 - 4 - 1346 = 250, and at the bottom, so y = 1000 - 4 - 900 = 96. In case
    // 4, 980 + 44 exceeds 1000.
    const Case cases[] = {
        {{0, 0, 1346, 1056}, {800, 600}, true, {4, 40, 1346, 956}},
        {{300, 200, 1346, 900}, {800, 600}, true, {250, 96, 1346, 900}},
        {{100, 100, 400, 300}, {0, 0}, true, {100, 100, 400, 300}},
        {{100, 100, 400, 300}, {1000, 980}, false, {100, 100, 400, 300}},
    };
    for (const Case& c : cases) {
        QRect place = c.place;
        EXPECT_EQ(FitWhole(place, c.least, frame, available), c.fits);
        EXPECT_EQ(place, c.result);
    }
}

} // namespace
