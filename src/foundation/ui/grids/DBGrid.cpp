/*
 * Edits a data cursor in place through a table view. The delegate builds a TDBGridInplaceEdit for
 * each opened cell and sets it up from the model's column: plain, pick list or ellipsis, a
 * character filter and a maximum length. It then sends the editor's key presses, Esc shortcut
 * checks and focus losses back to the grid. The grid keeps its current row and the model's cursor
 * row in step: currentChanged moves the cursor, and CursorRowChanged moves the view. Editor text
 * reaches a field only through CommitEditor. A refusal sets commitFailed_ and rejectedText_, which
 * currentChanged reads to put the clerk back in the cell with that text.
 */
#include "foundation/ui/grids/DBGrid.h"

#include "foundation/Messages.h"
#include "foundation/ui/base/FormBase.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/edits/FieldValues.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace {

// Width in pixels of the row indicator column (the vertical header), fixed in the constructor.
constexpr int kIndicatorWidth = 14;

// The drop-down list of a pick-list editor: at most 8 rows high.
class TDBGridPickList final : public QListWidget {
public:
    using QListWidget::QListWidget;
    // Width is the widest item text plus the frame and 8 pixels, plus a scroll bar past 8 items;
    // height shows at most 8 rows. Example: 12 items of row height 18 and frame 1 give 18*8+2 =
    // 146 pixels and a scroll bar; an empty list is only the frame high.
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        const int rowHeight = count() > 0 ? sizeHintForRow(0) : fontMetrics().height();
        int width = 0;
        for (int i = 0; i < count(); ++i)
            width = std::max(width, fontMetrics().horizontalAdvance(item(i)->text()));
        width += frame + 8;
        if (count() > 8)
            width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        return QSize(width, rowHeight * std::min(count(), 8) + frame);
    }
};

} // namespace

// ---------------------------------------------------------------- the editor

TDBGridInplaceEdit::TDBGridInplaceEdit(TDBGrid* grid, QWidget* parent) : Tyq_CustomComboEdit(parent), grid_(grid)
{
    // The editor sits inside the cell, so it draws no frame; it has no button until Setup picks a
    // style.
    setObjectName(QStringLiteral("InplaceEdit"));
    setFrame(false);
    SetButtonWidth(0);
    // textChanged also fires for setText, so loading_ keeps LoadText's first fill from emitting
    // EditorChanged, which would put the row in edit state merely by opening the editor.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!loading_)
            emit EditorChanged();
    });
}

void TDBGridInplaceEdit::Setup(
    TInplaceEditStyle style, const QStringList& pickList, int maxLength, TAlignment alignment)
{
    // Called from createEditor only when the column is known; the button is as wide as a scroll
    // bar.
    style_ = style;
    const int buttonWidth = this->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    switch (style) {
    case esSimple: SetButtonWidth(0); break;
    case esPickList:
        SetGlyphKind(gkDropDown);
        SetButtonWidth(buttonWidth);
        SetClickKey(QKeySequence(Qt::ALT | Qt::Key_Down));
        // The list is a child of the editor, so it is deleted with it.
        list_ = new TDBGridPickList(this);
        list_->setObjectName(QStringLiteral("PickList"));
        list_->addItems(pickList);
        SetPopup(list_);
        // Clicking an item accepts it and closes the list, the same as Alt+Up in keyPressEvent.
        connect(list_, &QListWidget::itemClicked, this, [this] { GuardedCall([this] { PopupCloseUp(true); }); });
        break;
    case esEllipsis:
        SetGlyphKind(gkEllipsis);
        SetButtonWidth(buttonWidth);
        SetClickKey(QKeySequence(Qt::CTRL | Qt::Key_Return));
        // The editor changes nothing itself; the button and Ctrl+Return only call the grid's
        // OnEditButtonClick, when one is set.
        OnButtonClick = [this](QObject*) {
            if (grid_->OnEditButtonClick)
                grid_->OnEditButtonClick(grid_);
        };
        break;
    }
    // Zero or less (every non-string column passes 0) falls back to 32767, QLineEdit's own default
    // limit.
    setMaxLength(maxLength > 0 ? maxLength : 32767);
    SetAlignment(alignment);
}

void TDBGridInplaceEdit::LoadText(const QString& text)
{
    // loading_ silences the textChanged handler only during setText; original_ becomes the
    // baseline for TextModified and Esc, and loaded_ stays set so setEditorData loads only once.
    loading_ = true;
    setText(text);
    loading_ = false;
    original_ = text;
    loaded_ = true;
}

