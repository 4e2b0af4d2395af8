/*
 * Runs the calendar book: a modal form that lists the calendars, the periods (tables) of the
 * chosen calendar, and the lines of the chosen table, plus two small dialogs that collect a new
 * calendar or a new period. The book reads everything from the shared calendar list at paint time,
 * keeping only the cached pointers tip_ and table_, the calendar number tipNum_ and the table
 * start date tableDate_. Each change goes through Changed(), which notifies the list; ListChanged
 * then drops the cached pointers, refills the combo through Refresh and finds the table again by
 * tableDate_. The flag filling_ mutes the selection handlers while the code moves the combo or
 * grid itself. Each action first leaves edit mode, which asks whether to save a modified table.
 */
#include "desk/SprClndr.h"

#include "data/AppContext.h"
#include "data/Calendar.h"
#include "data/Rights.h"
#include "db/Cursor.h"
#include "foundation/DateFuncs.h"
#include "foundation/Messages.h"
#include "foundation/TextMeasure.h"
#include "foundation/ui/base/Beep.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/dialogs/GetMean.h"
#include "foundation/ui/edits/DateEdit.h"
#include "foundation/ui/edits/FieldValues.h"
#include "foundation/ui/grids/YQRGrids.h"
#include "platform/Clock.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Creates the edit through MakeDateEdit and shows value converted to a QDate; both dialogs use it
// for their start and end fields.
Tyq_DateEdit* DatedEdit(QWidget* parent, const char* name, TDateTime value)
{
    Tyq_DateEdit* e = MakeDateEdit(parent, name);
    e->setDate(ToQDate(value));
    return e;
}

// The prompt is both the starting text of the name field and a value that CanAccept rejects, so a
// name the user never touched counts as no name.
const QString kNewName = QStringLiteral("Введите наименование нового календаря");
const QString kBadDates = QStringLiteral("Определите правильные даты календаря");
const QString kUnknown = QStringLiteral("???");

// The first and last day of the clock's year.
void ThisYear(TDateTime& beg, TDateTime& end)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Date(), y, m, d);
    beg = EncodeDate(y, 1, 1);
    end = EncodeDate(y, 12, 31);
}

// Wraps the text in double quotes; used for the calendar name label and in the delete question.
QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

// ---------------------------------------------------------------- dialogs

TFormNewCndrT::TFormNewCndrT(QWidget* parent) : TFormNewInput(parent, QStringLiteral("FormNewCndrT"))
{
    setWindowTitle(QStringLiteral("Новый календарь"));
    lbMode->setText(QStringLiteral("Новый календарь"));
    TDateTime beg = 0, end = 0;
    ThisYear(beg, end);
    // pnClient is the client area that TFormNewInput provides; the dialog fills it with the name,
    // the kind group and two dates preset to the current year.
    auto* layout = new QVBoxLayout(pnClient);
    edName = new QLineEdit(kNewName, pnClient);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(60);
    layout->addWidget(edName);
    auto* kinds = new QGroupBox(QStringLiteral("Тип календаря"), pnClient);
    kinds->setObjectName(QStringLiteral("rgKind"));
    auto* kindsLayout = new QHBoxLayout(kinds);
    // The position of each kind is what KindIndex returns (0 to 2), and AddTip stores that
    // position plus one as the calendar kind.
    const QString names[3] = {QStringLiteral("Помесячный"), QStringLiteral("Понедельный"), QStringLiteral("По N дней")};
    for (int i = 0; i < 3; ++i) {
        rbKind[i] = new QRadioButton(names[i], kinds);
        rbKind[i]->setObjectName(QStringLiteral("rbKind%1").arg(i));
        kindsLayout->addWidget(rbKind[i]);
    }
    // Checking the first kind means KindIndex normally finds a checked button.
    rbKind[0]->setChecked(true);
    layout->addWidget(kinds);
    auto* dates = new QFormLayout;
    deBeg = DatedEdit(pnClient, "deBeg", beg);
    deEnd = DatedEdit(pnClient, "deEnd", end);
    dates->addRow(QStringLiteral("Начало"), deBeg);
    dates->addRow(QStringLiteral("Конец"), deEnd);
    layout->addLayout(dates);
    setMinimumWidth(420);
}

