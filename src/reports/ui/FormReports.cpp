/*
 * Runs a modal window over a catalogue of output documents of one kind, grouped into sections and
 * listed in a tree. A single work panel holds the tree, a department picker, the payment-sheet
 * options, the number, the date and the action buttons, and SetKind moves it onto the page of the
 * chosen kind. SetStart must come before SetKind, because SetKind loads that kind's catalogue,
 * shows the department and fills the tree. Picking a tree node sets section_, doc_ and alg_, which
 * decide what UpdatePanels shows, and FormDocument packs the options into T_PVVars for
 * FormingCalls().RunDocument. Section and document edits set modified_, and done saves the
 * catalogue once when the window closes.
 */
#include "reports/ui/FormReports.h"
#include "foundation/ui/base/FormFuncs.h"

#include "data/AppContext.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Podr.h"
#include "data/ui/DpSelect.h"
#include "data/ui/SrSelect.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/UiTypes.h"
#include "foundation/ui/dialogs/GetMean.h"
#include "foundation/ui/edits/DateEdit.h"
#include "reports/FormingApi.h"
#include "reports/ui/DocEdit.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Both section and document items carry their section number in roleSection. Only a document item
// has a roleDoc of 0 or more, which is its index in cat_->Docs; a section item has -1, and that is
// how every handler tells the two apart.
enum : int { roleSection = Qt::UserRole, roleDoc = Qt::UserRole + 1 };

// There are five headings, one for each page the constructor builds, and PageSetUp reads them as
// kHeaders[kind_ - 1].
const QStringList kHeaders = {
    QStringLiteral("Р а с ч е т н ы е    л и с т к и"),
    QStringLiteral("Р а с ч е т н а я     в е д о м о с т ь"),
    QStringLiteral("П л а т е ж н а я     в е д о м о с т ь"),
    QStringLiteral("С п р а в к и    о б щ и е"),
    QStringLiteral("С в о д н ы е    в е д о м о с т и"),
};

// ChoosePodr and UpdatePanels compare this with alg_->Number, because this algorithm needs a
// department although its kind normally has none.
constexpr qint32 kSvodPodr = 72; // the summary of one department

// A width of 0 or less sets no fixed width, so the field stretches with its layout.
QLineEdit* MakeReadOnly(QWidget* parent, const char* name, int width = 0)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

} // namespace

// Built once on first use and returned by non-const reference. Assigning to a member redirects
// every later ChoosePodr and ChooseDeduction pick for the whole program.
TFormReports::TPickers& TFormReports::Pickers()
{
    static TPickers pickers{
        [](qint32& podr, QList<qint32>& tabns, const QString& prompt) { return SelectTabnList(podr, tabns, prompt); },
        [](qint32 podr, const QString& prompt) { return SelectPodr(podr, prompt); },
        [](quint8 kind, const QString& hint, qint32 current, quint8 sort) {
            return SelectDop(kind, hint, current, sort);
        },
    };
    return pickers;
}