void TDBGridInplaceEdit::SelectNextValue()
{
    // Nothing to cycle through; this also keeps the modulo below from dividing by zero.
    if (!list_ || list_->count() == 0)
        return;
    // at stays -1 when nothing matches, so (at+1) % count picks the first item. With 2 items and
    // the text matching item 1 (any case), (1+1) % 2 = 0 wraps to the first.
    int at = -1;
    for (int i = 0; i < list_->count() && at < 0; ++i) {
        if (list_->item(i)->text().compare(text(), Qt::CaseInsensitive) == 0)
            at = i;
    }
    // Not under loading_, so this emits EditorChanged and can put the row in edit state.
    setText(list_->item((at + 1) % list_->count())->text());
    selectAll();
}

void TDBGridInplaceEdit::PopupSetValue(const QString& text)
{
    if (!list_)
        return;
    // Cleared first so a text matching no item leaves no row highlighted; the first
    // case-insensitive match wins.
    list_->setCurrentRow(-1);
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
            list_->setCurrentRow(i);
            break;
        }
    }
}

QString TDBGridInplaceEdit::PopupValue() const
{
    // With no list or no current item the value is the typed text, so closing the list unchanged
    // keeps it.
    return list_ && list_->currentItem() ? list_->currentItem()->text() : text();
}

void TDBGridInplaceEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys are redirected only while the pick list is open; otherwise the combo edit handles them.
    if (list_ && PopupVisible()) {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        switch (event->key()) {
        case Qt::Key_Up:
            // Alt+Up closes the list accepting its item; Up with other modifiers falls through and
            // reaches the list only without modifiers.
            if (mods == Qt::AltModifier) {
                GuardedCall([this] { PopupCloseUp(true); });
                event->accept();
                return;
            }
            [[fallthrough]];
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            // With modifiers these keys go on to the base combo edit.
            if (mods == Qt::NoModifier) {
                // The list never has the focus: the editor hands it the keys.
                QApplication::sendEvent(list_, event);
                event->accept();
                return;
            }
            break;
        default: break;
        }
    }
    Tyq_CustomComboEdit::keyPressEvent(event);
}

void TDBGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // In a pick-list editor a left double click cycles the value instead of selecting a word.
    if (style_ == esPickList && event->button() == Qt::LeftButton) {
        SelectNextValue();
        event->accept();
        return;
    }
    Tyq_CustomComboEdit::mouseDoubleClickEvent(event);
}

// ---------------------------------------------------------------- the delegate

class TDBGridDelegate final : public QStyledItemDelegate {
public:
    explicit TDBGridDelegate(TDBGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Without a column at this index the editor stays plain, unfiltered, and Setup is never
    // called. Ellipsis wins over a pick list; cbsAuto with a non-empty pick list gives the
    // drop-down.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        auto* editor = new TDBGridInplaceEdit(grid_, parent);
        TInplaceEditStyle style = esSimple;
        int maxLength = 0;
        TAlignment alignment = taLeftJustify;
        if (const TColumn* column = grid_->model_->ColumnAt(index.column())) {
            if (column->ButtonStyle() == cbsEllipsis)
                style = esEllipsis;
            else if (column->ButtonStyle() == cbsAuto && !column->PickList().isEmpty())
                style = esPickList;
            // Only string fields are limited to their field size; others pass 0.
            if (column->FieldKind() == FieldType::String)
                maxLength = column->FieldSize();
            // A number or a date column takes no letters.
            switch (column->FieldKind()) {
            case FieldType::Integer:
            case FieldType::Smallint: FilterTypedChars(editor, TypedKind::Integer); break;
            case FieldType::Float: FilterTypedChars(editor, TypedKind::Float); break;
            case FieldType::Date: FilterTypedChars(editor, TypedKind::Date); break;
            default: break;
            }
            alignment = column->Alignment();
            editor->Setup(style, column->PickList(), maxLength, alignment);
        }
        // The grid's editor_ and editorIndex_ point to the editor as soon as it exists.
        grid_->EditorOpened(editor, index);
        return editor;
    }

    // Only the first load: later row notices (the row entering edit state)
    // must not overwrite what the clerk is typing.
    void setEditorData(QWidget* widget, const QModelIndex& index) const override
    {
        // qobject_cast yields null for any other widget, which is then left alone.
        auto* editor = qobject_cast<TDBGridInplaceEdit*>(widget);
        if (editor && !editor->Loaded())
            editor->LoadText(grid_->model_->CellText(index.row(), index.column()));
    }

