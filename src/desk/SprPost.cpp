/*
 * Runs a generic code book: a grid over a table of rows that have a number (NUM) and a name
 * (NAIM), set up by a TCodeBookDef that gives the caption, the grid name, the table, the rights
 * and the delete question. The post book and the category book differ only in that definition.
 * SetMode switches the form between a plain book with a Close button and a picker with OK and
 * Cancel that starts on a given number and gives CurrentNum back. Rows are added or changed on the
 * table's cursor, and LeaveEditMode posts or cancels the pending row. It runs before each action,
 * on OK, when focus leaves the grid and on hiding, and appended_ with appendedValues_ lets an
 * appended row that was never typed into be dropped.
 */
#include "desk/SprPost.h"

#include "data/DatModl.h"
#include "data/PostList.h"
#include "data/Rights.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/grids/DBGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TFormSprCode::TFormSprCode(const TCodeBookDef& def, QWidget* parent) : TFormGridBook(parent, def.formName), def_(def)
{
    setWindowTitle(def.caption);
    SetKeyPreview(true);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    sbAdd_ = MakeToolButton(this, "sbAdd", QStringLiteral("Добавить"));
    sbChange_ = MakeToolButton(this, "sbChange", QStringLiteral("Изменить"));
    sbDel_ = MakeToolButton(this, "sbDel", QStringLiteral("Удалить"));
    tools->addWidget(sbAdd_);
    tools->addWidget(sbChange_);
    tools->addWidget(sbDel_);
    tools->addStretch();
    layout->addLayout(tools);

    // The grid shows the number and name columns and starts read-only.
    grid_ = new TDBGrid(this, def.gridName);
    grid_->Columns().Add(QStringLiteral("NUM"), QStringLiteral("Номер"), 60);
    grid_->Columns().Add(QStringLiteral("NAIM"), QStringLiteral("Наименование"), 280);
    grid_->SetDataSet(def.table);
    grid_->SetReadOnly(true);
    layout->addWidget(grid_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btOk_ = MakeButton(this, "btOk", QStringLiteral("OK"));
    btCancel_ = MakeButton(this, "btCancel", QStringLiteral("Отмена"));
    btClose_ = MakeButton(this, "btClose", QStringLiteral("Закрыть"));
    buttons->addWidget(btOk_);
    buttons->addWidget(btCancel_);
    buttons->addWidget(btClose_);
    layout->addLayout(buttons);
    resize(420, 360);
    // A click on these leaves the grid as it is: closing asks about a row being typed.
    for (QPushButton* b : {btCancel_, btClose_})
        b->setFocusPolicy(Qt::TabFocus);

    connect(sbAdd_, &QToolButton::clicked, this, guarded([this] { Add(); }));
    connect(sbChange_, &QToolButton::clicked, this, guarded([this] { Change(); }));
    connect(sbDel_, &QToolButton::clicked, this, guarded([this] { Delete(); }));
    // OK posts or drops the pending row before closing, so the picked row is a stored one; if
    // posting fails the form stays open.
    connect(btOk_, &QPushButton::clicked, this, guarded([this] {
        LeaveEditMode();
        SetModalResult(mrOk);
    }));
    connect(btCancel_, &QPushButton::clicked, this, guarded([this] { SetModalResult(mrCancel); }));
    // Closing asks about a row being typed (done); the rest of the edit mode ends on hiding.
    connect(btClose_, &QPushButton::clicked, this, guarded([this] { SetModalResult(mrCancel); }));
    // A double click on a column title changes the sort order (see TitleDoubleClick).
    grid_->OnDblClick = [this](QObject*) { RunGuarded([this] { TitleDoubleClick(); }); };
    // Leaving the grid leaves edit mode.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The grid itself or any widget inside it, such as its cell editor, counts as inside.
        const auto inside = [this](QWidget* w) { return w && (w == grid_ || grid_->isAncestorOf(w)); };
        // Only a move to another widget of this same window counts; focus going to another window
        // or to nothing keeps the row open.
        if (editMode_ && inside(old) && now && !inside(now) && now->window() == this)
            RunGuarded([this] { LeaveEditMode(); });
    });
    SetMode(sprBook);
}

TFormSprCode::~TFormSprCode()
{
    // The focus moves while the widgets go: the watch must not see a half-gone book.
    disconnect(qApp, nullptr, this, nullptr);
    // On destruction a pending insert or edit is cancelled, not posted.
    RunGuarded([this] {
        if (Table().Active() && Table().State() != CursorState::Browse)
            Table().Cancel();
    });
}

void TFormSprCode::SetMode(int mode, qint32 num)
{
    mode_ = mode;
    const bool picker = mode == sprPicker;
    // The picker shows OK and Cancel, with OK as the default button; the plain book shows only
    // Close.
    btOk_->setVisible(picker);
    btCancel_->setVisible(picker);
    btClose_->setVisible(!picker);
    btOk_->setDefault(picker);
    // In picker mode the cursor is moved to the row with NUM equal to num; if no row matches, it
    // goes to the first row.
    if (picker && Table().Active() && !LocateByScan(Table(), QStringLiteral("NUM"), Variant(num)))
        Table().First();
}

qint32 TFormSprCode::CurrentNum() const
{
    Cursor& t = Table();
    // Gives 0 for an inactive table, or an empty one in browse state; while the first row of an
    // empty table is being inserted, that row's number is returned.
    if (!t.Active() || (t.IsEmpty() && t.State() == CursorState::Browse))
        return 0;
    return t.FieldByName(QStringLiteral("NUM")).AsInteger();
}