// Returns the index of the checked kind button, or 0 when none is checked.
int TFormNewCndrT::KindIndex() const
{
    for (int i = 0; i < 3; ++i)
        if (rbKind[i]->isChecked())
            return i;
    return 0;
}

bool TFormNewCndrT::CanAccept()
{
    // Whitespace alone fails, but a name with spaces around it passes here; AddTip trims it before
    // storing.
    if (edName->text().trimmed().isEmpty() || edName->text() == kNewName) {
        ShowError(QStringLiteral("Введите правильное наименование календаря"));
        return false;
    }
    // A one-day period is a valid table.
    if (deBeg->date() > deEnd->date()) {
        ShowError(kBadDates);
        return false;
    }
    return true;
}

// Shows the calendar's name in quotes as a read-only label and two dates preset to the current
// year; CanAccept checks only that the start is not after the end.
TFormNewCndrP::TFormNewCndrP(const QString& calendarName, QWidget* parent)
    : TFormNewInput(parent, QStringLiteral("FormNewCndrP"))
{
    setWindowTitle(QStringLiteral("Новый период"));
    lbMode->setText(QStringLiteral("Новый период"));
    TDateTime beg = 0, end = 0;
    ThisYear(beg, end);
    auto* layout = new QVBoxLayout(pnClient);
    lbName = new QLabel(Quoted(calendarName), pnClient);
    lbName->setObjectName(QStringLiteral("lbName"));
    layout->addWidget(lbName);
    auto* dates = new QFormLayout;
    deBeg = DatedEdit(pnClient, "deBeg", beg);
    deEnd = DatedEdit(pnClient, "deEnd", end);
    dates->addRow(QStringLiteral("Начало"), deBeg);
    dates->addRow(QStringLiteral("Конец"), deEnd);
    layout->addLayout(dates);
    setMinimumWidth(360);
}