    void setModelData(QWidget* widget, QAbstractItemModel*, const QModelIndex&) const override
    {
        // The model and index are ignored: CommitEditor writes through the grid's model, passing
        // only the column.
        if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(widget))
            grid_->CommitEditor(editor);
    }

    void updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The editor covers exactly the cell rectangle.
        widget->setGeometry(option.rect);
    }

    // The grid drops its pointer before the base delegate deletes the widget.
    void destroyEditor(QWidget* widget, const QModelIndex& index) const override
    {
        if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(widget))
            grid_->EditorClosed(editor);
        QStyledItemDelegate::destroyEditor(widget, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (auto* editor = qobject_cast<TDBGridInplaceEdit*>(object)) {
            // Accepting ShortcutOverride makes Qt deliver Esc to the editor as a key press;
            // otherwise a window shortcut gets it. Returning true keeps the base filter out of it.
            if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                // Esc goes to the cell before the window while there is typing
                // to take back or an open list; otherwise the window has it.
                const auto* key = static_cast<QKeyEvent*>(event);
                event->setAccepted((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                    && (editor->TextModified() || editor->ListVisible()));
                return true;
            }
            // When EditorKey takes the key, the editor never sees it; otherwise the key reaches
            // the editor.
            if (event->type() == QEvent::KeyPress) {
                bool taken = false;
                RunGuarded([&] { taken = grid_->EditorKey(editor, static_cast<QKeyEvent*>(event)); });
                return taken;
            }
            // The grid decides; returning true keeps QStyledItemDelegate from its own
            // commit-and-close on focus loss.
            if (event->type() == QEvent::FocusOut)
                return grid_->EditorFocusOut(editor, static_cast<QFocusEvent*>(event));
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The grid that owns this delegate (its parent).
    TDBGrid* grid_;
};

// ---------------------------------------------------------------- TDBGrid

TDBGrid::TDBGrid(QWidget* parent, const QString& name)
    : QTableView(parent), model_(new TDBGridModel(this)), delegate_(new TDBGridDelegate(this))
{
    setObjectName(name.isEmpty() ? QStringLiteral("DBGrid") : name);
    setModel(model_);
    setItemDelegate(delegate_);
    // One current cell; any typed key, F2, a double click or a click on the selected cell opens
    // the editor, subject to edit().
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
        | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* rows = verticalHeader();
    // Rows keep one height, set by UpdateRowHeight.
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setFixedWidth(kIndicatorWidth);
    rows->setDefaultAlignment(Qt::AlignCenter);
    rows->setSectionsClickable(true);
    QHeaderView* titles = horizontalHeader();
    titles->setHighlightSections(false);
    KeepTitlesWhole(titles);
    titles->setSectionsClickable(false);
    titles->setStretchLastSection(false);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Titles are not clickable, so this filter is how eventFilter sees presses and double clicks
    // on them.
    titles->viewport()->installEventFilter(this);

    connect(model_, &TDBGridModel::CursorRowChanged, this, [this](int row) { FollowCursor(row); });
    connect(model_, &TDBGridModel::ColumnsReset, this, [this] { ApplyColumnWidths(); });
    // The scroll position and current column are kept across a reset; savedColumn_ also serves
    // FollowCursor when the view has no current cell.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        savedScroll_ = verticalScrollBar()->value();
        if (currentIndex().isValid())
            savedColumn_ = currentIndex().column();
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // Posting a row reads the rows again; the view keeps its place.
        updateGeometries();
        verticalScrollBar()->setValue(savedScroll_);
        ApplyColumnWidths();
    });
    // Only resizes made by the user are stored in the column; applyingWidths_ skips the grid's
    // own, so computed widths never become stored ones.
    connect(titles, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (applyingWidths_)
            return;
        if (TColumn* column = model_->ColumnAt(logical))
            column->width_ = size;
    });
    // The editor and its popups are separate widgets, so the whole application's focus changes are
    // watched; the destructor disconnects this.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
    InstallListKeys();
    UpdateRowHeight();
    ApplyOptions();
}

TDBGrid::~TDBGrid()
{
    // Disconnected first so no FocusChanged reaches a grid being destroyed.
    disconnect(qApp, nullptr, this, nullptr);
    model_->SetDataSet(nullptr);
}

void TDBGrid::SetDataSet(Cursor* dataSet)
{
    // An open editor's text belongs to the old cursor: it is dropped, not stored.
    CloseEditorDiscarding();
    model_->SetDataSet(dataSet);
}