// tabFirst is already a page, so only the four new pages go through AddPage. Each page, tabFirst
// included, gets a zero-margin vertical layout, so SetKind can move pnWork into whichever page is
// current.
TFormReports::TFormReports(QWidget* parent) : TFormMultyPage(parent, QStringLiteral("FormReports"))
{
    setWindowTitle(QStringLiteral("Выходные формы"));
    SetButtonMnemonics(true);
    SetShowPageButtons(false);
    tabRasVed = new QWidget;
    tabPlVed = new QWidget;
    tabSprav = new QWidget;
    tabSvod = new QWidget;
    const QList<QPair<QWidget*, const char*>> pages = {{tabFirst, "tabFirst"}, {tabRasVed, "tabRasVed"},
        {tabPlVed, "tabPlVed"}, {tabSprav, "tabSprav"}, {tabSvod, "tabSvod"}};
    for (const auto& [page, name] : pages) {
        page->setObjectName(QLatin1String(name));
        auto* box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        if (page != tabFirst)
            AddPage(page);
    }

    pnWork = new QWidget(tabFirst);
    pnWork->setObjectName(QStringLiteral("pnWork"));
    auto* work = new QHBoxLayout(pnWork);
    work->setContentsMargins(0, 0, 0, 0);

    auto* left = new QVBoxLayout;
    tvDocs = new QTreeWidget(pnWork);
    tvDocs->setObjectName(QStringLiteral("tvDocs"));
    tvDocs->setHeaderHidden(true);
    // Only section items get the editable flag in FillTree, so these triggers rename sections in
    // place. The new text then reaches NodeEdited through itemChanged.
    tvDocs->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    left->addWidget(tvDocs, 1);
    auto* treeButtons = new QHBoxLayout;
    btAddSection = MakeButton(pnWork, "btAddSection", QStringLiteral("Новый раздел"));
    btDelSection = MakeButton(pnWork, "btDelSection", QStringLiteral("Удалить раздел"));
    btAddDoc = MakeButton(pnWork, "btAddDoc", QStringLiteral("Новый документ"));
    btDelDoc = MakeButton(pnWork, "btDelDoc", QStringLiteral("Удалить документ"));
    for (QPushButton* b : {btAddSection, btDelSection, btAddDoc, btDelDoc})
        treeButtons->addWidget(b);
    left->addLayout(treeButtons);
    work->addLayout(left, 3);

    auto* right = new QVBoxLayout;
    gbPodr = new QGroupBox(QStringLiteral("Подразделение"), pnWork);
    gbPodr->setObjectName(QStringLiteral("gbPodr"));
    auto* podrRow = new QHBoxLayout(gbPodr);
    edPodrNum = MakeReadOnly(gbPodr, "edPodrNum", 50);
    edPodrName = MakeReadOnly(gbPodr, "edPodrName");
    btPodr = MakeButton(gbPodr, "btPodr", QStringLiteral("..."));
    btPodr->setFixedWidth(32);
    podrRow->addWidget(edPodrNum);
    podrRow->addWidget(edPodrName, 1);
    podrRow->addWidget(btPodr);
    right->addWidget(gbPodr);

    pnPlVed = new QWidget(pnWork);
    pnPlVed->setObjectName(QStringLiteral("pnPlVed"));
    auto* plVed = new QVBoxLayout(pnPlVed);
    plVed->setContentsMargins(0, 0, 0, 0);
    pnAutoPost = new QGroupBox(QStringLiteral("Сброс суммы на удержание"), pnPlVed);
    pnAutoPost->setObjectName(QStringLiteral("pnAutoPost"));
    auto* autoBox = new QVBoxLayout(pnAutoPost);
    cbAutoPost = new QCheckBox(QStringLiteral("Сбросить сумму ведомости на удержание"), pnAutoPost);
    cbAutoPost->setObjectName(QStringLiteral("cbAutoPost"));
    autoBox->addWidget(cbAutoPost);
    auto* dedRow = new QHBoxLayout;
    edDedNum = MakeReadOnly(pnAutoPost, "edDedNum", 50);
    edDedName = MakeReadOnly(pnAutoPost, "edDedName");
    btDed = MakeButton(pnAutoPost, "btDed", QStringLiteral("..."));
    btDed->setFixedWidth(32);
    dedRow->addWidget(edDedNum);
    dedRow->addWidget(edDedName, 1);
    dedRow->addWidget(btDed);
    autoBox->addLayout(dedRow);
    cbAddSum = new QCheckBox(QStringLiteral("Добавить к сумме удержания"), pnAutoPost);
    cbAddSum->setObjectName(QStringLiteral("cbAddSum"));
    autoBox->addWidget(cbAddSum);
    plVed->addWidget(pnAutoPost);
    pnPercent = new QWidget(pnPlVed);
    pnPercent->setObjectName(QStringLiteral("pnPercent"));
    auto* percentRow = new QHBoxLayout(pnPercent);
    cbPercent = new QCheckBox(QStringLiteral("Процент выплаты"), pnPercent);
    cbPercent->setObjectName(QStringLiteral("cbPercent"));
    edPercent = new QDoubleSpinBox(pnPercent);
    edPercent->setObjectName(QStringLiteral("edPercent"));
    edPercent->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    edPercent->setRange(0, 1000);
    edPercent->setDecimals(2);
    percentRow->addWidget(cbPercent);
    percentRow->addWidget(edPercent);
    percentRow->addStretch(1);
    plVed->addWidget(pnPercent);
    right->addWidget(pnPlVed);

    auto* form = new QFormLayout;
    edNum = new QLineEdit(pnWork);
    edNum->setObjectName(QStringLiteral("edNum"));
    form->addRow(QStringLiteral("Номер документа"), edNum);
    edDate = MakeDateEdit(pnWork, "edDate");
    form->addRow(QStringLiteral("Дата"), edDate);
    right->addLayout(form);
    right->addStretch(1);
    auto* actions = new QHBoxLayout;
    btForm = MakeButton(pnWork, "btForm", QStringLiteral("Сформировать"));
    btSetup = MakeButton(pnWork, "btSetup", QStringLiteral("Настройка"));
    btDesign = MakeButton(pnWork, "btDesign", QStringLiteral("Конструктор"));
    btClose = MakeButton(pnWork, "btClose", QStringLiteral("Закрыть"));
    for (QPushButton* b : {btForm, btSetup, btDesign, btClose})
        actions->addWidget(b);
    right->addLayout(actions);
    work->addLayout(right, 2);
    resize(820, 520);

    // currentItemChanged also fires while FillTree clears and rebuilds the tree; NodeSelected
    // ignores those calls while updating_ is raised.
    connect(tvDocs, &QTreeWidget::currentItemChanged, this,
        guarded([this](QTreeWidgetItem* item, QTreeWidgetItem*) { NodeSelected(item); }));
    // This connection has no guarded wrapper because NodeEdited runs RenameSection in RunGuarded
    // itself, so it can put the old name back when the rename fails.
    connect(tvDocs, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { NodeEdited(item); });
    // Section items hold roleDoc -1, so double-clicking them does nothing; only documents are
    // formed.
    connect(tvDocs, &QTreeWidget::itemDoubleClicked, this, guarded([this](QTreeWidgetItem* item, int) {
        if (item->data(0, roleDoc).toInt() >= 0)
            FormDocument();
    }));
    connect(btAddSection, &QPushButton::clicked, this, guarded([this] { AddSection(); }));
    connect(btDelSection, &QPushButton::clicked, this, guarded([this] { DeleteSection(); }));
    connect(btAddDoc, &QPushButton::clicked, this, guarded([this] { AddDocument(); }));
    connect(btDelDoc, &QPushButton::clicked, this, guarded([this] { DeleteDocument(); }));
    connect(btPodr, &QPushButton::clicked, this, guarded([this] { ChoosePodr(); }));
    connect(btDed, &QPushButton::clicked, this, guarded([this] { ChooseDeduction(); }));
    // Both boxes only change what the deduction fields and the percent field look like, so a
    // toggle just reruns UpdatePanels.
    connect(cbAutoPost, &QCheckBox::toggled, this, [this] { UpdatePanels(); });
    connect(cbPercent, &QCheckBox::toggled, this, [this] { UpdatePanels(); });
    connect(btForm, &QPushButton::clicked, this, guarded([this] { FormDocument(); }));
    connect(btSetup, &QPushButton::clicked, this, guarded([this] { SetupDocument(); }));
    connect(btDesign, &QPushButton::clicked, this, guarded([this] { DesignDocument(); }));
    // Close only ends the modal loop; done does the saving.
    connect(btClose, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

TFormReports::~TFormReports() = default;

void TFormReports::SetStart(qint32 podr)
{
    // The department shown is the one formed: every working employee of it
    // until the clerk picks a list.
    podr_ = podr;
    tabns_.Clear();
}

// An unknown kind aborts before any page changes. pnWork is reparented into the page for this
// kind, and the page is reached as pc->widget(kind - 1), the same offset kHeaders uses.
void TFormReports::SetKind(int kind)
{
    if (kind < kFirstDocKind || kind > kLastDocKind)
        ErrorAbort(QStringLiteral("Неизвестный режим"));
    kind_ = kind;
    QWidget* page = pc->widget(kind - 1);
    page->layout()->addWidget(pnWork);
    pc->setCurrentIndex(kind - 1);
    PageSetUp();
}

// Resets the options to their defaults: 100 per cent, no auto-post, and the date set to
// Cfg.Workdate. It then reloads the algorithms and the catalogue of kind_. modified_ is cleared
// after Load so that loading does not count as a change. Making the first section current fires
// NodeSelected outside FillTree's updating_ window. The last UpdatePanels call still sets the
// panels when the catalogue has no sections.
void TFormReports::PageSetUp()
{
    doc_ = -1;
    section_ = 0;
    alg_ = nullptr;
    cbAutoPost->setChecked(false);
    cbAddSum->setChecked(false);
    cbPercent->setChecked(false);
    edPercent->setValue(100);
    sumsPosted_ = false;
    edDate->setDate(ToQDate(Cfg.Workdate));
    lbHeader->setText(kHeaders[kind_ - 1]);
    // When FormingCalls() provides no Algorithms, the list stays empty and FindAlgorithm never
    // finds anything. alg_ then stays null and the payment-sheet panel stays hidden.
    algorithms_ = FormingCalls().Algorithms ? FormingCalls().Algorithms() : QList<T_Algorythm*>();
    cat_ = std::make_unique<T_Catalogue>(kind_);
    cat_->Load();
    modified_ = false;
    ShowPodr();
    FillTree();
    if (tvDocs->topLevelItemCount() > 0)
        tvDocs->setCurrentItem(tvDocs->topLevelItem(0));
    UpdatePanels();
}

void TFormReports::showEvent(QShowEvent* event)
{
    TFormMultyPage::showEvent(event);
    // Focus goes to the tree after the base class has shown the window, so the arrow keys move
    // through the documents straight away.
    tvDocs->setFocus();
}

// Builds one top-level item per section, in Sections.Items order, and under each one the documents
// whose SectionOf matches that section. A document whose section matches none of them is not
// shown. Each leaf stores its current catalogue index, so after every add or delete the tree has
// to be rebuilt for roleDoc to stay right. doc_ and alg_ are cleared because the old current item
// is gone; section_ is kept, so callers follow with SelectNode.
void TFormReports::FillTree()
{
    // updating_ is a counter, not a flag, so the nested raise in NodeEdited still works while a
    // rebuild is running.
    ++updating_;
    tvDocs->clear();
    for (const TCatSection& s : cat_->Sections.Items) {
        auto* node = new QTreeWidgetItem(tvDocs, {s.Name});
        node->setData(0, roleSection, s.Number);
        node->setData(0, roleDoc, -1);
        // Document leaves keep the default flags, so a document's name changes only through
        // Настройка (EditDocument).
        node->setFlags(node->flags() | Qt::ItemIsEditable);
        for (int i = 0; i < cat_->Docs.Count(); ++i) {
            const T_Vedom* doc = cat_->Docs.GetVedom(i);
            if (cat_->Sections.SectionOf(*doc) != s.Number)
                continue;
            auto* leaf = new QTreeWidgetItem(node, {doc->Name});
            leaf->setData(0, roleSection, s.Number);
            leaf->setData(0, roleDoc, i);
        }
    }
    tvDocs->expandAll();
    --updating_;
    doc_ = -1;
    alg_ = nullptr;
}

// Finds the section item by its number and, inside it, the child whose roleDoc equals docIndex. If
// no child matches, the section item itself is chosen. If no section has that number, nothing is
// selected and the state FillTree left stays. NodeSelected is also called directly so that
// section_, doc_ and alg_ are set even when setCurrentItem emits no change.
void TFormReports::SelectNode(qint32 section, int docIndex)
{
    for (int i = 0; i < tvDocs->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tvDocs->topLevelItem(i);
        if (node->data(0, roleSection).toInt() != section)
            continue;
        QTreeWidgetItem* target = node;
        for (int j = 0; j < node->childCount(); ++j)
            if (node->child(j)->data(0, roleDoc).toInt() == docIndex)
                target = node->child(j);
        tvDocs->setCurrentItem(target);
        NodeSelected(target);
        return;
    }
}

// A null item, as after the tree is cleared, gives section 0 and doc -1. alg_ is the loaded
// algorithm whose Number equals the document's Tip. If no algorithm matches, alg_ is null and the
// kind-dependent panels hide.
void TFormReports::NodeSelected(QTreeWidgetItem* item)
{
    if (updating_ > 0)
        return;
    section_ = item ? item->data(0, roleSection).toInt() : 0;
    doc_ = item ? item->data(0, roleDoc).toInt() : -1;
    alg_ = Document() ? FindAlgorithm(Document()->Tip) : nullptr;
    UpdatePanels();
}

// Only section items are handled. An unchanged name returns at once, which also absorbs
// itemChanged signals from setData while FillTree builds items.
void TFormReports::NodeEdited(QTreeWidgetItem* item)
{
    if (updating_ > 0 || item->data(0, roleDoc).toInt() >= 0)
        return;
    const qint32 number = item->data(0, roleSection).toInt();
    const int index = cat_->Sections.IndexOf(number);
    const QString text = item->text(0);
    if (index >= 0 && cat_->Sections.Items[index].Name == text)
        return;
    // RenameSection aborts for a fixed or missing section, and RunGuarded then returns false. The
    // stored name is written back inside an updating_ raise, so this handler is not entered again.
    // If the index is below 0 there is no name to restore.
    if (!RunGuarded([&] { RenameSection(number, text); }) && index >= 0) {
        ++updating_;
        item->setText(0, cat_->Sections.Items[index].Name);
        --updating_;
    }
}

T_Vedom* TFormReports::Document() const
{
    // Null when no catalogue is loaded, when a section is selected (doc_ -1), or when doc_ is no
    // longer a valid index.
    return cat_ && doc_ >= 0 && doc_ < cat_->Docs.Count() ? cat_->Docs.GetVedom(doc_) : nullptr;
}

T_Algorythm* TFormReports::FindAlgorithm(qint32 number) const
{
    for (T_Algorythm* a : algorithms_)
        if (a->Number == number)
            return a;
    return nullptr;
}

bool TFormReports::AutoPostOn() const
{
    // A box left ticked still has no effect unless its panel is enabled and the algorithm's kind
    // is 4, the same kind that shows pnPlVed. FormDocument therefore never posts from a hidden or
    // disabled panel.
    return cbAutoPost->isChecked() && pnAutoPost->isEnabled() && alg_ && alg_->Kind == 4;
}

bool TFormReports::PercentOn() const
{
    return cbPercent->isChecked() && pnPercent->isEnabled() && alg_ && alg_->Kind == 4;
}

void TFormReports::UpdatePanels()
{
    // With no algorithm, kind is 0 and the department box shows. Kind 6 or 7 hides it unless the
    // algorithm is kSvodPodr. For example, kind 6 with number 72 shows the box, and kind 6 with
    // any other number hides it.
    const int kind = alg_ ? alg_->Kind : 0;
    // The department summary needs its department, though its kind has none.
    gbPodr->setVisible((kind != 6 && kind != 7) || (alg_ && alg_->Number == kSvodPodr));
    pnPlVed->setVisible(kind == 4);
    // A disabled panel keeps its check states; AutoPostOn and PercentOn ignore them until the
    // panel is enabled again.
    pnAutoPost->setEnabled(section_ == 3);
    pnPercent->setEnabled(section_ == 1 || section_ == 3);
    const bool hasDoc = Document() != nullptr;
    // The form button stays: on a section it says to choose a document.
    for (QPushButton* b : {btSetup, btDesign, btDelDoc})
        b->setEnabled(hasDoc);

    // Unlike AutoPostOn, this test leaves the algorithm out, because it only decides how the
    // deduction fields look. When the option is off, the number field shows 0 but deduction_ keeps
    // its value for the next time the option is turned on.
    const bool autoOn = cbAutoPost->isChecked() && pnAutoPost->isEnabled();
    const QPalette::ColorRole role = autoOn ? QPalette::Base : QPalette::Window;
    QString name;
    // The name stays empty when DNList() is null or deduction_ is not in it, for example 0.
    if (autoOn && DNList())
        if (T_Dop* dop = DNList()->FindDop(deduction_))
            name = dop->GetName();
    for (QLineEdit* e : {edDedNum, edDedName}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, palette().color(role));
        e->setPalette(p);
    }
    edDedNum->setText(autoOn ? QString::number(deduction_) : QStringLiteral("0"));
    edDedName->setText(name);
    // The percent value is kept while it is read-only, and PercentOn decides whether it is sent.
    edPercent->setReadOnly(!(cbPercent->isChecked() && pnPercent->isEnabled()));
}

void TFormReports::ShowPodr()
{
    // The number is always shown, even when the department list or the department itself is
    // missing and the name field stays empty.
    edPodrNum->setText(QString::number(podr_));
    const T_Podr* podr = PNList() ? PNList()->FindPodr(podr_) : nullptr;
    edPodrName->setText(podr ? podr->GetName() : QString());
}

// Kind 3 and the department summary pick a whole department. Kinds 1, 2, 4 and 5 pick a list of
// employees, starting from the current tabns_, and the picker may also change podr. Any other
// kind, or no document, does nothing. Cancelling returns before podr_ or tabns_ change. Picking a
// department leaves tabns empty, so tabns_ is cleared and the whole department is formed.
void TFormReports::ChoosePodr()
{
    if (!alg_)
        return;
    const int kind = alg_->Kind;
    qint32 podr = podr_;
    QList<qint32> tabns;
    if (kind == 3 || alg_->Number == kSvodPodr) {
        podr = Pickers().SelectPodr(podr_, QString());
        if (podr == -1)
            return;
    } else if (kind == 1 || kind == 2 || kind == 4 || kind == 5) {
        for (int i = 0; i < tabns_.Count(); ++i)
            tabns.append(tabns_.GetInteger(i));
        if (!Pickers().SelectTabnList(
                podr, tabns, QStringLiteral("Выберите список работников для формирования отчета")))
            return;
    } else {
        return;
    }
    // The check runs before any state is written, so an unknown department aborts and leaves the
    // previous choice whole.
    if (!PNList()->FindPodr(podr))
        ErrorAbort(QStringLiteral("Подразделение номер №%1 в справочнике не найдено").arg(podr));
    podr_ = podr;
    tabns_.Clear();
    for (qint32 tabn : tabns)
        tabns_.AddInteger(tabn);
    ShowPodr();
}

void TFormReports::ChooseDeduction()
{
    // A negative result means the picker was cancelled. A result of 0 is accepted without a
    // lookup, and any other number must exist in DNList().
    const qint32 chosen = Pickers().SelectDop(dfDeductions,
        QStringLiteral("Выберите удержание, на которое будет сброшена сумма по ведомости"), deduction_, 0);
    if (chosen < 0)
        return;
    if (chosen != 0 && !DNList()->FindDop(chosen))
        ErrorAbort(QStringLiteral("Начисление №%1 в справочнике не найдено").arg(chosen));
    deduction_ = chosen;
    UpdatePanels();
}

void TFormReports::FormDocument()
{
    // A section selected, rather than a document, aborts with the prompt to choose a document.
    T_Vedom* doc = Document();
    if (!doc)
        ErrorAbort(QStringLiteral("Не определена выходная форма|Выберите документ в списке"));
    const TDateTime date = FromQDate(edDate->date());
    // For algorithms of kind 4 the date must be the current work date, and any other date aborts
    // before anything is formed.
    if (alg_ && alg_->Kind == 4 && edDate->date() != ToQDate(Cfg.Workdate))
        ErrorAbort(QStringLiteral("Платежные ведомости формируются только на текущую дату"));
    T_PVVars vars;
    vars.AutoPost = AutoPostOn();
    vars.AddToSum = cbAddSum->isChecked();
    vars.DeductionNum = deduction_;
    vars.PercentOn = PercentOn();
    vars.Percent = edPercent->value();
    // vars holds pointers to dops_ and tabns_, so they are only valid during the RunDocument call
    // below.
    vars.DopList = &dops_;
    vars.Podr = podr_;
    vars.TabnList = &tabns_;
    vars.Date = date;
    vars.Num = edNum->text();
    if (FormingCalls().RunDocument)
        FormingCalls().RunDocument(*doc, &vars);
    // Posting sums changes data that other windows list, so done reloads those lists once when the
    // window closes.
    if (vars.AutoPost)
        sumsPosted_ = true;
    // The add-to-sum box is cleared after every run, so it has to be ticked again before another
    // sheet adds to the same deduction.
    cbAddSum->setChecked(false);
}

void TFormReports::SetupDocument()
{
    T_Vedom* doc = Document();
    if (!doc)
        ErrorAbort(QStringLiteral("Не определена выходная форма"));
    // The index is saved before FillTree resets doc_. SelectNode then returns to the same
    // document, or to its old section's item if the document no longer lies under that section.
    const int index = doc_;
    if (!EditDocument(*doc, section_))
        return;
    modified_ = true;
    FillTree();
    SelectNode(section_, index);
}

// Only the document's Template reaches the designer, and nothing happens when FormingCalls()
// provides no DesignTemplate.
void TFormReports::DesignDocument()
{
    const T_Vedom* doc = Document();
    if (!doc)
        ErrorAbort(QStringLiteral("Документ не выбран"));
    if (FormingCalls().DesignTemplate)
        FormingCalls().DesignTemplate(doc->Template);
}

void TFormReports::AddSection()
{
    // The proposed name numbers the sections from 1. For example, with 3 sections the prompt
    // offers "Раздел №4", even if a section already has that name.
    QString name = QStringLiteral("Раздел №%1").arg(cat_->Sections.Items.size() + 1);
    if (!InputString(QStringLiteral("Наименование нового раздела документов"), name))
        return;
    // Sections.Add returns the new section's number, which is used to select it after the rebuild.
    const qint32 number = cat_->Sections.Add(name);
    modified_ = true;
    FillTree();
    SelectNode(number);
}

void TFormReports::DeleteSection()
{
    // The checks run in this order: any document still in the section aborts first, then a missing
    // section, then a fixed one. Only after that does the clerk confirm.
    const qint32 number = section_;
    for (const T_Vedom* doc : cat_->Docs)
        if (cat_->Sections.SectionOf(*doc) == number)
            ErrorAbort(QStringLiteral("Можно удалить только пустой раздел"));
    const int index = cat_->Sections.IndexOf(number);
    if (index < 0)
        ErrorAbort(QStringLiteral("Раздел не найден"));
    if (cat_->Sections.Items[index].Fixed)
        ErrorAbort(QStringLiteral("Раздел не может быть изменен"));
    if (!ConfirmDelete(QStringLiteral("\"") + cat_->Sections.Items[index].Name + QStringLiteral("\""), QString()))
        return;
    cat_->Sections.Delete(number, cat_->Docs);
    modified_ = true;
    FillTree();
    // index was found before the deletion, so the section that stood just before the deleted one
    // is selected.
    SelectNode(cat_->Sections.Items[index - 1].Number);
}

// This is reached only from NodeEdited through RunGuarded. Its ErrorAborts are what make
// NodeEdited restore the old name.
void TFormReports::RenameSection(qint32 number, const QString& name)
{
    const int index = cat_->Sections.IndexOf(number);
    if (index < 0)
        ErrorAbort(QStringLiteral("Раздел не найден"));
    if (cat_->Sections.Items[index].Fixed)
        ErrorAbort(QStringLiteral("Раздел не может быть изменен"));
    cat_->Sections.Items[index].Name = name;
    modified_ = true;
}

void TFormReports::AddDocument()
{
    // With no section selected (section_ 0), the new document goes into section 1.
    const qint32 section = section_ > 0 ? section_ : 1;
    // The document is appended to the catalogue before it is edited. That is why both cancelling
    // and an exception free it, so no half-made entry stays in cat_->Docs.
    T_Vedom* doc = cat_->Docs.AddVedom();
    doc->Category = section;
    bool kept = false;
    try {
        kept = EditDocument(*doc, section);
    } catch (...) {
        cat_->Docs.FreeObject(doc);
        throw;
    }
    if (!kept) {
        cat_->Docs.FreeObject(doc);
        return;
    }
    modified_ = true;
    FillTree();
    // The new document is the last in the catalogue, so its index is Count() - 1.
    SelectNode(section, cat_->Docs.Count() - 1);
}

void TFormReports::DeleteDocument()
{
    T_Vedom* doc = Document();
    if (!doc)
        ErrorAbort(QStringLiteral("Документ не выбран"));
    if (!ConfirmDelete(QStringLiteral("\"") + doc->Name + QStringLiteral("\""), QString()))
        return;
    // After FreeObject every later document's index drops by one. The tree is rebuilt, and the
    // section, not a document, is selected.
    const qint32 section = section_;
    // The template file stays: a shipped one has no other copy, and the
    // catalogue that names it is written only when the window closes.
    cat_->Docs.FreeObject(doc);
    modified_ = true;
    FillTree();
    SelectNode(section);
}

void TFormReports::done(int result)
{
    // closed_ makes the save and reload run only once, even if done is called again. GuardedCall
    // reports a failed save but still lets the window close.
    if (!closed_) {
        closed_ = true;
        GuardedCall([this] {
            if (modified_ && cat_)
                cat_->Save();
            modified_ = false;
            if (sumsPosted_)
                ReloadAllLists();
        });
    }
    TFormMultyPage::done(result);
}

// SetStart must come before SetKind, because SetKind runs PageSetUp, which shows podr_ and fills
// the tree.
void ShowDocCatalog(int kind, qint32 podr)
{
    TFormReports form;
    form.SetStart(podr);
    form.SetKind(kind);
    form.ShowModal();
}
