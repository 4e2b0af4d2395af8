/*
 * Presents a database cursor's records as rows of a Qt table model, with one grid column per
 * TColumn, and those columns are either built from the cursor's fields or added by the caller. The
 * cursor's current row and any row being inserted are read live from the cursor's fields. All
 * other rows are read through a second cursor, reader_, which SyncReader keeps on the same table,
 * index, filter and range. Their texts are cached in blocks of kBlockRows rows and evicted least
 * recently used first. Cursor notifications arrive through CursorChanged and HandleChange, which
 * reset the rows, repaint one row or header, or track the row being inserted. Column setters
 * report to TDBGridColumns, which forwards either a layout change (fields resolved again, rows
 * reset) or a repaint to the model. An optional held order keeps rows in the sequence already
 * shown by appending new bookmarks after the kept ones.
 */
#include "foundation/ui/grids/DBGridModel.h"

#include "foundation/Messages.h"
#include "foundation/ui/base/FormBase.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/edits/FieldValues.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

bool IsNumeric(FieldType type)
{
    // Numeric types, AutoInc included, are right-justified by Alignment unless an alignment was
    // set explicitly.
    return type == FieldType::Integer || type == FieldType::Smallint || type == FieldType::Float
        || type == FieldType::AutoInc;
}

bool IsEditableType(FieldType type)
{
    // StoreText never writes AutoInc or Blob fields, and Unknown means the column has no resolved
    // field.
    return type != FieldType::Unknown && type != FieldType::AutoInc && type != FieldType::Blob;
}

// "Да;Нет" -> {"Да", "Нет"}; without display values the old defaults.
QStringList BooleanTexts(const QString& displayValues)
{
    // Index 0 is always the true text and index 1 the false text; without display values they are
    // True and False.
    if (displayValues.isEmpty())
        return {QStringLiteral("True"), QStringLiteral("False")};
    const int p = displayValues.indexOf(QLatin1Char(';'));
    // Without a semicolon the whole string is the true text and the false text is empty, so "Y"
    // gives {"Y", ""}.
    if (p < 0)
        return {displayValues, QString()};
    // Only the first semicolon splits, so "A;B;C" gives {"A", "B;C"}.
    return {displayValues.left(p), displayValues.mid(p + 1)};
}

// Given to Boolean columns that have neither a pick list nor display values, in both ResolveFields
// and SetBooleanPickLists.
const QString kYesNo = QStringLiteral("Да;Нет");

// A typed text into a field, as the old fields took their text; a text that
// does not convert is refused in the clerk's words, naming the column and row.
void StoreText(const Field& field, const TColumn& column, const QString& text, int row)
{
    // row is one-based, because SetCellText passes curRow_ + 1; name is what conversion errors
    // quote.
    const QString name = FieldAt(column.Title(), row);
    // Only String fields keep the untrimmed text. For every other type the text is trimmed first,
    // and an empty result clears the field to null.
    const QString t = text.trimmed();
    switch (field.Type()) {
    case FieldType::String: field.SetString(text); return;
    case FieldType::Integer:
    case FieldType::Smallint:
        if (t.isEmpty())
            field.Clear();
        else
            field.SetInteger(FieldInteger(t, name));
        return;
    case FieldType::Float:
        if (t.isEmpty())
            field.Clear();
        else
            field.SetFloat(FieldFloat(t, name));
        return;
    case FieldType::Date:
        if (t.isEmpty())
            field.Clear();
        else
            field.SetDateTime(FieldDate(t, name));
        return;
    case FieldType::DateTime:
        if (t.isEmpty())
            field.Clear();
        else
            field.SetDateTime(StrToDateTime(t));
        // Unlike Date, this conversion does not pass the column name, so its errors do not name
        // the column.
        return;
    case FieldType::Boolean: {
        const QStringList texts = BooleanTexts(column.DisplayValues());
        if (t.isEmpty()) {
            // An empty text means whichever value has an empty text. With display values "Y",
            // empty stores false; when both texts are non-empty, empty stores null.
            if (texts[1].isEmpty())
                field.SetBoolean(false);
            else if (texts[0].isEmpty())
                field.SetBoolean(true);
            else
                field.Clear();
        } else if (texts[1].startsWith(t, Qt::CaseInsensitive)) {
            // The false text is tested before the true one, so a prefix matching both stores
            // false. With True/False, "t" gives true and "f" gives false.
            field.SetBoolean(false);
        } else if (texts[0].startsWith(t, Qt::CaseInsensitive)) {
            field.SetBoolean(true);
        } else {
            // Only the part after the bar goes through EscapeBars, so bars inside the user's text
            // or the column title stay part of the message.
            throw EConvertError(QStringLiteral("Неверное значение|")
                + EscapeBars(QStringLiteral("Поле \"%1\": \"%2\" - ожидается \"%3\" или \"%4\"")
                                 .arg(name, t, texts[0], texts[1])));
        }
        return;
    }
    case FieldType::AutoInc:
    case FieldType::Blob:
    case FieldType::Unknown: break;
    }
    // Reached by AutoInc, Blob and Unknown, which break out of the switch instead of returning.
    throw EDatabaseError(QStringLiteral("Поле '%1' нельзя изменить").arg(field.Name()));
}

} // namespace