void TDBGrid::SetOptions(TDBGridOptions options)
{
    if (options_ == options)
        return;
    options_ = options;
    ApplyOptions();
}

void TDBGrid::SetReadOnly(bool readOnly)
{
    if (readOnly_ == readOnly)
        return;
    readOnly_ = readOnly;
    ApplyOptions();
}

void TDBGrid::ApplyOptions()
{
    horizontalHeader()->setVisible(options_.Contains(dgTitles));
    verticalHeader()->setVisible(options_.Contains(dgIndicator));
    // A table view has one grid-line switch, so either option shows all lines.
    setShowGrid(options_.Contains(dgColLines) || options_.Contains(dgRowLines));
    setSelectionBehavior(options_.Contains(dgRowSelect) ? SelectRows : SelectItems);
    setTabKeyNavigation(options_.Contains(dgTabs));
    horizontalHeader()->setSectionResizeMode(
        options_.Contains(dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    QPalette p = palette();
    const QPalette base = QApplication::palette(this);
    // With dgAlwaysShowSelection the inactive highlight takes the active colours, so the selection
    // stays visible without focus; otherwise it takes the base and text colours and the selection
    // disappears.
    if (options_.Contains(dgAlwaysShowSelection)) {
        p.setColor(QPalette::Inactive, QPalette::Highlight, base.color(QPalette::Active, QPalette::Highlight));
        p.setColor(
            QPalette::Inactive, QPalette::HighlightedText, base.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        p.setColor(QPalette::Inactive, QPalette::Highlight, base.color(QPalette::Inactive, QPalette::Base));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText, base.color(QPalette::Inactive, QPalette::Text));
    }
    setPalette(p);
    // Editing needs dgEditing, no row selection and not read-only. Turning it off stores an open
    // editor's text, or drops it if the field refuses.
    const bool editable = options_.Contains(dgEditing) && !options_.Contains(dgRowSelect) && !readOnly_;
    if (!editable && editor_ && !PostEditor())
        CloseEditorDiscarding();
    model_->SetEditable(editable);
    // Editability and row selection may have changed, so the order hold and the selection are
    // worked out again.
    HoldOrderWhileTyping();
    KeepSelectionOnCurrent();
}

void TDBGrid::UpdateRowHeight()
{
    // Font height plus 7 pixels; a 16-pixel font gives 23. A minimum of 1 keeps small fonts from
    // being raised to the style's minimum section size.
    const int height = fontMetrics().height() + 7;
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

int TDBGrid::TitleWidth(const TColumn& column) const
{
    QHeaderView* header = horizontalHeader();
    // Text advance plus two header margins plus 2: a 50-pixel title with 4-pixel margins needs 60.
    return header->fontMetrics().horizontalAdvance(column.Title())
        + 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 2;
}

int TDBGrid::DefaultColumnWidth(const TColumn& column) const
{
    // Display characters times the average width plus 8, never below the title or 20 pixels: 10
    // chars at 7 pixels give 78, beating a 60-pixel title.
    const int text = column.DisplayChars() * fontMetrics().averageCharWidth() + 8;
    return std::max({text, TitleWidth(column), 20});
}

void TDBGrid::ApplyColumnWidths()
{
    // Held across the loop so the sectionResized handler does not store these widths.
    applyingWidths_ = true;
    for (int i = 0; i < model_->columnCount(); ++i) {
        // A Width() below zero means no set width, so the default is computed instead.
        const TColumn* column = model_->ColumnAt(i);
        // A width the window gives is never narrower than the column's title:
        // the fonts of the clerk's desktop decide how wide a title is.
        horizontalHeader()->resizeSection(
            i, column->Width() >= 0 ? std::max(column->Width(), TitleWidth(*column)) : DefaultColumnWidth(*column));
    }
    applyingWidths_ = false;
}

// -1 when the view has no current cell.
int TDBGrid::SelectedIndex() const { return currentIndex().isValid() ? currentIndex().column() : -1; }

void TDBGrid::SetSelectedIndex(int column)
{
    // Without a current cell the cursor's row is used; out-of-range input is ignored.
    // setCurrentIndex goes through currentChanged, so a new row moves the cursor.
    const int row = currentIndex().isValid() ? currentIndex().row() : model_->CursorRow();
    if (row < 0 || column < 0 || column >= model_->columnCount())
        return;
    setCurrentIndex(model_->index(row, column));
}

void TDBGrid::SetEditorMode(bool on)
{
    // Turning on goes through edit(), so CanEditCell still applies; turning off stores the text,
    // and a refused text leaves the editor open.
    if (on == EditorMode())
        return;
    if (on)
        edit(currentIndex(), EditKeyPressed, nullptr);
    else if (!PostEditor())
        return;
}

// ---- the cursor and the view's current row

void TDBGrid::FollowCursor(int row)
{
    // Rows outside the model, or a model with no columns, have no cell to show.
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
        return;
    const QModelIndex current = currentIndex();
    // The view is already on that row; only the selection is repaired.
    if (current.isValid() && current.row() == row) {
        KeepSelectionOnCurrent();
        return;
    }
    // The cursor went to another row under an open editor: its text has
    // nowhere to go.
    CloseEditorDiscarding();
    // Without a current cell the column saved before the last reset is used.
    RestoreCurrent(row, current.isValid() ? current.column() : savedColumn_);
}

void TDBGrid::RestoreCurrent(int row, int column)
{
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0)
        return;
    // Example: with 5 columns, 7 becomes 4.
    column = std::clamp(column, 0, model_->columnCount() - 1);
    const bool was = syncing_;
    // syncing_ tells currentChanged the move comes from the cursor, so it does not move the cursor
    // back; the old value is restored to allow nesting.
    syncing_ = true;
    selectionModel()->setCurrentIndex(model_->index(row, column),
        QItemSelectionModel::ClearAndSelect
            | (options_.Contains(dgRowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate));
    syncing_ = was;
}

void TDBGrid::KeepSelectionOnCurrent()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !selectionModel())
        return;
    const QItemSelectionModel::SelectionFlags how = QItemSelectionModel::ClearAndSelect
        | (options_.Contains(dgRowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
    // Reselects when the current cell is unselected or more than one index is selected, as after a
    // drag.
    if (!selectionModel()->isSelected(current) || selectionModel()->selectedIndexes().size() > 1)
        selectionModel()->select(current, how);
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const int previousRow = previous.row();
    const int previousColumn = previous.column();
    // Cleared before the base call, whose commit of the open editor (through setModelData and
    // CommitEditor) may set it.
    commitFailed_ = false;
    // Stores an open editor's text first (CommitEditor).
    QTableView::currentChanged(current, previous);
    // A move made by RestoreCurrent, or to no cell, needs no cursor work.
    if (syncing_ || !current.isValid())
        return;
    const int row = current.row();
    const int column = current.column();
    // The base call closed the editor; the view goes back to the old cell, reopens it and puts the
    // refused text in. The text is copied out of rejectedText_ first.
    if (commitFailed_) {
        // The field refused the text: the clerk stays in the cell with it.
        commitFailed_ = false;
        const QString text = rejectedText_;
        RestoreCurrent(previousRow, previousColumn);
        if (edit(model_->index(previousRow, previousColumn), EditKeyPressed, nullptr) && editor_)
            editor_->setText(text);
        return;
    }
    // Only the column changed; the cursor stays.
    if (row == model_->CursorRow())
        return;
    // MoveToRow can be refused; the model is then reloaded and the view rejoins the cursor's row,
    // keeping the column.
    if (!RunGuarded([&] { model_->MoveToRow(row); })) {
        // Refused (a post, or a detail's post under a master): the view goes
        // back to wherever the cursor stands now, which the refusal may have
        // kept from the views.
        RunGuarded([this] { model_->Reload(); });
        RestoreCurrent(model_->CursorRow(), column);
    }
}

bool TDBGrid::CanModify() const
{
    const Cursor* c = DataSet();
    // model_->Editable() is what ApplyOptions set from the options and read-only flag.
    return c && c->Active() && model_->Editable();
}

bool TDBGrid::CanEditCell(const QModelIndex& index) const
{
    // Only the cursor's row is editable, so an edit on another row opens nothing.
    return index.isValid() && CanModify() && index.row() == model_->CursorRow()
        && model_->CanEditColumn(index.column());
}

bool TDBGrid::WindowHasDefaultButton() const
{
    // Enter is left to a visible, enabled default push button anywhere in the window.
    const QList<QPushButton*> buttons = window()->findChildren<QPushButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
        [](const QPushButton* b) { return b->isDefault() && b->isVisible() && b->isEnabled(); });
}

bool TDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // The already open editor's cell goes straight to Qt, past the checks.
    if (editor_ && index == editorIndex_)
        return QTableView::edit(index, trigger, event);
    if (!CanEditCell(index))
        return false;
    const bool opened = QTableView::edit(index, trigger, event);
    // A double click in a pick-list column takes the next value ("Да" <-> "Нет").
    if (opened && trigger == DoubleClicked && editor_ && editor_->EditStyle() == esPickList)
        editor_->SelectNextValue();
    return opened;
}

void TDBGrid::keyboardSearch(const QString&)
{
    // Typed characters edit; they never jump to a row.
}

// ---- what the keys do

void TDBGrid::InsertRecord()
{
    // An open editor's text is stored first; if the field refuses it, nothing is inserted.
    if (!CanModify() || !PostEditor())
        return;
    Cursor& c = *DataSet();
    c.CheckBrowseMode();
    // The new row shows at the cursor's row, or 0 when there is none (-1 becomes 0); the position
    // is cleared after Insert, and also when it throws, before rethrowing.
    model_->SetInsertPosition(std::max(model_->CursorRow(), 0));
    try {
        c.Insert();
    } catch (...) {
        model_->SetInsertPosition(-1);
        throw;
    }
    model_->SetInsertPosition(-1);
}

void TDBGrid::AppendRecord()
{
    if (!CanModify() || !PostEditor())
        return;
    Cursor& c = *DataSet();
    c.CheckBrowseMode();
    model_->SetInsertPosition(-1);
    c.Append();
}

void TDBGrid::DeleteRecord()
{
    if (!CanModify())
        return;
    Cursor& c = *DataSet();
    // An empty cursor being browsed has nothing to delete; in edit or insert state the row is
    // deleted.
    if (c.State() == CursorState::Browse && c.IsEmpty())
        return;
    // The row goes away, so the editor's text is dropped rather than stored.
    CloseEditorDiscarding();
    if (options_.Contains(dgConfirmDelete) && !ConfirmDelete(QStringLiteral("Удалить запись?"), QString()))
        return;
    c.Delete();
}

void TDBGrid::CancelRecord()
{
    // The editor's text is dropped first; Cancel is called only outside browse state.
    CloseEditorDiscarding();
    Cursor* c = DataSet();
    if (c && c->Active() && c->State() != CursorState::Browse)
        c->Cancel();
}

void TDBGrid::keyPressEvent(QKeyEvent* event)
{
    bool handled = false;
    RunGuarded([&] {
        // A copy the handler takes by reference: setting it to 0 swallows the key, and changing it
        // makes the branches below test the new key.
        int key = event->key();
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (OnKeyDown) {
            OnKeyDown(this, key, mods);
            if (key == 0) {
                handled = true;
                return;
            }
        }
        Cursor* c = DataSet();
        // Without an active cursor every key goes to the table view.
        if (!c || !c->Active())
            return;
        const QModelIndex current = currentIndex();
        // Tab or Backtab with at most Shift; only a plain Tab moves forward.
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && (mods & ~Qt::ShiftModifier) == Qt::NoModifier
            && tabKeyNavigation() && current.isValid()) {
            handled = true;
            TabMove(key == Qt::Key_Tab && mods == Qt::NoModifier);
        } else if (key == Qt::Key_Insert && mods == Qt::NoModifier && CanModify()) {
            handled = true;
            InsertRecord();
        } else if (key == Qt::Key_Delete && mods == Qt::ControlModifier && CanModify()) {
            handled = true;
            DeleteRecord();
        } else if (key == Qt::Key_Escape && mods == Qt::NoModifier && c->State() != CursorState::Browse) {
            handled = true;
            CancelRecord();
        } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier
            && !WindowHasDefaultButton() && CanEditCell(current)) {
            handled = true;
            edit(current, EditKeyPressed, event);
        } else if ((key == Qt::Key_Home || key == Qt::Key_End) && mods == Qt::ControlModifier && current.isValid()) {
            // The first or the last row, in the same column.
            handled = true;
            // Row 0 or the last row in the current column; setCurrentIndex moves the cursor
            // through currentChanged.
            setCurrentIndex(model_->index(key == Qt::Key_Home ? 0 : model_->rowCount() - 1, current.column()));
        } else if ((key == Qt::Key_Up || key == Qt::Key_PageUp) && mods == Qt::NoModifier && current.isValid()
            && current.row() == 0 && c->State() != CursorState::Browse) {
            // No row above: the move stays put but still posts (or drops) the row.
            handled = true;
            // The post goes through CheckBrowseMode only if the editor's text was stored.
            if (PostEditor())
                c->CheckBrowseMode();
        } else if (key == Qt::Key_Down && mods == Qt::NoModifier && current.isValid()
            && current.row() == model_->rowCount() - 1) {
            // Down on an untouched new row is swallowed; on a modifiable cursor it appends;
            // otherwise the view gets it.
            if (c->State() == CursorState::Insert && !c->Modified()) {
                handled = true; // an untouched new row is not followed by another
            } else if (CanModify()) {
                handled = true;
                AppendRecord();
                SetSelectedIndex(0); // a new line is typed from its first cell
            }
        }
    });
    if (handled) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
    // The view's own move may leave a stray selection; it is repaired.
    KeepSelectionOnCurrent();
}