bool TFormNewCndrP::CanAccept()
{
    if (deBeg->date() > deEnd->date()) {
        ShowError(kBadDates);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- the book

TFormSprClndr::TFormSprClndr(QWidget* parent) : TForm(parent, QStringLiteral("FormSprClndr")), list_(CalendarList())
{
    // Builds a header, a toolbar with one group of buttons for calendars and one for periods, a
    // combo of calendars over a grid of periods, and a grid of the selected period's lines; list_
    // comes from CalendarList().
    SetButtonMnemonics(true);
    setWindowTitle(QStringLiteral("Справочник календарей"));
    SetKeyPreview(true);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Календари"), this);
    header->setObjectName(QStringLiteral("lbHeader"));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);

    auto* tools = new QHBoxLayout;
    tools->addWidget(new QLabel(QStringLiteral("  Тип :  "), this));
    btTipAdd = MakeToolButton(this, "btTipAdd", QStringLiteral("Новый"));
    btTipChange = MakeToolButton(this, "btTipChange", QStringLiteral("Изменить"));
    btTipDel = MakeToolButton(this, "btTipDel", QStringLiteral("Удалить"));
    tools->addWidget(btTipAdd);
    tools->addWidget(btTipChange);
    tools->addWidget(btTipDel);
    tools->addSpacing(16);
    tools->addWidget(new QLabel(QStringLiteral("  Период : "), this));
    btTblAdd = MakeToolButton(this, "btTblAdd", QStringLiteral("Новый"));
    btTblChange = MakeToolButton(this, "btTblChange", QStringLiteral("Изменить"));
    // The period Change button is checkable so that its checked state can show edit mode;
    // SetEditMode keeps the two in step.
    btTblChange->setCheckable(true);
    btTblDel = MakeToolButton(this, "btTblDel", QStringLiteral("Удалить"));
    tools->addWidget(btTblAdd);
    tools->addWidget(btTblChange);
    tools->addWidget(btTblDel);
    tools->addStretch();
    layout->addLayout(tools);

    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    cbTip = new QComboBox(this);
    cbTip->setObjectName(QStringLiteral("cbTip"));
    cbTip->setMinimumWidth(200);
    left->addWidget(cbTip);
    dgDate = new Tyq_DrawGrid(this);
    dgDate->setObjectName(QStringLiteral("dgDate"));
    // The period grid has a start and an end column under one fixed header row; ChooseTip resets
    // its row count for each calendar.
    dgDate->SetColCount(2);
    dgDate->SetFixedCols(0);
    dgDate->SetRowCount(2);
    dgDate->SetFixedRows(1);
    dgDate->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect});
    dgDate->setMinimumWidth(200);
    left->addWidget(dgDate);
    body->addLayout(left);
    dgTable = new Tyq_DrawGrid(this);
    dgTable->setObjectName(QStringLiteral("dgTable"));
    // A label column plus work days, work hours and day length, under one header row with 12 body
    // rows; SizeTableHeader measures the labels of these 13 rows.
    dgTable->SetColCount(4);
    dgTable->SetRowCount(13);
    dgTable->SetFixedRows(1);
    dgTable->SetFixedCols(1);
    dgTable->SetDefaultColWidth(110);
    body->addWidget(dgTable, 1);
    layout->addLayout(body, 1);
    resize(760, 470);

    headerFont_ = dgTable->font();
    headerFont_.setBold(true);
    // The label column uses the same bold font as the header row.
    labelFont_ = headerFont_;

    // Neither grid stores text; each paint asks DateCellText or TableCellText, so the grids always
    // show the current tip_ and table_.
    dgDate->OnDrawCell = [this](QObject*, int c, int r, const QRect& rect, TGridDrawState) {
        GuardedPaint([&] { DrawDateCell(c, r, rect); });
    };
    dgTable->OnDrawCell = [this](QObject*, int c, int r, const QRect& rect, TGridDrawState) {
        GuardedPaint([&] { DrawTableCell(c, r, rect); });
    };
    // A row change that the code makes while filling_ is set does not reselect; only moves made by
    // the user reach SelectTableRow.
    dgDate->OnSelectCell = [this](QObject*, int, int row, bool&) {
        if (!filling_)
            RunGuarded([&] { SelectTableRow(row); });
    };
    // The cell editor opens on the text the cell shows and hands the typed text to StoreCell when
    // it commits.
    dgTable->OnGetEditText = [this](QObject*, int c, int r, QString& value) { value = TableCellText(c, r); };
    dgTable->OnSetEditText = [this](QObject*, int c, int r, const QString& value) { StoreCell(c, r, value); };
    // A comma or a period becomes the locale's decimal separator. Any other printable key passes
    // only if it is a digit, so '5' is kept while '-' or a letter beeps and is dropped.
    dgTable->OnKeyPress = [](QObject*, QChar& key) {
        if (key == QLatin1Char(',') || key == QLatin1Char('.'))
            key = FormatSettings().DecimalSeparator;
        else if (key.isPrint() && (!AcceptsTypedChar(TypedKind::Float, key) || !key.isDigit())) {
            MessageBeep(); // days, hours and the day's length: numbers, never below zero
            key = QChar();
        }
    };
    // The form watches resizes of the period grid so that eventFilter can fit its two columns.
    dgDate->installEventFilter(this);

    // Wraps each toolbar action so that edit mode is left first, so a modified table is saved or
    // reloaded before the calendar or its periods change under it.
    const auto action = [this](void (TFormSprClndr::*method)()) {
        return guarded([this, method] {
            LeaveEditMode();
            (this->*method)();
        });
    };
    connect(btTipAdd, &QToolButton::clicked, this, action(&TFormSprClndr::AddTip));
    connect(btTipChange, &QToolButton::clicked, this, action(&TFormSprClndr::RenameTip));
    connect(btTipDel, &QToolButton::clicked, this, action(&TFormSprClndr::DeleteTip));
    connect(btTblAdd, &QToolButton::clicked, this, action(&TFormSprClndr::AddTable));
    connect(btTblDel, &QToolButton::clicked, this, action(&TFormSprClndr::DeleteTable));
    // The Change button toggles edit mode instead, because ToggleEditMode handles both directions
    // itself.
    connect(btTblChange, &QToolButton::clicked, this, guarded([this] { ToggleEditMode(); }));
    // Changes while filling_ is set are skipped because Refresh calls ChooseTip itself once the
    // combo is refilled.
    connect(cbTip, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
        if (!filling_)
            ChooseTip(index);
    }));

    // The destructor removes the same form and handler pair, so the list no longer calls a
    // destroyed form.
    list_->AddNotify(TNotifyEvent(this, &TFormSprClndr::ListChanged));
    Refresh();
}