void TFormSprCode::LeaveEditMode()
{
    // A cell editor whose text cannot be posted stops the caller through Abort.
    if (grid_->EditorMode() && !grid_->PostEditor())
        Abort();
    Cursor& t = Table();
    if (t.Active()) {
        // An insert is cancelled when nothing was typed, or when the row still equals its values
        // right after Append (only the automatic number), so Add followed by leaving stores no
        // empty row; any other edit is posted.
        if (t.State() == CursorState::Insert && (!t.Modified() || (appended_ && RowValues(Table()) == appendedValues_)))
            t.Cancel();
        else if (t.State() != CursorState::Browse)
            t.Post();
    }
    appended_ = false;
    SetEditMode(false);
}

void TFormSprCode::Add()
{
    RequireOperation(def_.opEdit);
    LeaveEditMode();
    // The book keeps the order the clerk sees it in (by name on its first
    // opening); the number is the next one whatever the order.
    const int number = GetNextNumber(Table());
    Table().Append();
    // The values are taken after the number is set, so the automatic number alone does not count
    // as typing.
    Table().FieldByName(QStringLiteral("NUM")).SetInteger(number);
    appended_ = true;
    appendedValues_ = RowValues(Table());
    SetEditMode(true);
    // Moves the selection to column 1, the name, so typing starts there.
    grid_->SetSelectedIndex(1);
}

void TFormSprCode::Change()
{
    RequireOperation(def_.opEdit);
    LeaveEditMode();
    // With no rows there is nothing to change, so Change turns into Add.
    if (Table().IsEmpty())
        return Add();
    Table().Edit();
    SetEditMode(true);
}

void TFormSprCode::Delete()
{
    RequireOperation(def_.opDelete);
    LeaveEditMode();
    Cursor& t = Table();
    if (t.IsEmpty())
        return;
    // The question text comes from the definition, filled with the row's number and name, and
    // DeleteAfterQuestion acts on the answer.
    DeleteAfterQuestion(t, def_.deleteText(CurrentNum(), t.FieldByName(QStringLiteral("NAIM")).AsString()));
}

void TFormSprCode::TitleDoubleClick()
{
    const QPoint at = grid_->LastMousePos();
    // A negative column means the click was not on a column title.
    const int column = TitleColumnAt(grid_, at.x(), at.y());
    if (column < 0)
        return;
    LeaveEditMode();
    // The number column falls back to the default index; the name column sorts by NAIM.
    Table().SetIndexName(column == 0 ? QString() : QStringLiteral("NAIM"));
}

void TFormSprCode::hideEvent(QHideEvent* event)
{
    RunGuarded([this] {
        if (Table().Active() && Table().State() != CursorState::Browse)
            LeaveEditMode();
    });
    // onHide_ runs after the pending row is settled, so it sees the stored data; ShowBook uses it
    // to reload the list.
    if (onHide_)
        RunGuarded(onHide_);
    TFormGridBook::hideEvent(event);
}

// ---------------------------------------------------------------- the two books

TFormSprPost::TFormSprPost(QWidget* parent)
    : TFormSprCode({QStringLiteral("FormSprPost"), QStringLiteral("Справочник должностей"), QStringLiteral("dgPost"),
                       &DM()->tbaPost, opPostsBook, opEditPost, opDeletePost,
                       [](qint32 num, const QString& naim) {
                           return QStringLiteral(
                               "Вы действительно хотите удалить указанную должность?\r\n[%1]  \"%2\"\r\n")
                               .arg(num)
                               .arg(naim);
                       }},
        parent)
{
}

TFormSprCtgr::TFormSprCtgr(QWidget* parent)
    : TFormSprCode({QStringLiteral("FormSprCtgr"), QStringLiteral("Справочник категорий"), QStringLiteral("dgCtgr"),
                       &DM()->tbaCtgr, opCategoriesBook, opEditCategory, opDeleteCategory,
                       [](qint32 num, const QString& naim) {
                           return QStringLiteral(
                               "Вы действительно хотите удалить указанную категорию?\r\n[%1]  \"%2\"\r\n")
                               .arg(num)
                               .arg(naim);
                       }},
        parent)
{
}

namespace {

// Checks the right, then opens the book modally; when a list is given it is reloaded as the book
// hides, so it reflects the edits.
template <class Form, class List> void ShowBook(quint8 right, List* list)
{
    RequireOperation(right);
    Form form;
    if (list)
        form.SetOnHide([list] { list->Load(); });
    form.ShowModal();
}

// num is both the starting row and, on OK with a non-empty table, the picked number; a cancel or
// an empty table leaves num unchanged and returns false.
template <class Form> bool Pick(qint32& num)
{
    Form form;
    form.SetMode(sprPicker, num);
    if (form.ShowModal() != mrOk || form.Table().IsEmpty())
        return false;
    num = form.CurrentNum();
    return true;
}

} // namespace

void ShowSprPost(T_PostList* list) { ShowBook<TFormSprPost>(opPostsBook, list); }
void ShowSprCtgr(T_CtgrList* list) { ShowBook<TFormSprCtgr>(opCategoriesBook, list); }
bool SelectPost(qint32& num) { return Pick<TFormSprPost>(num); }
bool SelectCtgr(qint32& num) { return Pick<TFormSprCtgr>(num); }