// ---- mouse and focus

void TDBGrid::mousePressEvent(QMouseEvent* event)
{
    // Stored in the grid's coordinates, before the base call.
    lastMousePos_ = viewport()->mapTo(this, event->position().toPoint());
    QTableView::mousePressEvent(event);
    KeepSelectionOnCurrent();
}

void TDBGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    lastMousePos_ = viewport()->mapTo(this, event->position().toPoint());
    // The base call may first open the editor (the DoubleClicked trigger); OnDblClick runs after.
    QTableView::mouseDoubleClickEvent(event);
    if (OnDblClick)
        RunGuarded([this] { OnDblClick(this); });
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* titles = horizontalHeader()->viewport();
    if (watched == titles
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // The position is mapped from the titles' viewport to the grid, as for cells.
        lastMousePos_ = titles->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint());
        if (event->type() == QEvent::MouseButtonDblClick && OnDblClick)
            RunGuarded([this] { OnDblClick(this); });
    }
    return QTableView::eventFilter(watched, event);
}

void TDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    KeepSelectionOnCurrent();
}

void TDBGrid::HoldOrderWhileTyping()
{
    // Rows posted while the clerk types stay where they are; the grid sorts
    // again when he leaves it or it stops editing (the window saves).
    const bool hold = model_->Editable() && (hasFocus() || isAncestorOf(QApplication::focusWidget()));
    RunGuarded([&] { model_->HoldOrder(hold); });
}