TFormSprClndr::~TFormSprClndr() { list_->RemoveNotify(TNotifyEvent(this, &TFormSprClndr::ListChanged)); }

void TFormSprClndr::Changed()
{
    // The list notifies its subscribers, among them this form's ListChanged.
    list_->Changed();
    // Outside the event loop the list calls nobody.
    if (!ApplicationRunning())
        ListChanged(nullptr);
}

// Keeps the start date before Refresh because ChooseTip resets tableDate_ to the first table. If
// the third table was shown, Refresh selects the first, then FindTable finds the third again and
// the grid row becomes its index 2 plus 1, that is 3.
void TFormSprClndr::ListChanged(TObject*)
{
    const TDateTime date = tableDate_;
    // The list may have been read again: the old objects are gone.
    tip_ = nullptr;
    table_ = nullptr;
    Refresh();
    // After a delete tableDate_ is 0, so the first table that ChooseTip picked stays selected.
    if (tip_ && date > 0) {
        table_ = tip_->FindTable(date);
        tableDate_ = table_ ? table_->DateBeg : 0;
        filling_ = true;
        // The + 1 skips the fixed header row; filling_ stops OnSelectCell from running
        // SelectTableRow a second time.
        dgDate->SetRow(table_ ? tip_->IndexOfObject(table_) + 1 : 1);
        filling_ = false;
    }
    UpdateActions();
    dgDate->InvalidateGrid();
    dgTable->InvalidateGrid();
}

void TFormSprClndr::Refresh()
{
    // The old position is kept by index, not by calendar number. With three calendars and the
    // third deleted, index 2 is out of range for the two left, so the first is chosen.
    const int previous = cbTip->currentIndex();
    TStringItems items;
    list_->FillStrings(items);
    // Clearing and adding items would fire currentIndexChanged; filling_ mutes it, and ChooseTip
    // runs once at the end even when the index did not change.
    filling_ = true;
    cbTip->clear();
    for (const TStringItem& item : items)
        cbTip->addItem(item.Text, QVariant::fromValue(item.Object));
    const int index = previous >= 0 && previous < cbTip->count() ? previous : (cbTip->count() > 0 ? 0 : -1);
    cbTip->setCurrentIndex(index);
    filling_ = false;
    ChooseTip(index);
}

void TFormSprClndr::ChooseTip(int index)
{
    // Leaving edit mode comes first because the table that may be asked about is about to be
    // dropped.
    LeaveEditMode();
    tip_ = nullptr;
    tipNum_ = -1;
    if (index >= 0 && index < cbTip->count()) {
        // The item data holds the calendar number, which is also what AddTip searches the combo
        // for.
        tipNum_ = qint32(cbTip->itemData(index).toLongLong());
        tip_ = list_->FindTip(tipNum_);
    }
    const int tables = tip_ ? tip_->Count() : 0;
    filling_ = true;
    // One header row plus at least one body row; for a calendar with no tables that row shows the
    // unknown marker from DateCellText.
    dgDate->SetRowCount(std::max(tables + 1, 2));
    dgDate->SetRow(1);
    filling_ = false;
    // The first table is taken to match the grid row set just above.
    table_ = tables > 0 ? tip_->GetTable(0) : nullptr;
    tableDate_ = table_ ? table_->DateBeg : 0;
    UpdateActions();
    dgDate->InvalidateGrid();
    dgTable->InvalidateGrid();
}

// A grid row is a table index plus one; the spare row of an empty calendar, or any row beyond the
// count, leaves no table selected.
void TFormSprClndr::SelectTableRow(int row)
{
    LeaveEditMode();
    table_ = tip_ && row >= 1 && row <= tip_->Count() ? tip_->GetTable(row - 1) : nullptr;
    tableDate_ = table_ ? table_->DateBeg : 0;
    UpdateActions();
    dgTable->InvalidateGrid();
}

void TFormSprClndr::UpdateActions()
{
    // Calendar actions and adding a period need a calendar; changing or deleting a period needs a
    // selected table.
    btTipChange->setEnabled(tip_ != nullptr);
    btTipDel->setEnabled(tip_ != nullptr);
    btTblAdd->setEnabled(tip_ != nullptr);
    btTblDel->setEnabled(table_ != nullptr);
    btTblChange->setEnabled(table_ != nullptr);
}