// ---------------------------------------------------------------- TColumn

TColumn& TColumn::SetFieldName(const QString& fieldName)
{
    // A new field name is a layout change, because the field must be resolved again and the cached
    // row texts read again.
    if (fieldName_ != fieldName) {
        fieldName_ = fieldName;
        Changed(true);
    }
    return *this;
}

TColumn& TColumn::SetTitle(const QString& title)
{
    if (title_ != title) {
        title_ = title;
        // Titles only affect the header, so the model repaints instead of resetting.
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetWidth(int width)
{
    // Widths below -1 are clamped, so -5 is stored as -1.
    width = std::max(width, -1);
    if (width_ != width) {
        width_ = width;
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetReadOnly(bool readOnly)
{
    if (readOnly_ != readOnly) {
        readOnly_ = readOnly;
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetPickList(const QStringList& pickList)
{
    if (pickList_ != pickList) {
        pickList_ = pickList;
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetDisplayValues(const QString& displayValues)
{
    if (displayValues_ != displayValues) {
        displayValues_ = displayValues;
        // Boolean row texts are cached in blocks, so new display values must reset the rows to be
        // shown.
        Changed(true);
    }
    return *this;
}

TAlignment TColumn::Alignment() const
{
    // Until SetAlignment is called, the alignment follows the resolved field type.
    if (alignmentSet_)
        return alignment_;
    return IsNumeric(type_) ? taRightJustify : taLeftJustify;
}

TColumn& TColumn::SetAlignment(TAlignment alignment)
{
    // The first call records the alignment even when it equals the current default, so later type
    // changes no longer affect it.
    if (!alignmentSet_ || alignment_ != alignment) {
        alignmentSet_ = true;
        alignment_ = alignment;
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetButtonStyle(TColumnButtonStyle style)
{
    if (buttonStyle_ != style) {
        buttonStyle_ = style;
        Changed(false);
    }
    return *this;
}

TColumn& TColumn::SetVisible(bool visible)
{
    if (visible_ != visible) {
        visible_ = visible;
        // Visibility changes the visible_ mapping from view columns to columns, so the model must
        // reset.
        Changed(true);
    }
    return *this;
}

void TColumn::Changed(bool layout)
{
    // A column with no owner only stores its new value.
    if (owner_)
        owner_->Changed(layout);
}

// Characters a default column is wide enough for.
int TColumn::DisplayChars() const
{
    // String widths are clamped to 1..40 characters, so a size-0 field gives 1 and a size-100
    // field gives 40.
    switch (FieldKind()) {
    case FieldType::String: return std::clamp(FieldSize(), 1, 40);
    case FieldType::Integer:
    case FieldType::AutoInc: return 11;
    case FieldType::Smallint: return 6;
    case FieldType::Float: return 10;
    case FieldType::Date: return 10;
    case FieldType::DateTime: return 18;
    case FieldType::Boolean: {
        const QStringList texts = BooleanTexts(DisplayValues());
        // A Boolean column fits the longer of its two texts, so True/False gives 5.
        return int(std::max(texts[0].size(), texts[1].size()));
    }
    case FieldType::Blob:
    case FieldType::Unknown: break;
    }
    return 10;
}

// ---------------------------------------------------------------- TDBGridColumns

TColumn& TDBGridColumns::Items(int index) const
{
    // Out-of-range indexes throw EListError instead of touching items_.
    if (index < 0 || index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return *items_[size_t(index)];
}

TColumn& TDBGridColumns::Add(const QString& fieldName, const QString& title, int width)
{
    // updating_ stays raised while the new column is filled, so the model is notified once, by the
    // Changed(true) below.
    ++updating_;
    // The first explicit Add discards the columns built from the cursor and makes the set
    // user-defined.
    if (default_) {
        items_.clear();
        default_ = false;
    }
    items_.push_back(std::unique_ptr<TColumn>(new TColumn(this)));
    TColumn& column = *items_.back();
    column.fieldName_ = fieldName;
    column.title_ = title;
    // Clamped the same way as in SetWidth.
    column.width_ = std::max(width, -1);
    --updating_;
    Changed(true);
    return column;
}

void TDBGridColumns::Delete(int index)
{
    // Called only for its bounds check, which throws before erase can run.
    Items(index);
    items_.erase(items_.begin() + index);
    Changed(true);
}

void TDBGridColumns::Clear()
{
    items_.clear();
    // Clearing returns to default mode, and the model rebuilds one column per cursor field before
    // the reset.
    default_ = true;
    if (model_)
        model_->BuildDefaultColumns();
    Changed(true);
}

int TDBGridColumns::IndexOfField(const QString& fieldName) const
{
    for (int i = 0; i < Count(); ++i) {
        // Matching ignores case, and the first match wins; -1 means no match.
        if (items_[size_t(i)]->fieldName_.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TDBGridColumns::Changed(bool layout)
{
    // Ignored while an Add is in progress or when no model owns the columns.
    if (updating_ == 0 && model_)
        model_->ColumnsChanged(layout);
}

// ---------------------------------------------------------------- TDBGridModel

TDBGridModel::TDBGridModel(QObject* parent) : QAbstractTableModel(parent), columns_(this) {}

TDBGridModel::~TDBGridModel()
{
    // The observer is removed so the cursor never notifies a destroyed model.
    if (cursor_)
        cursor_->RemoveObserver(this);
}

void TDBGridModel::SetDataSet(Cursor* dataSet)
{
    // Setting the same cursor again causes no reset.
    if (cursor_ == dataSet)
        return;
    if (cursor_)
        cursor_->RemoveObserver(this);
    // The reader mirrors the old cursor, so it is closed and its cached blocks are dropped before
    // switching.
    CloseReader();
    cursor_ = dataSet;
    if (cursor_)
        cursor_->AddObserver(this);
    // A new cursor, or none, is handled like an open: columns, fields and rows are all rebuilt.
    HandleChange(CursorChange::Opened);
}

// View columns count only visible columns, and visible_ maps them to indexes in columns_.
TColumn* TDBGridModel::ColumnAt(int viewColumn) const
{
    if (viewColumn < 0 || viewColumn >= int(visible_.size()))
        return nullptr;
    return &columns_.Items(visible_[size_t(viewColumn)]);
}

void TDBGridModel::SetEditable(bool editable)
{
    if (editable_ == editable)
        return;
    editable_ = editable;
    // Editability changes flags for every cell, so the whole range is repainted.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

bool TDBGridModel::CanEditColumn(int viewColumn) const
{
    const TColumn* column = ColumnAt(viewColumn);
    // Every one of these must hold: an editable model, a shown non-read-only column, and an active
    // cursor.
    if (!editable_ || !column || column->ReadOnly() || !cursor_ || !cursor_->Active())
        return false;
    // fields_ is indexed by column index, not view index, hence the visible_ lookup.
    const Field& field = fields_[size_t(visible_[size_t(viewColumn)])];
    return field.IsValid() && IsEditableType(field.Type());
}

// ---- reacting to the cursor

void TDBGridModel::CursorChanged(Cursor&, CursorChange change)
{
    // A view must never break the cursor's operation: what fails here is
    // reported, and the view shows what it can.
    try {
        HandleChange(change);
    } catch (...) {
        // Only the first failure is reported; ResetRows clears reported_ so a later failure is
        // reported again.
        if (!reported_) {
            reported_ = true;
            ReportException(std::current_exception());
        }
    }
}

void TDBGridModel::HandleChange(CursorChange change)
{
    // A post sends its DataSetChanged right after the state's change.
    const bool afterPost = std::exchange(afterPost_, false);
    switch (change) {
    case CursorChange::Opened:
    case CursorChange::Closed:
        // Opening or closing drops any held order, because its bookmarks belong to the old data.
        held_ = false;
        order_.clear();
        SyncReader();
        // User-defined columns are kept; default ones follow the newly opened field definitions.
        if (columns_.IsDefault())
            BuildDefaultColumns();
        ResolveFields();
        ResetRows();
        emit ColumnsReset();
        break;
    case CursorChange::Destroyed:
        // The cursor is forgotten before the reset, so ResetRows sees no active cursor and the
        // grid shows no rows.
        cursor_ = nullptr;
        held_ = false;
        order_.clear();
        CloseReader();
        ResolveFields();
        ResetRows();
        break;
    case CursorChange::DataSetChanged:
        // Only the clerk's own posts keep the held order; a range, an index,
        // a filter or a refresh shows the rows in the cursor's order.
        if (!afterPost)
            order_.clear();
        // A range, index or filter may have changed, so the reader is resynchronized before the
        // rows are counted again.
        SyncReader();
        ResetRows();
        break;
    case CursorChange::Scrolled: {
        // After MoveToRow, if the cursor reached the requested bookmark, the clicked row is used.
        // RecNo can disagree with it under a held order or after a renumbering post.
        const int row = moveRow_ >= 0 && cursor_->GetBookmark() == moveTarget_ ? moveRow_ : RowOfCursor();
        moveRow_ = -1;
        SetCursorRow(row);
        break;
    }
    case CursorChange::RecordChanged: RowChanged(curRow_); break;
    case CursorChange::StateChanged: {
        const bool nowInserting = cursor_->State() == CursorState::Insert;
        if (nowInserting && !inserting_) {
            // The hint is clamped to the row count and defaults to the end, so hint 7 with 5 rows
            // inserts at 5.
            const int at = insertHint_ >= 0 ? std::min(insertHint_, count_) : count_;
            insertHint_ = -1;
            // An empty cursor already shows one blank row, so no row is added and that row is only
            // repainted.
            if (count_ == 0) {
                // The blank row of an empty cursor becomes the new row.
                inserting_ = true;
                insertAt_ = 0;
                RowChanged(0);
            } else {
                // inserting_ is set between begin and end, so rowCount grows by one exactly where
                // the view expects it.
                beginInsertRows(QModelIndex(), at, at);
                inserting_ = true;
                insertAt_ = at;
                endInsertRows();
            }
            SetCursorRow(insertAt_);
        } else if (!nowInserting && inserting_) {
            // Leaving insert in Browse on a non-empty cursor means the cursor sits on the posted
            // record, so its bookmark is placed where the new row was shown.
            if (held_ && cursor_->State() == CursorState::Browse && !cursor_->IsEmpty()) {
                // Posted: the new row stays where it was typed.
                const Bookmark posted = cursor_->GetBookmark();
                if (std::find(order_.begin(), order_.end(), posted) == order_.end())
                    order_.insert(order_.begin() + std::clamp(insertAt_, 0, int(order_.size())), posted);
            }
            ResetRows(); // posted or dropped: the rows are read again
        } else {
            // Other state changes, such as starting or cancelling an edit, only repaint the
            // current row and its indicator.
            RowChanged(curRow_);
        }
        afterPost_ = cursor_->State() == CursorState::Browse;
        break;
    }
    }
}

void TDBGridModel::ColumnsChanged(bool layout)
{
    if (layout) {
        ResolveFields();
        ResetRows();
    } else {
        // A non-layout change keeps the row and column counts, so the headers and cells are only
        // repainted.
        if (columnCount() > 0)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        if (rowCount() > 0 && columnCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
    }
    emit ColumnsReset();
}

void TDBGridModel::BuildDefaultColumns()
{
    // items_ is changed directly, so no Changed notification fires. An inactive cursor leaves an
    // empty column set.
    columns_.items_.clear();
    if (!cursor_ || !cursor_->Active())
        return;
    for (const FieldDef& def : cursor_->Definition().fields) {
        columns_.items_.push_back(std::unique_ptr<TColumn>(new TColumn(&columns_)));
        columns_.items_.back()->fieldName_ = def.name;
    }
}

void TDBGridModel::ResolveFields()
{
    // fields_ and readerFields_ run parallel to all columns, hidden ones included.
    const size_t n = size_t(columns_.Count());
    fields_.assign(n, Field());
    readerFields_.assign(n, Field());
    const bool open = cursor_ && cursor_->Active();
    const bool reading = reader_ && reader_->Active();
    for (size_t i = 0; i < n; ++i) {
        TColumn& column = *columns_.items_[i];
        column.type_ = FieldType::Unknown;
        column.fieldSize_ = 0;
        // Without an open cursor every column keeps type Unknown and size 0.
        if (!open)
            continue;
        fields_[i] = cursor_->FindField(column.fieldName_);
        // Reader fields stay invalid when the reader is closed, and invalid fields give empty
        // texts in FieldText.
        if (reading)
            readerFields_[i] = reader_->FindField(column.fieldName_);
        if (fields_[i].IsValid()) {
            column.type_ = fields_[i].Type();
            column.fieldSize_ = fields_[i].Size();
        }
        // Pending defaults are applied once, the first time the column's type becomes known.
        if (column.type_ != FieldType::Unknown && column.defaultsPending_) {
            column.defaultsPending_ = false;
            if (column.type_ == FieldType::Boolean && column.pickList_.isEmpty() && column.displayValues_.isEmpty()) {
                column.displayValues_ = kYesNo;
                column.pickList_ = BooleanTexts(kYesNo);
            }
        }
    }
}

void TDBGridModel::SetBooleanPickLists()
{
    bool changed = false;
    for (const auto& c : columns_.items_) {
        // Unlike ResolveFields, this ignores defaultsPending_ and fills every Boolean column that
        // has no texts; any change triggers a layout reset.
        if (c->type_ == FieldType::Boolean && c->pickList_.isEmpty() && c->displayValues_.isEmpty()) {
            c->displayValues_ = kYesNo;
            c->pickList_ = BooleanTexts(kYesNo);
            changed = true;
        }
    }
    if (changed)
        ColumnsChanged(true);
}

void TDBGridModel::RebuildVisible()
{
    visible_.clear();
    for (int i = 0; i < columns_.Count(); ++i) {
        if (columns_.items_[size_t(i)]->visible_)
            visible_.push_back(i);
    }
}

// ---- the second cursor

void TDBGridModel::CloseReader()
{
    // Cached blocks come from the reader, so they are dropped whenever it closes.
    blocks_.clear();
    if (reader_)
        reader_->Close();
}

void TDBGridModel::SyncReader()
{
    // An exclusive cursor keeps every other cursor out: then only its own
    // row can be shown.
    if (!cursor_ || !cursor_->Active() || cursor_->Exclusive()) {
        CloseReader();
        return;
    }
    if (!reader_)
        reader_ = std::make_unique<Cursor>();
    // The reader is reopened when the cursor now has a different file open.
    if (reader_->Active() && reader_->OpenFilePath() != cursor_->OpenFilePath())
        reader_->Close();
    if (!reader_->Active()) {
        reader_->SetTableName(cursor_->TableName());
        reader_->SetFolder(cursor_->Folder());
        reader_->SetIndexName(cursor_->IndexName());
        reader_->Open();
    }
    reader_->SetName(cursor_->Name());
    if (reader_->IndexName().compare(cursor_->IndexName(), Qt::CaseInsensitive) != 0)
        reader_->SetIndexName(cursor_->IndexName());
    // A filter must judge the cursor it is given (here the second one).
    reader_->OnFilterRecord = cursor_->OnFilterRecord;
    reader_->SetFiltered(cursor_->Filtered());
    // For a detail cursor the reader is limited to the master's current key; master fields [ID]
    // give the range [ID]..[ID].
    if (Cursor* master = cursor_->MasterSource()) {
        // An empty or inserting master leaves the reader's range unchanged.
        if (master->Active() && !master->IsEmpty() && master->State() != CursorState::Insert) {
            QList<Variant> key;
            for (const QString& name : cursor_->MasterFields())
                key << master->FieldByName(name).AsVariant();
            reader_->SetRange(key, key);
        }
    } else if (cursor_->HasRange()) {
        // The cursor's own range is copied through Remember and Restore.
        reader_->Restore(*cursor_->Remember());
    } else {
        reader_->CancelRange();
    }
}

// ---- rows

void TDBGridModel::HoldOrder(bool on)
{
    if (on == held_)
        return;
    if (on) {
        // Holding is refused when there is no active reader or cursor, or when count_ exceeds
        // kHoldRows; held_ then stays false.
        order_.clear();
        if (!reader_ || !reader_->Active() || !cursor_ || !cursor_->Active() || count_ > kHoldRows)
            return;
        held_ = true;
        MergeHeldOrder();
        return;
    }
    // Read again only when the held order is not the cursor's.
    std::vector<Bookmark> held;
    // The held order is compared with the cursor's current order, and the rows are reset only when
    // the two differ.
    held.swap(order_);
    held_ = true;
    MergeHeldOrder();
    const bool same = held_ && held == order_;
    held_ = false;
    order_.clear();
    if (!same)
        ResetRows();
}

void TDBGridModel::MergeHeldOrder()
{
    std::vector<Bookmark> now;
    try {
        // At most kHoldRows + 1 bookmarks are read, which is enough to tell that the limit is
        // exceeded.
        if (!reader_->IsEmpty())
            for (reader_->First(); !reader_->Eof() && int(now.size()) <= kHoldRows; reader_->Next())
                now.push_back(reader_->GetBookmark());
    } catch (...) {
        // A read failure drops the held order before the exception is rethrown.
        held_ = false;
        order_.clear();
        throw;
    }
    // With more than kHoldRows records, holding is given up silently.
    if (int(now.size()) > kHoldRows) {
        held_ = false;
        order_.clear();
        return;
    }
    std::vector<Bookmark> sorted = now;
    const auto less = [](const Bookmark& a, const Bookmark& b) { return a.rowid < b.rowid; };
    // Bookmarks are sorted by rowid so that membership can be tested with binary_search.
    std::sort(sorted.begin(), sorted.end(), less);
    std::vector<Bookmark> kept;
    // Held bookmarks still present keep their held order, and records new to the reader follow in
    // reader order. With order_ [2,1,3] and reader [1,2,4], the result is [2,1,4].
    for (const Bookmark& b : order_)
        if (std::binary_search(sorted.begin(), sorted.end(), b, less))
            kept.push_back(b);
    std::vector<Bookmark> old = kept;
    std::sort(old.begin(), old.end(), less);
    for (const Bookmark& b : now)
        if (!std::binary_search(old.begin(), old.end(), b, less))
            kept.push_back(b);
    order_ = std::move(kept);
}

void TDBGridModel::Reload()
{
    SyncReader();
    ResetRows();
}

void TDBGridModel::ResetRows()
{
    bool active = cursor_ && cursor_->Active();
    int count = 0;
    bool inserting = false;
    if (active) {
        // A failure while counting is reported, and the model then shows no rows.
        try {
            count = cursor_->RecordCount();
            inserting = cursor_->State() == CursorState::Insert;
            if (held_) {
                MergeHeldOrder();
                // MergeHeldOrder may drop held_, and then the cursor's own count is used.
                if (held_)
                    count = int(order_.size());
            }
        } catch (...) {
            active = false;
            ReportException(std::current_exception());
        }
    } else {
        held_ = false;
        order_.clear();
    }
    // Every row state changes between beginResetModel and endResetModel, so views never see a
    // half-updated model.
    beginResetModel();
    blocks_.clear();
    moveRow_ = -1;
    reported_ = false;
    RebuildVisible();
    count_ = active ? count : 0;
    inserting_ = inserting;
    // A row still being inserted keeps its position, clamped to the new count.
    insertAt_ = inserting ? std::clamp(insertAt_, 0, count_) : 0;
    curRow_ = -1;
    // curRow_ stays -1 for an inactive cursor, which makes rowCount return 0.
    if (active)
        curRow_ = RowOfCursor();
    endResetModel();
    emit CursorRowChanged(curRow_);
}

int TDBGridModel::RowOfCursor()
{
    if (!cursor_ || !cursor_->Active())
        return -1;
    // While inserting, the current row is the insert row.
    if (inserting_)
        return insertAt_;
    // An empty cursor shows only the blank row 0.
    if (count_ == 0 || cursor_->IsEmpty())
        return 0;
    if (held_) {
        const auto at = std::find(order_.begin(), order_.end(), cursor_->GetBookmark());
        if (at != order_.end())
            return int(at - order_.begin());
    }
    try {
        // RecNo is one-based and clamped into the rows, so RecNo 12 with 10 rows gives row 9.
        const int n = cursor_->RecNo();
        return std::clamp(n - 1, 0, count_ - 1);
    } catch (...) {
        ReportException(std::current_exception());
        return 0;
    }
}

void TDBGridModel::SetCursorRow(int row)
{
    const int old = curRow_;
    curRow_ = row;
    const int last = rowCount() - 1;
    if (last >= 0) {
        // The indicator: the old row may have moved by one with an insert.
        const int from = std::clamp(std::min(old, row), 0, last);
        const int to = std::clamp(std::max(old + 1, row), 0, last);
        emit headerDataChanged(Qt::Vertical, from, to);
    }
    emit CursorRowChanged(row);
}

void TDBGridModel::RowChanged(int row)
{
    // Rows outside the model, such as curRow_ -1, are ignored.
    if (row < 0 || row >= rowCount())
        return;
    if (columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1), {});
    emit headerDataChanged(Qt::Vertical, row, row);
}

bool TDBGridModel::ShowsCursorRow(int row) const
{
    if (inserting_ && row == insertAt_)
        return true;
    // While the cursor's controls are disabled, its row is taken from the cache instead of the
    // moving cursor.
    return row == curRow_ && !cursor_->ControlsDisabled();
}

// An empty cursor that is not inserting shows one placeholder row.
bool TDBGridModel::IsBlankRow(int row) const { return count_ == 0 && !inserting_ && row == 0; }

// Rows below the insert row shift by one: with insertAt_ 2, view row 3 is data row 2.
int TDBGridModel::DataRow(int row) const { return inserting_ && row > insertAt_ ? row - 1 : row; }

void TDBGridModel::MoveToRow(int row)
{
    if (!cursor_ || !cursor_->Active() || row < 0 || row >= rowCount() || row == curRow_)
        return;
    // The blank row and the insert row have no record to move to.
    if (IsBlankRow(row) || (inserting_ && row == insertAt_))
        return;
    const int dataRow = DataRow(row);
    const CachedRow* target = Cached(dataRow);
    // Without a cached bookmark, for example when no reader is open, the cursor is moved by record
    // number.
    if (!target || !target->bookmark.IsValid()) {
        cursor_->SetRecNo(dataRow + 1);
        return;
    }
    // The bookmark survives the post of a pending row, which renumbers the rows.
    const Bookmark bookmark = target->bookmark;
    // Remembered so that the Scrolled notification can keep the clicked row.
    moveTarget_ = bookmark;
    moveRow_ = row;
    cursor_->GotoBookmark(bookmark);
}

const TDBGridModel::CachedRow* TDBGridModel::Cached(int dataRow) const
{
    if (!reader_ || !reader_->Active() || dataRow < 0 || dataRow >= count_)
        return nullptr;
    // Each row belongs to the block starting at its index rounded down to a multiple of
    // kBlockRows.
    const int first = dataRow / kBlockRows * kBlockRows;
    for (Block& b : blocks_) {
        if (b.first == first) {
            // useClock_ stamps serve for least-recently-used eviction.
            b.used = ++useClock_;
            // A block can be shorter than kBlockRows if its read stopped early; rows past its end
            // give null.
            return size_t(dataRow - first) < b.rows.size() ? &b.rows[size_t(dataRow - first)] : nullptr;
        }
    }
    Block block;
    block.first = first;
    block.used = ++useClock_;
    try {
        if (held_) {
            // Under a held order, rows are read by bookmark in held sequence.
            for (int i = first; i < first + kBlockRows && i < count_ && i < int(order_.size()); ++i) {
                CachedRow r;
                r.bookmark = order_[size_t(i)];
                reader_->GotoBookmark(r.bookmark);
                for (int c = 0; c < columns_.Count(); ++c)
                    r.texts << FieldText(readerFields_[size_t(c)], *columns_.items_[size_t(c)]);
                block.rows.push_back(std::move(r));
            }
        } else {
            // Otherwise the reader is positioned by record number and walked with Next.
            reader_->SetRecNo(first + 1);
            for (int i = 0; i < kBlockRows && first + i < count_ && !reader_->IsEmpty(); ++i) {
                CachedRow r;
                r.bookmark = reader_->GetBookmark();
                for (int c = 0; c < columns_.Count(); ++c)
                    r.texts << FieldText(readerFields_[size_t(c)], *columns_.items_[size_t(c)]);
                block.rows.push_back(std::move(r));
                // The loop stops at count_ so the reader is not moved past the last counted row.
                if (first + i + 1 >= count_)
                    break;
                reader_->Next();
                if (reader_->Eof())
                    break;
            }
        }
    } catch (const Exception& e) {
        // Reported once, after the painting that asked for the rows.
        if (!reported_) {
            // A failed read still caches the partial block. The message waits for a zero timer so
            // it is not shown during painting.
            reported_ = true;
            const QString text = e.Message();
            QTimer::singleShot(0, [text] { ShowError(text); });
        }
    }
    ++blocksRead_;
    // At capacity, the block with the smallest use stamp is evicted before the new block is
    // stored.
    if (blocks_.size() >= size_t(kCachedBlocks)) {
        const auto oldest = std::min_element(
            blocks_.begin(), blocks_.end(), [](const Block& a, const Block& b) { return a.used < b.used; });
        blocks_.erase(oldest);
    }
    blocks_.push_back(std::move(block));
    const Block& b = blocks_.back();
    return size_t(dataRow - first) < b.rows.size() ? &b.rows[size_t(dataRow - first)] : nullptr;
}

QString TDBGridModel::FieldText(const Field& field, const TColumn& column) const
{
    // Invalid and null fields both show as empty text.
    if (!field.IsValid() || field.IsNull())
        return QString();
    switch (field.Type()) {
    case FieldType::Integer:
    case FieldType::Smallint:
    case FieldType::AutoInc: return QString::number(field.AsInt64());
    case FieldType::Float: return FloatToStr(field.AsFloat());
    case FieldType::Date: return DateToStr(field.AsDateTime());
    case FieldType::DateTime: return DateTimeToStr(field.AsDateTime());
    // Index 0 of the column's texts is shown for true and index 1 for false.
    case FieldType::Boolean: return BooleanTexts(column.DisplayValues())[field.AsBoolean() ? 0 : 1];
    case FieldType::String: return field.AsString();
    case FieldType::Blob: return QStringLiteral("(BLOB)");
    case FieldType::Unknown: break;
    }
    return QString();
}

QString TDBGridModel::CellText(int row, int viewColumn) const
{
    const TColumn* column = ColumnAt(viewColumn);
    if (!column || !cursor_ || row < 0 || row >= rowCount())
        return QString();
    const size_t c = size_t(visible_[size_t(viewColumn)]);
    // The current and insert rows are read live, so unposted edits are shown.
    if (ShowsCursorRow(row)) {
        if (cursor_->ControlsDisabled())
            return QString();
        return FieldText(fields_[c], *column);
    }
    if (IsBlankRow(row))
        return QString();
    const CachedRow* r = Cached(DataRow(row));
    // Cached texts are indexed by column index, like fields_.
    return r && int(c) < r->texts.size() ? r->texts[int(c)] : QString();
}

void TDBGridModel::SetCellText(int viewColumn, const QString& text)
{
    const TColumn* column = ColumnAt(viewColumn);
    if (!column || !cursor_)
        throw EDatabaseError(QStringLiteral("Столбец %1 не существует").arg(viewColumn));
    const Field& field = fields_[size_t(visible_[size_t(viewColumn)])];
    if (!field.IsValid())
        throw EDatabaseError(
            QStringLiteral("Поле '%1' не найдено в таблице %2").arg(column->FieldName(), cursor_->Name()));
    // A browsing cursor is put into edit before the text is stored.
    if (cursor_->State() == CursorState::Browse)
        cursor_->Edit();
    StoreText(field, *column, text, curRow_ + 1);
}

// ---- the model interface

int TDBGridModel::rowCount(const QModelIndex& parent) const
{
    // No active cursor means curRow_ is -1, so the grid has no rows.
    if (parent.isValid() || curRow_ < 0)
        return 0;
    // 10 records while inserting give 11 rows; an empty cursor gives 1 blank row.
    return count_ == 0 ? 1 : count_ + (inserting_ ? 1 : 0);
}

int TDBGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(visible_.size()); }

QVariant TDBGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        if (const TColumn* column = ColumnAt(index.column()))
            return int(HorizontalAlignment(column->Alignment()) | Qt::AlignVCenter);
        break;
    default: break;
    }
    return QVariant();
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the cursor's current row can be written, because StoreText writes to the cursor's
    // fields.
    if (role != Qt::EditRole || !index.isValid() || index.row() != curRow_ || !CanEditColumn(index.column()))
        return false;
    // Errors from SetCellText, such as failed conversions, are handled by RunGuarded, whose result
    // is returned.
    return RunGuarded([&] { SetCellText(index.column(), value.toString()); });
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const TColumn* column = ColumnAt(section);
        if (!column)
            return QVariant();
        switch (role) {
        case Qt::DisplayRole: return column->Title();
        case FieldNameRole: return column->FieldName();
        // Column headers are always left-aligned, whatever the column's own alignment.
        case Qt::TextAlignmentRole: return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return QVariant();
        }
    }
    switch (role) {
    case Qt::DisplayRole:
        // The row indicator appears only on the current row of an active cursor.
        if (section != curRow_ || !cursor_ || !cursor_->Active())
            return QString();
        switch (cursor_->State()) {
        // The current row is marked "*" while inserting, "I" while editing, and "►" otherwise.
        case CursorState::Insert: return QStringLiteral("*");
        case CursorState::Edit: return QStringLiteral("I");
        default: return QStringLiteral("►");
        }
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    default: return QVariant();
    }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Cells are editable only where CanEditColumn holds.
    if (CanEditColumn(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}