void TDBGrid::FocusChanged(QWidget* old, QWidget* now)
{
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Entering the grid from outside holds the order.
    if (inside(now) && !inside(old)) {
        HoldOrderWhileTyping();
        return;
    }
    // Only a move from inside the grid to another widget of the same window goes on; a focus lost
    // to another window keeps the grid's state.
    if (!old || !now || now->window() != window() || !inside(old) || inside(now))
        return;
    // Leaving the grid drops a new row the clerk did not fill.
    Cursor* c = DataSet();
    // Only with dgCancelOnExit, and only an unmodified insert.
    if (options_.Contains(dgCancelOnExit) && c && c->Active() && c->State() == CursorState::Insert && !c->Modified())
        RunGuarded([c] { c->Cancel(); });
    if (!editor_) // an editor still open holds a refused text the clerk comes back to
        RunGuarded([this] { model_->HoldOrder(false); });
}

void TDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Row height and column widths both depend on font metrics.
    if (event->type() == QEvent::FontChange) {
        UpdateRowHeight();
        ApplyColumnWidths();
    }
}

// ---- the editor

void TDBGrid::EditorOpened(TDBGridInplaceEdit* editor, const QModelIndex& index)
{
    editor_ = editor;
    editorIndex_ = index;
    // A new editor drops any earlier rejection; the connection ends with the editor.
    rejectedBy_ = nullptr;
    connect(editor, &TDBGridInplaceEdit::EditorChanged, this, [this] { EditorChanged(); });
}