void TFormSprClndr::SetEditMode(bool on)
{
    editMode_ = on;
    // Edit mode drops whole-row selection and turns on the in-place editor, so single cells can be
    // chosen and typed into.
    TGridOptions options = dgTable->Options();
    // While the cells are edited Tab goes on to the next cell (typing after
    // it would otherwise land in the control after the grid).
    if (on)
        options = options.Without(goRowSelect).With(goEditing).With(goAlwaysShowEditor).With(goTabs);
    else
        options = options.With(goRowSelect).Without(goEditing).Without(goAlwaysShowEditor).Without(goTabs);
    dgTable->SetOptions(options);
    btTblChange->setChecked(on);
    dgTable->InvalidateGrid();
}

void TFormSprClndr::LeaveEditMode()
{
    // Browse mode first: the closing editor stores its text.
    SetEditMode(false);
    // Edit mode is already off at this point, so an early return still leaves the grid in browse
    // mode.
    if (!table_ || !table_->IsModified())
        return;
    const int choice = ChooseButton(QStringLiteral("Текущий календарь изменен"), QString(),
        {Variant(QStringLiteral("Сохранить")), Variant(QStringLiteral("Не сохранять"))});
    // An answer of 1 saves; any other answer reloads the table, dropping the edits. Changed then
    // runs in both cases so the view rebuilds from the list.
    if (choice == 1)
        table_->Save();
    else
        table_->Reload();
    Changed();
}

void TFormSprClndr::ToggleEditMode()
{
    // The edit right is checked even when edit mode is only being left.
    RequireOperation(opEditCalendar);
    if (editMode_)
        LeaveEditMode();
    else if (table_)
        SetEditMode(true);
    // Focus goes to the lines grid so that typing lands in its cells.
    dgTable->setFocus();
}

QString TFormSprClndr::DateCellText(int col, int row) const
{
    // The header row gives the column titles; a body row past the table count shows the unknown
    // marker.
    if (row == 0)
        return col == 0 ? QStringLiteral("Начало") : QStringLiteral("Конец");
    if (!tip_ || row > tip_->Count())
        return kUnknown;
    const T_C_Table* t = tip_->GetTable(row - 1);
    return DateToStr(col == 0 ? t->DateBeg : t->DateEnd);
}

QString TFormSprClndr::TableCellText(int col, int row) const
{
    static const QString headers[4] = {QStringLiteral("Период"), QStringLiteral("Рабочих дней"),
        QStringLiteral("Рабочих часов"), QStringLiteral("Длительность раб. дня")};
    if (row == 0)
        return col >= 0 && col < 4 ? headers[col] : QString();
    // line stays null for rows past the table's count; the value columns then show the unknown
    // marker while the label column still shows a month name.
    const T_C_Line* line = table_ && row <= table_->Count() ? table_->GetLine(row - 1) : nullptr;
    if (col == 0) {
        // A month's line is named by its own month, whichever month the table starts in.
        if (line && tip_ && tip_->Kind == ckMonthly)
            return MonthNameByNum(MonthOfDate(line->DateBeg()));
        // For other calendar kinds, or a row with no line, the row number is used as the month
        // number, so row 1 gets the first month's name.
        return MonthNameByNum(row);
    }
    if (!line)
        return kUnknown;
    // Column 1 is work days, 2 is work hours, and any other column is the day's length; Variant
    // turns the number into text.
    const double value = col == 1 ? line->WorkDays() : col == 2 ? line->WorkHours() : line->DayLength();
    return Variant(value).AsString();
}

void TFormSprClndr::DrawDateCell(int col, int row, const QRect& rect)
{
    QPainter* canvas = dgDate->Canvas();
    DrawCellText(canvas, rect, DateCellText(col, row), 2, true, 1, 2);
}

// Row 0 gets the height of the tallest header text wrapped at the current column widths, plus 4,
// but never less than the default row height. Column 0 gets the widest label of the 13 rows plus
// 16, plus 4. A value is set only when it differs, since this runs during painting.
void TFormSprClndr::SizeTableHeader()
{
    int height = 0;
    for (int c = 0; c < 4; ++c)
        height = std::max(height,
            WrappedTextHeight(TableCellText(c, 0), headerFont_, dgTable->ColWidths(c))
                - (-QFontInfo(headerFont_).pixelSize() + headerFont_.pointSize()));
    height += 4;
    int width = 0;
    for (int r = 0; r < 13; ++r)
        width = std::max(width, TextWidthInFont(TableCellText(0, r), r == 0 ? headerFont_ : labelFont_) + 16);
    width += 4;
    if (height > 0 && dgTable->RowHeights(0) != std::max(height, dgTable->DefaultRowHeight()))
        dgTable->SetRowHeights(0, std::max(height, dgTable->DefaultRowHeight()));
    if (dgTable->ColWidths(0) != width)
        dgTable->SetColWidths(0, width);
}

void TFormSprClndr::DrawTableCell(int col, int row, const QRect& rect)
{
    // Sizing runs each time the top-left cell paints, so the header follows changes in column
    // width.
    if (col == 0 && row == 0)
        SizeTableHeader();
    QPainter* canvas = dgTable->Canvas();
    const QString text = TableCellText(col, row);
    if (row == 0) {
        canvas->setFont(headerFont_);
        DrawCellText(canvas, rect, text, 2, true, 0, 2);
    } else if (col == 0) {
        canvas->setFont(labelFont_);
        // Month labels are drawn in the palette's highlight color to set them apart from the
        // values.
        canvas->setPen(palette().color(QPalette::Highlight));
        DrawCellText(canvas, rect, text, 2, false, 0, 0);
    } else {
        canvas->setFont(dgTable->font());
        DrawCellText(canvas, rect, text, 2, false, 0, 2);
    }
}

void TFormSprClndr::StoreCell(int col, int row, const QString& text)
{
    // The header row, the label column, rows past the table and empty text are ignored, so
    // clearing a cell keeps its old value.
    if (!table_ || row < 1 || row > table_->Count() || col < 1 || col > 3 || text.isEmpty())
        return;
    T_C_Line* line = table_->GetLine(row - 1);
    double value = 0;
    try {
        // The number is parsed with a field description built from the column title and the row; a
        // parse error shows its message and leaves the line unchanged.
        value = FieldFloat(text, FieldAt(TableCellText(col, 0), row));
    } catch (const Exception& e) {
        ShowError(e.Message());
        return;
    }
    if (col == 1)
        line->SetWorkDays(value);
    else if (col == 2)
        line->SetWorkHours(value);
    else
        line->SetDayLength(value);
}

void TFormSprClndr::AddTip()
{
    RequireOperation(opAddCalendar);
    TFormNewCndrT form;
    if (form.ShowModal() != mrOk)
        return;
    // The kind position plus one gives the calendar kind, so the three choices map to 1, 2 and 3.
    T_CalendarTip* tip = list_->AddTip(quint8(form.KindIndex() + 1));
    // The new calendar is already in the list; if naming, adding the first table or saving throws,
    // it is freed from the list and the error passes on.
    try {
        tip->Name = form.edName->text().trimmed();
        tip->AddTable(FromQDate(form.deBeg->date()), FromQDate(form.deEnd->date()), 10);
        tip->Save();
    } catch (...) {
        list_->FreeObject(tip);
        throw;
    }
    // The number is copied before Changed, since re-reading the list can free the object tip
    // points to.
    const qint32 number = tip->Number;
    Changed();
    // Selecting the new calendar's item fires currentIndexChanged with filling_ off, so ChooseTip
    // shows it.
    const int at = cbTip->findData(QVariant::fromValue(qint64(number)));
    if (at >= 0 && at != cbTip->currentIndex())
        cbTip->setCurrentIndex(at);
}

void TFormSprClndr::RenameTip()
{
    RequireOperation(opEditCalendar);
    if (!tip_)
        return;
    QString name = tip_->Name;
    // A cancelled input leaves the name as it was; otherwise it is saved and the combo item is
    // renamed in place.
    if (!InputString(QStringLiteral("Введите новое наименование типа календаря"), name))
        return;
    tip_->Name = name;
    tip_->Save();
    cbTip->setItemText(cbTip->currentIndex(), name);
    Changed();
}