void TDBGrid::EditorClosed(TDBGridInplaceEdit* editor)
{
    // A late close of an older editor does not clear a newer one.
    if (editor_ == editor) {
        editor_ = nullptr;
        editorIndex_ = QPersistentModelIndex();
    }
}

void TDBGrid::EditorChanged()
{
    Cursor* c = DataSet();
    // Only the first change in browse state matters; in edit or insert state nothing is needed.
    if (!c || !c->Active() || c->State() != CursorState::Browse)
        return;
    // The first change of the text puts the row in edit state (an empty
    // cursor gets its first row).
    if (!RunGuarded([c] { c->Edit(); }))
        CloseEditorDiscarding();
}

bool TDBGrid::CommitEditor(TDBGridInplaceEdit* editor)
{
    // A commit already running makes a nested one fail.
    if (committing_)
        return false;
    // Unchanged text counts as stored without touching the field.
    if (!editor->TextModified())
        return true;
    // Example: text refused on focus out shows a message; the click that moved the focus then
    // changes the current cell, and this branch refuses it silently.
    if (editor == rejectedBy_ && editor->text() == rejectedText_) {
        // The focus left with this text a moment ago and the clerk was told;
        // the move that follows the same click is refused without a second message.
        rejectedBy_ = nullptr;
        commitFailed_ = true;
        return false;
    }
    committing_ = true;
    // If the persistent index was invalidated (a reset), the current column is used.
    const int column = editorIndex_.isValid() ? editorIndex_.column() : SelectedIndex();
    const bool ok = RunGuarded([&] { model_->SetCellText(column, editor->text()); });
    committing_ = false;
    if (ok) {
        // The stored text becomes the one Esc goes back to.
        editor->Stored();
        return true;
    }
    commitFailed_ = true;
    rejectedText_ = editor->text();
    return false;
}