void TFormSprClndr::DeleteTip()
{
    RequireOperation(opDeleteCalendar);
    if (!tip_)
        return;
    // Scans every row of SR; the first row whose CALENDAR equals this calendar's number aborts the
    // deletion, naming that row's TABNUM.
    Cursor sr(QStringLiteral("SR"));
    sr.Open();
    for (sr.First(); !sr.Eof(); sr.Next())
        if (sr[QStringLiteral("CALENDAR")].AsInteger() == tipNum_)
            ErrorAbort(QStringLiteral("Удаление невозможно !\r\n\r\nКалендарь используется работником №")
                + sr[QStringLiteral("TABNUM")].AsString());
    if (!ConfirmDelete(QStringLiteral("[%1]  %2").arg(tipNum_).arg(Quoted(tip_->Name)), QString()))
        return;
    // Removed from the base, then from the list; clearing tableDate_ stops ListChanged from
    // looking for a table of the deleted calendar.
    tip_->DeleteFromBase();
    list_->FreeObject(tip_);
    tip_ = nullptr;
    table_ = nullptr;
    tableDate_ = 0;
    Changed();
}

void TFormSprClndr::AddTable()
{
    RequireOperation(opAddCalendar);
    if (!tip_)
        return;
    TFormNewCndrP form(tip_->Name);
    if (form.ShowModal() != mrOk)
        return;
    const TDateTime beg = FromQDate(form.deBeg->date());
    // Keeping the new table's start in tableDate_ lets ListChanged select it once the list is read
    // again.
    tip_->AddTable(beg, FromQDate(form.deEnd->date()), 10);
    tip_->Save();
    tableDate_ = beg;
    Changed();
}

void TFormSprClndr::DeleteTable()
{
    RequireOperation(opDeleteCalendar);
    if (!tip_ || !table_)
        return;
    // A calendar with a single table cannot lose it; ErrorAbort stops the action before the
    // question is asked.
    if (tip_->Count() < 2)
        ErrorAbort(QStringLiteral("Удаление невозможно !\r\n\r\nКалендарь не может иметь менее одной таблицы"));
    if (!ConfirmDelete(DateToStr(table_->DateBeg) + QStringLiteral(" - ") + DateToStr(table_->DateEnd), QString()))
        return;
    table_->DeleteFromBase();
    // The table is freed from its calendar; tableDate_ = 0 makes ListChanged leave the first table
    // selected.
    tip_->FreeObject(table_);
    table_ = nullptr;
    tableDate_ = 0;
    Changed();
}

void TFormSprClndr::SizeDateColumns()
{
    // Each column is at least the width of a date mask plus 8, or half the viewport less one
    // pixel. With a viewport of 201 and a mask of 70 this gives max(78, 100) = 100.
    const int width = std::max(DateMaskWidth(dgDate->font()) + 8, (dgDate->viewport()->width() - 1) / 2);
    if (dgDate->DefaultColWidth() != width)
        dgDate->SetDefaultColWidth(width);
}

bool TFormSprClndr::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the period grid are acted on; every event still goes to the base filter.
    if (watched == dgDate && event->type() == QEvent::Resize)
        SizeDateColumns();
    return TForm::eventFilter(watched, event);
}

void TFormSprClndr::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Each showing starts in browse mode with a fresh fill; column sizing waits for the next event
    // loop pass, when the viewport has its shown size.
    SetEditMode(false);
    RunGuarded([this] { Refresh(); });
    QTimer::singleShot(0, this, [this] { SizeDateColumns(); });
}

bool TFormSprClndr::FormKeyDown(QKeyEvent* event)
{
    // Escape in edit mode leaves edit mode (with the save question) instead of closing; otherwise
    // it cancels the form. The key counts as handled in both cases.
    if (event->type() == QEvent::KeyPress && event->key() == Qt::Key_Escape) {
        if (editMode_)
            RunGuarded([this] { LeaveEditMode(); });
        else
            SetModalResult(mrCancel);
        return true;
    }
    return false;
}

void TFormSprClndr::done(int result)
{
    // Leaving edit mode on close, however the form closes, means a modified table always gets the
    // save question.
    RunGuarded([this] { LeaveEditMode(); });
    TForm::done(result);
}

void ShowSprClndr()
{
    TFormSprClndr form;
    form.ShowModal();
}