bool TDBGrid::PostEditor()
{
    if (!editor_)
        return true;
    // Copied because closeEditor leads to EditorClosed, which clears editor_.
    TDBGridInplaceEdit* editor = editor_;
    if (!CommitEditor(editor))
        return false;
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void TDBGrid::CloseEditorDiscarding()
{
    // closeEditor with NoHint does not call setModelData, so the text is dropped.
    if (editor_)
        closeEditor(editor_, QAbstractItemDelegate::NoHint);
}

bool TDBGrid::EditorKey(TDBGridInplaceEdit* editor, QKeyEvent* event)
{
    // With the list open every key goes to the editor, which passes navigation keys to the list.
    if (editor->ListVisible())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Escape: {
        if (mods != Qt::NoModifier)
            return false;
        // First Esc: the editor's text goes; with nothing typed: the row's changes.
        const bool typed = editor->TextModified();
        // Closing first, so CancelRecord's own discard finds no editor.
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        if (!typed)
            CancelRecord();
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            return false; // Ctrl+Enter: the editor's ellipsis button
        // A refused text stays selected so the next typing replaces it.
        if (CommitEditor(editor))
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        else
            editor->selectAll();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool forward = event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
        // A refused text keeps the editor open and the view on its cell.
        if (!CommitEditor(editor)) {
            editor->selectAll();
            return true;
        }
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        // Without dgTabs the focus leaves the grid.
        if (tabKeyNavigation())
            TabMove(forward);
        else
            focusNextPrevChild(forward);
        return true;
    }
    default: return false;
    }
}

void TDBGrid::TabMove(bool forward)
{
    // Qt's table view goes round from the last cell to the very first one:
    // a line typed at the end would be followed by typing over the top line.
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    const int column = current.column();
    const int last = model_->columnCount() - 1;
    // Example with 3 columns: at row 2, column 2, forward goes to row 3, column 0; each
    // setCurrentIndex moves the cursor through currentChanged.
    if (forward && column < last) {
        setCurrentIndex(model_->index(row, column + 1));
    } else if (!forward && column > 0) {
        setCurrentIndex(model_->index(row, column - 1));
    } else if (forward && row < model_->rowCount() - 1) {
        setCurrentIndex(model_->index(row + 1, 0));
    } else if (!forward && row > 0) {
        setCurrentIndex(model_->index(row - 1, last));
    }
    // The last cell stays: Down begins a new row.
}

bool TDBGrid::EditorFocusOut(TDBGridInplaceEdit* editor, QFocusEvent* event)
{
    // Another window (a message, the pick list) took the focus for a while:
    // the editor stays as it is.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return true;
    QWidget* now = QApplication::focusWidget();
    // The focus went inside the editor itself (its button); the base filter then leaves it open.
    if (now && (now == editor || editor->isAncestorOf(now)))
        return false;
    // A commit in progress (its message taking the focus) must not start another.
    if (committing_)
        return true;
    if (CommitEditor(editor)) {
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // A refused text keeps the clerk in the cell.
    rejectedBy_ = editor;
    // The mark lasts only until the event loop turns, so only the move caused by the same click is
    // refused silently.
    QTimer::singleShot(0, this, [this] { rejectedBy_ = nullptr; });
    // The focus went outside the grid: the editor takes it back after this event; inside the grid
    // currentChanged's commitFailed_ path reopens the cell.
    if (!now || !(now == this || isAncestorOf(now)))
        QTimer::singleShot(0, editor, [editor] { editor->setFocus(Qt::OtherFocusReason); });
    return true;
}

// ----------------------------------------------------------------

void SetBooleanPickListsInAllGrids()
{
    // Every widget of the application is checked; only TDBGrid ones are changed.
    for (QWidget* w : QApplication::allWidgets()) {
        if (auto* grid = qobject_cast<TDBGrid*>(w))
            grid->Model()->SetBooleanPickLists();
    }
}
