/*
 * Builds and runs the main window of a payroll and staff program: a department tree beside the
 * employee list, the employee's card page, and a calculation page with the month's input and
 * result lists. Two table models read the employee list and the four entry lists in place, and
 * each list's OnChange resets its model. The current department (curPodr_) and employee (curTabn_)
 * are kept in step across the tree, the list and the calculation page's two combo boxes by
 * SetCurrentPodr, SetCurrentTabn and SelectListIndex, with syncLock_ stopping the selection
 * changes they make from feeding back into them. mode_ switches between calculation mode (0) and
 * the staff book (1), which hides the calculation page, disables four menus and shows the staff
 * tool bars. Tab switches pass through VetoTabWidget, whose canLeave hook can refuse a switch and
 * put the previous tab back.
 */
#include "desk/Main.h"
#include "calc/ui/AccrualEditors.h"
#include "calc/ui/EditFml.h"
#include "data/ui/Otl.h"
#include "desk/FontDlg.h"

#include "calc/RTabl.h"
#include "calc/TabnCalc.h"
#include "calc/ui/SprPx.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/DatModl.h"
#include "data/Dops.h"
#include "data/Globals.h"
#include "data/Money.h"
#include "data/Podr.h"
#include "data/Tabn.h"
#include "data/TabnDops.h"
#include "data/ui/About.h"
#include "data/ui/DpSelect.h"
#include "data/ui/FormsVw.h"
#include "data/ui/InVvod.h"
#include "data/ui/PodrViews.h"
#include "data/ui/SrSelect.h"
#include "desk/Config.h"
#include "desk/MainOpeners.h"
#include "desk/PodrBook.h"
#include "desk/SprClndr.h"
#include "desk/SprPost.h"
#include "desk/SprStaff.h"
#include "foundation/DateFuncs.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/dialogs/TextView.h"
#include "foundation/ui/edits/DateEdit.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

namespace {

// The one window reached through FormMain() and the position and data-replaced hooks; set in the
// constructor and cleared in the destructor only while it still points at that window.
TFormMain* g_main = nullptr;

} // namespace

// ---------------------------------------------------------------- models

// The employees of the department: an empty first column, the number, the
// name, and in the dismissed view the department left.
class TFormMain::MainTabnModel : public QAbstractTableModel {
public:
    // cards_ is not owned; rows are read from the list at each call, so the list must outlive the
    // model.
    MainTabnModel(T_TNList* cards, QObject* parent) : QAbstractTableModel(parent), cards_(cards) {}
    // Nothing changes between the two calls: the list has already changed under the model, and the
    // reset makes views drop their rows and ask again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // 3 columns normally, 4 in the dismissed view, where column 3 shows the department the
    // employee left.
    void SetColumns(int n)
    {
        beginResetModel();
        columns_ = n;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // A flat table: no index has children.
        return parent.isValid() ? 0 : cards_->Count();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : columns_;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // A view can ask for a row the list no longer has before the reset that follows a change
        // reaches it.
        if (!index.isValid() || index.row() >= cards_->Count())
            return {};
        const T_Tabn* card = cards_->GetTabn(index.row());
        if (role == Qt::DisplayRole) {
            // Column 0 stays empty (it is drawn 16 pixels wide); the department number is shown
            // only when SetColumns gave the model a fourth column.
            switch (index.column()) {
            case 1: return card->GetNumberText();
            case 2: return card->GetFio();
            case 3: return QString::number(card->Podr);
            default: return QString();
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == 3)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        // QStringList::value returns an empty string for a section past the four names.
        static const QStringList names{
            QString(), QStringLiteral("Таб.№"), QStringLiteral("Фамилия И.О."), QStringLiteral("№ Подр.")};
        return names.value(section);
    }

private:
    T_TNList* cards_;
    int columns_ = 3;
};

// One of the four entry lists of the period page.
class TFormMain::DopListModel : public QAbstractTableModel {
public:
    // list may be null or swapped later through SetList; it is not owned.
    DopListModel(T_TabnDopList* list, bool withTime, QObject* parent)
        : QAbstractTableModel(parent), list_(list), withTime_(withTime)
    {
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    T_TabnDopList* List() const { return list_; }
    void SetList(T_TabnDopList* list)
    {
        beginResetModel();
        list_ = list;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // With no list the table is empty.
        return parent.isValid() || !list_ ? 0 : list_->Count();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // With time: number, name, time, sum; without: number, name, sum.
        return parent.isValid() ? 0 : (withTime_ ? 4 : 3);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int col = index.column();
        // The kind's image (accrual or deduction) before its number, as in the books.
        if (role == Qt::DecorationRole && col == 0 && list_ && index.row() < list_->Count())
            if (const T_Dop* dop = list_->GetTabnDop(index.row())->GetDop())
                return DopImage(GetDopImageIndex(dop, false));
        // Only display text and alignment are answered past this point.
        if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
            return {};
        if (role == Qt::TextAlignmentRole)
            return col >= 2 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
        if (!list_)
            return col == 1 ? QStringLiteral(" - ???") : QString();
        // A row beyond the list's count shows a size error in the name column instead of reading
        // past the end.
        if (index.row() >= list_->Count())
            return col == 1 ? QStringLiteral("Ошибка размера") : QString();
        T_TabnDop* entry = list_->GetTabnDop(index.row());
        T_Dop* dop = entry->GetDop();
        // An entry whose kind is not in the book shows its raw DopNum and a "not found" name, so
        // it can still be seen and deleted.
        if (col == 0)
            return dop ? dop->GetNumberText() : QString::number(entry->DopNum);
        if (col == 1)
            return dop ? dop->GetName() : QStringLiteral("(не найдено в справочнике)");
        // A time of 0 is shown as a dash.
        if (withTime_ && col == 2)
            return entry->DTime == 0 ? QStringLiteral("-") : FormatShortFloat(entry->DTime);
        // Every column that reaches here is the sum: column 3 with time, column 2 without.
        return FormatMoney(entry->Sum.ToDouble());
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        if (section == 0)
            return QStringLiteral("Номер");
        if (section == 1)
            return QStringLiteral("Наименование");
        // Without time, section 2 falls through to "Сумма", matching data().
        if (withTime_ && section == 2)
            return QStringLiteral("Время");
        return QStringLiteral("Сумма");
    }

private:
    T_TabnDopList* list_;
    bool withTime_;
};

// ---------------------------------------------------------------- pages

VetoTabWidget::VetoTabWidget(QWidget* parent) : QTabWidget(parent)
{
    // currentChanged has already moved the tab; on a veto the old tab is set back, and reverting_
    // makes the signal that raises pass through unnoticed, without a second veto check or a
    // changed call. to is -1 when the widget has no tabs; with no canLeave set every switch is
    // kept.
    connect(this, &QTabWidget::currentChanged, this, guarded([this](int to) {
        if (reverting_ || to < 0)
            return;
        if (canLeave && to != last_ && !canLeave(last_, to)) {
            reverting_ = true;
            setCurrentIndex(last_);
            reverting_ = false;
            return;
        }
        last_ = to;
        if (changed)
            changed(to);
    }));
}

// ---------------------------------------------------------------- the window

TFormMain* FormMain() { return g_main; }

// The order matters: lists and models first, then the pages that show them, then the hooks and
// filters that load them, and last the employee restored from the configuration.
TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormMain"));
    title_ = QStringLiteral("Qor - зарплата и кадры");
    headerText_ = QStringLiteral("Расчет заработной платы");
    // A printf-style pattern filled by Format with the list's count in ShowPodrStatus.
    tabnCountFormat_ = QStringLiteral("Работников  [%d]");
    setWindowTitle(title_);
    setMinimumSize(572, 444);
    // Set before the hooks installed below, whose lambdas reach the window only through g_main.
    g_main = this;
    RegisterObject(this);

    // The employee list and the department tree both work on the department list PNList().
    cards_ = std::make_unique<T_TNList>(PNList());
    tree_ = std::make_unique<T_PNTree>(PNList());
    T_DNList* dn = DNList();
    // Four lists on the same book: two of the input kind for the data page, two of the results
    // kind for the results page.
    inputDops_ = std::make_unique<T_TabnDopList>(dn, tdkInput);
    inputUders_ = std::make_unique<T_TabnDopList>(dn, tdkInput);
    resultDops_ = std::make_unique<T_TabnDopList>(dn, tdkResults);
    resultUders_ = std::make_unique<T_TabnDopList>(dn, tdkResults);
    // An entry whose kind is missing counts as an accrual, so it still appears in the left list.
    auto accruals = [](T_TabnDopList*, T_TabnDop* e, bool& accept) {
        T_Dop* dop = e->GetDop();
        accept = dop == nullptr || !dop->Uder;
    };
    // Only entries of a known kind marked Uder are deductions.
    auto deductions = [](T_TabnDopList*, T_TabnDop* e, bool& accept) {
        T_Dop* dop = e->GetDop();
        accept = dop != nullptr && dop->Uder;
    };
    inputDops_->OnFilter = accruals;
    inputUders_->OnFilter = deductions;
    // The result accruals go through RoutReserved, which also takes the total rows out of the list
    // and writes them into the labels under it.
    resultDops_->OnFilter = [this](T_TabnDopList* s, T_TabnDop* e, bool& accept) { RoutReserved(s, e, accept); };
    resultUders_->OnFilter = deductions;

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* head = new QGridLayout;
    prgHeader = new QLabel(headerText_, central);
    prgHeader->setObjectName(QStringLiteral("prgHeader"));
    prgHeader->setAlignment(Qt::AlignCenter);
    head->addWidget(prgHeader, 0, 0);
    // The two buttons beside the menu items the clerk needs most often.
    auto* quick = new QHBoxLayout;
    // Each button triggers the menu action of the given name, looked up at click time; a missing
    // action makes the click do nothing.
    for (const auto& [name, text, item] :
        {std::tuple{"sbRefresh", "Обновить", "mnRefresh"}, std::tuple{"sbDopl", "Допл.", "mnDopl"}}) {
        auto* b = Named(new QToolButton(central), name);
        b->setText(QString::fromUtf8(text));
        b->setAutoRaise(true);
        const QString menuItem = QLatin1String(item);
        connect(b, &QToolButton::clicked, this, guarded([this, menuItem] {
            if (QAction* a = Action(menuItem))
                a->trigger();
        }));
        quick->addWidget(b);
    }
    quick->addStretch();
    head->addLayout(quick, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    // The logo opens the about box, as "О программе" does.
    imLogo = new QToolButton(central);
    imLogo->setObjectName(QStringLiteral("imLogo"));
    imLogo->setText(QStringLiteral("Qor"));
    imLogo->setToolTip(QStringLiteral("О программе"));
    imLogo->setAutoRaise(true);
    QFont logoFont = imLogo->font();
    logoFont.setBold(true);
    logoFont.setItalic(true);
    imLogo->setFont(logoFont);
    connect(imLogo, &QToolButton::clicked, this, guarded([this] { ShowAboutBox(this); }));
    head->addWidget(imLogo, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(head);
    // The debug panel is built hidden (BuildDebugPanel ends by hiding it).
    BuildDebugPanel(central);
    layout->addWidget(pnOtl);
    pcMain = new VetoTabWidget(central);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    layout->addWidget(pcMain, 1);
    setCentralWidget(central);

    // The pages are added in the order list (0), card (1), calculation (2); CanLeavePage and the
    // list's double-click rely on these indices.
    BuildMenu();
    BuildListPage();
    tabSrCard = new QWidget(pcMain);
    tabSrCard->setObjectName(QStringLiteral("tabSrCard"));
    auto* cardLayout = new QVBoxLayout(tabSrCard);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    // card_ owns the page object CreateCardPage returns; its widget is placed in the card tab.
    card_.reset(CreateCardPage(tabSrCard));
    cardLayout->addWidget(card_->Widget());
    pcMain->addTab(tabSrCard, QStringLiteral("Карточка"));
    BuildVvodPage();

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar"));
    // Panels StatusBar0 and StatusBar1, found by name in ClockTick (time) and ShowCalcCount
    // (count).
    for (int i = 0; i < 2; ++i) {
        auto* panel = new QLabel(status);
        panel->setObjectName(QStringLiteral("StatusBar%1").arg(i));
        panel->setMinimumWidth(80);
        status->addWidget(panel);
    }
    setStatusBar(status);

    UpdateMenuEnabled();
    // Its buttons, pages and the card's reach the keyboard too, none with a
    // letter of the menu bar's.
    AssignButtonMnemonics(this);
    // Set only after all tabs were added, so the currentChanged signals of addTab ran without a
    // veto or a page refresh.
    pcMain->canLeave = [this](int from, int to) { return CanLeavePage(from, to); };
    pcMain->changed = [this](int to) { PageChanged(to); };
    // Switching between data and results reloads the lists the new inner page needs.
    pcVvod->changed = [this](int) { RefreshVvodPages(); };

    // Calculation mode shows current departments only; staff mode adds the dismissed ones.
    tree_->SetFilter(pfCurrent);
    // Set before the filter, so a change notice the filter causes reaches CardsChanged.
    cards_->OnChange = TNotifyEvent(this, &TFormMain::CardsChanged);
    cards_->SetFilter(tfWorking);
    // creating_ is still true, so the date and the action states are set but no list is loaded
    // yet.
    SetViewDate(Cfg.Workdate);
    // The same range SetViewDate clamps to: from the first month kept to the working date.
    dtVvodDate->setDateRange(ToQDate(Cfg.BegDate), ToQDate(Cfg.Workdate));
    dtRasDate->setDateRange(ToQDate(Cfg.BegDate), ToQDate(Cfg.Workdate));
    inputDops_->OnChange = TNotifyEvent(this, &TFormMain::ListsChanged);
    inputUders_->OnChange = TNotifyEvent(this, &TFormMain::ListsChanged);
    resultDops_->OnChange = TNotifyEvent(this, &TFormMain::ResultsChanged);
    resultUders_->OnChange = TNotifyEvent(this, &TFormMain::ResultsChanged);
    // Removed again in the destructor while the department list still exists.
    PNList()->AddNotify(TNotifyEvent(this, &TFormMain::TreeChanged));
    FillTreeView(*tree_, tvp, 0, true);
    // Reports the current employee number, or 0 once no main window exists.
    SetTNPositionProvider([] { return g_main ? g_main->CurTabn() : 0; });
    SetDataReplacedHook([] {
        if (g_main)
            g_main->DataReplaced();
    });
    Action(QStringLiteral("mnCalcMode"))->setChecked(true);

    // Ticks every second; ClockTick writes only when the minute changes.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, guarded([this] { ClockTick(); }));
    timer_->start();
    // An application-wide filter: eventFilter sees key presses of every widget and keeps only
    // those of this window.
    qApp->installEventFilter(this);
    InstallMinimizeHandler(this);
    TrackWindowActivation();
    // From here SetViewDate reloads the lists, and RefreshCard, RefreshVvod and ClockTick do their
    // work.
    creating_ = false;
    running_ = true;
    // The employee saved by closeEvent on the last close.
    const qint32 pos = Cfg.TNPosition;
    LocateTabn(pos);
    // When no employee was placed, the tree's current node becomes the department.
    if (curPodr_ == 0 && tvp->currentItem())
        TreeSelected();
}

TFormMain::~TFormMain()
{
    // The filter goes first, so no key reaches the window while it is taken apart.
    qApp->removeEventFilter(this);
    timer_->stop();
    // The views read the lists: they go before the lists do.
    delete takeCentralWidget();
    // Both hooks are cleared, so neither calls into this window later.
    SetTNPositionProvider({});
    SetDataReplacedHook({});
    if (PNList())
        PNList()->RemoveNotify(TNotifyEvent(this, &TFormMain::TreeChanged));
    // Each list keeps callbacks bound to this window; they are emptied because the lists are not
    // destroyed until after this body returns.
    cards_->OnChange = TNotifyEvent();
    for (T_TabnDopList* l : {inputDops_.get(), inputUders_.get(), resultDops_.get(), resultUders_.get()}) {
        l->OnChange = TNotifyEvent();
        l->OnFilter = {};
    }
    UnregisterObject(this);
    // Only a window that is still the registered one clears the pointer.
    if (g_main == this)
        g_main = nullptr;
}

void TFormMain::BuildListPage()
{
    tabSR = new QWidget(pcMain);
    tabSR->setObjectName(QStringLiteral("tabSR"));
    auto* v = new QVBoxLayout(tabSR);
    v->setContentsMargins(2, 2, 2, 2);
    auto* bars = new QHBoxLayout;
    tbSrBase = new QToolBar(tabSR);
    tbSrBase->setObjectName(QStringLiteral("tbSrBase"));
    tbSrDel = new QToolBar(tabSR);
    tbSrDel->setObjectName(QStringLiteral("tbSrDel"));
    CoolBarSrSpr = new QToolBar(tabSR);
    CoolBarSrSpr->setObjectName(QStringLiteral("CoolBarSrSpr"));
    // Each action is stored in actions_ under its object name, where Action and Trigger find it.
    auto button = [this](QToolBar* bar, const QString& name, const QString& caption, std::function<void()> f) {
        QAction* a = bar->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, guarded(std::move(f)));
        actions_.insert(name, a);
    };
    button(tbSrBase, QStringLiteral("btNew"), QStringLiteral("Новый"), [this] { NewTabn(); });
    button(tbSrBase, QStringLiteral("btTransfer"), QStringLiteral("Перевести"), [this] { TransferTabn(); });
    button(tbSrBase, QStringLiteral("btReorder"), QStringLiteral("Переставить"), [this] { ReorderTabn(); });
    // Dismiss, restore and delete share StaffOperation, told apart by the number passed.
    button(tbSrBase, QStringLiteral("btDismiss"), QStringLiteral("Уволить"), [this] { StaffOperation(11); });
    button(tbSrDel, QStringLiteral("btRestore"), QStringLiteral("Восстановить"), [this] { StaffOperation(12); });
    button(
        tbSrDel, QStringLiteral("btDelete"), QStringLiteral("Удалить из справочника"), [this] { StaffOperation(13); });
    // Closing the book returns to calculation mode.
    button(CoolBarSrSpr, QStringLiteral("btCloseSpr"), QStringLiteral("Закрыть справочник"),
        [this] { SetCalcMode(true); });
    bars->addWidget(tbSrBase);
    bars->addWidget(tbSrDel);
    bars->addStretch();
    bars->addWidget(CoolBarSrSpr);
    v->addLayout(bars);
    // All three bars stay hidden until SetStaffMode and SetDismissedView show the ones that fit.
    tbSrBase->hide();
    tbSrDel->hide();
    CoolBarSrSpr->hide();

    auto* split = new QSplitter(tabSR);
    tvp = new QTreeWidget(split);
    tvp->setObjectName(QStringLiteral("tvp"));
    tvp->setHeaderHidden(true);
    lvt = new QTreeView(split);
    lvt->setObjectName(QStringLiteral("lvt"));
    lvt->setRootIsDecorated(false);
    lvt->setUniformRowHeights(true);
    lvt->setSelectionMode(QAbstractItemView::SingleSelection);
    lvt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabnModel_ = new MainTabnModel(cards_.get(), lvt);
    lvt->setModel(tabnModel_);
    // Column 0 is the empty narrow one.
    lvt->setColumnWidth(0, 16);
    lvt->setColumnWidth(1, 70);
    lvt->setColumnWidth(2, 260);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 360});
    v->addWidget(split, 1);
    connect(tvp, &QTreeWidget::currentItemChanged, this, guarded([this] { TreeSelected(); }));
    connect(lvt->selectionModel(), &QItemSelectionModel::currentRowChanged, this, guarded([this] { ListSelected(); }));
    // Column 1 sorts by number (1), column 2 by name (2), and columns 0 and 3 both by mode 3.
    connect(lvt->header(), &QHeaderView::sectionClicked, this, guarded([this](int col) {
        cards_->SetSortMode(col == 1 ? 1 : col == 2 ? 2 : 3);
    }));
    // Index 2 is the calculation page.
    connect(lvt, &QTreeView::doubleClicked, this, guarded([this] { ShowPage(2); }));

    // Panels are named by bar and position, for example "sBarTabn2", which StatusPanel looks up;
    // the first is 60 pixels wide, the others 140.
    auto statusBar = [this](const QString& name, int panels) {
        auto* bar = new QStatusBar(tabSR);
        bar->setObjectName(name);
        bar->setSizeGripEnabled(false);
        for (int i = 0; i < panels; ++i) {
            auto* label = new QLabel(bar);
            label->setObjectName(name + QString::number(i));
            label->setMinimumWidth(i == 0 ? 60 : 140);
            bar->addWidget(label);
        }
        return bar;
    };
    auto* sbars = new QHBoxLayout;
    // Department bar: number and employee count; employee bar: number, calculation state, amount
    // due.
    sBarPodr = statusBar(QStringLiteral("sBarPodr"), 2);
    sBarTabn = statusBar(QStringLiteral("sBarTabn"), 3);
    sbars->addWidget(sBarPodr);
    sbars->addWidget(sBarTabn, 1);
    v->addLayout(sbars);
    pcMain->addTab(tabSR, QStringLiteral("Состав"));
}

// The model is handed back through the reference so the caller can reset it on list changes; the
// view owns it.
QTreeView* TFormMain::MakeDopView(const QString& name, T_TabnDopList* list, bool withTime, DopListModel*& model)
{
    auto* view = new QTreeView;
    view->setObjectName(name);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model = new DopListModel(list, withTime, view);
    view->setModel(model);
    // The name takes what the number (beside the kind's image), the time and
    // the sum leave, each as wide as its texts: all stay whole in a window of
    // the smallest size.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    return view;
}

void TFormMain::BuildVvodPage()
{
    tabVvod = new QWidget(pcMain);
    tabVvod->setObjectName(QStringLiteral("tabVvod"));
    auto* v = new QVBoxLayout(tabVvod);
    v->setContentsMargins(2, 2, 2, 2);
    auto* top = new QHBoxLayout;
    cbVvPodr = new QComboBox(tabVvod);
    cbVvPodr->setObjectName(QStringLiteral("cbVvPodr"));
    cbVvPodr->setMinimumWidth(200);
    cbVvTabNum = new QComboBox(tabVvod);
    cbVvTabNum->setObjectName(QStringLiteral("cbVvTabNum"));
    cbVvTabNum->setMinimumWidth(220);
    lbNum = new QLabel(tabVvod);
    lbNum->setObjectName(QStringLiteral("lbNum"));
    top->addWidget(cbVvPodr);
    top->addWidget(cbVvTabNum);
    top->addWidget(lbNum);
    top->addStretch();
    auto* tools = new QToolBar(tabVvod);
    tools->setObjectName(QStringLiteral("tbVvod"));
    // Captures tools by reference; it is used only while this function runs.
    auto act = [&](const QString& name, const QString& caption, std::function<void()> f) {
        QAction* a = tools->addAction(caption);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, guarded(std::move(f)));
        actions_.insert(name, a);
    };
    act(QStringLiteral("acVvodAdd"), QStringLiteral("Добавить"), [this] { AddInputRow(); });
    act(QStringLiteral("acVvodChange"), QStringLiteral("Изменить"), [this] { ChangeInputRow(); });
    act(QStringLiteral("acVvodDel"), QStringLiteral("Удалить"), [this] { DeleteInputRow(); });
    // Calculates the current employee, turns to the results page, and re-reads the card before the
    // caption is updated, since the caption reads the card's Calculated flag.
    act(QStringLiteral("acCalc"), QStringLiteral("Рассчитать"), [this] {
        if (pcMain->currentWidget() != tabVvod)
            return;
        CalcOneTabn(curTabn_, true);
        if (pcVvod->currentWidget() == tabVvData)
            ShowVvodPage(1);
        ReloadCard(curTabn_);
        UpdateCalcCaption();
        RefreshVvodPages();
        ShowTabnStatus();
    });
    v->addLayout(top);
    // A line of its own: beside the two lists it would hide "Рассчитать"
    // behind the tool bar's arrow in a window of the smallest size.
    v->addWidget(tools);

    // Both pages' pickers write the shared viewDate_ through SetViewDate; the arrows step to the
    // month before or after, which SetViewDate then clamps into range.
    auto datePicker = [this](QWidget* parent, const QString& name) {
        auto* row = new QHBoxLayout;
        auto* prev = new QToolButton(parent);
        prev->setObjectName(
            name == QLatin1String("dtVvodDate") ? QStringLiteral("sbPrevNum") : QStringLiteral("SpeedButton1"));
        prev->setText(QStringLiteral("<"));
        Tyq_DateEdit* edit = MakeDateEdit(parent, name.toLatin1().constData());
        auto* next = new QToolButton(parent);
        next->setObjectName(
            name == QLatin1String("dtVvodDate") ? QStringLiteral("sbNextNum") : QStringLiteral("SpeedButton2"));
        next->setText(QStringLiteral(">"));
        row->addWidget(prev);
        row->addWidget(edit);
        row->addWidget(next);
        row->addStretch();
        connect(edit, &Tyq_DateEdit::dateChanged, this, guarded([this](const QDate& d) { SetViewDate(FromQDate(d)); }));
        connect(prev, &QToolButton::clicked, this, guarded([this] { SetViewDate(GetPrevMonthBeg(viewDate_)); }));
        connect(next, &QToolButton::clicked, this, guarded([this] { SetViewDate(GetNextMonthBeg(viewDate_)); }));
        return std::pair{row, edit};
    };

    pcVvod = new VetoTabWidget(tabVvod);
    pcVvod->setObjectName(QStringLiteral("pcVvod"));
    tabVvData = new QWidget(pcVvod);
    tabVvData->setObjectName(QStringLiteral("tabVvData"));
    auto* dv = new QVBoxLayout(tabVvData);
    auto [dataRow, dataDate] = datePicker(tabVvData, QStringLiteral("dtVvodDate"));
    dtVvodDate = dataDate;
    dv->addLayout(dataRow);
    auto* dsplit = new QSplitter(tabVvData);
    lvd = MakeDopView(QStringLiteral("lvd"), inputDops_.get(), true, lvdModel_);
    lvu = MakeDopView(QStringLiteral("lvu"), inputUders_.get(), false, lvuModel_);
    dsplit->addWidget(lvd);
    dsplit->addWidget(lvu);
    dv->addWidget(dsplit, 1);
    // Double-click goes through the same action as Enter.
    connect(lvd, &QTreeView::doubleClicked, this, guarded([this] { Trigger(QStringLiteral("acVvodChange")); }));
    connect(lvu, &QTreeView::doubleClicked, this, guarded([this] { Trigger(QStringLiteral("acVvodChange")); }));
    pcVvod->addTab(tabVvData, QStringLiteral("Данные"));

    tabVvRas = new QWidget(pcVvod);
    tabVvRas->setObjectName(QStringLiteral("tabVvRas"));
    auto* rv = new QVBoxLayout(tabVvRas);
    auto [rasRow, rasDate] = datePicker(tabVvRas, QStringLiteral("dtRasDate"));
    dtRasDate = rasDate;
    rv->addLayout(rasRow);
    auto* rsplit = new QSplitter(tabVvRas);
    lvRasD = MakeDopView(QStringLiteral("lvRasD"), resultDops_.get(), true, rasDModel_);
    lvRasU = MakeDopView(QStringLiteral("lvRasU"), resultUders_.get(), false, rasUModel_);
    rsplit->addWidget(lvRasD);
    rsplit->addWidget(lvRasU);
    rv->addWidget(rsplit, 1);
    auto* totals = new QGridLayout;
    // Caption in grid column col*2 and value in col*2+1: total(4, 1, ...) puts its caption in
    // column 2 and its value in column 3; values are found later by name through TotalLabel.
    auto total = [&](int row, int col, const QString& caption, const QString& name) {
        totals->addWidget(new QLabel(caption, tabVvRas), row, col * 2);
        auto* value = new QLabel(tabVvRas);
        value->setObjectName(name);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setMinimumWidth(90);
        totals->addWidget(value, row, col * 2 + 1);
    };
    total(0, 0, QStringLiteral("Сумма на начало :"), QStringLiteral("lbDop_Begin"));
    total(1, 0, QStringLiteral("Годовой доход"), QStringLiteral("lbDop_PNSumAll"));
    total(2, 0, QStringLiteral("Сумма д/налога"), QStringLiteral("lbDop_PNSumTo"));
    total(3, 0, QStringLiteral("Годовой налог"), QStringLiteral("lbDop_PNPay"));
    total(0, 1, QStringLiteral("ВСЕГО начислено"), QStringLiteral("lbDop_Nachis"));
    total(1, 1, QStringLiteral("Фактическое время"), QStringLiteral("lbFactTime"));
    total(2, 1, QStringLiteral("ВСЕГО удержано"), QStringLiteral("lbDop_Uder"));
    total(3, 1, QStringLiteral("Баланс р/времени"), QStringLiteral("lbBalans"));
    total(4, 1, QStringLiteral("К ВЫДАЧЕ :"), QStringLiteral("lbDop_Vsego"));
    rv->addLayout(totals);
    pcVvod->addTab(tabVvRas, QStringLiteral("Результат расчета"));
    v->addWidget(pcVvod, 1);
    pcMain->addTab(tabVvod, QStringLiteral("Расчет"));

    // activated comes only from the user's choice; item data holds the department number.
    connect(cbVvPodr, &QComboBox::activated, this, guarded([this](int i) {
        if (!syncLock_ && i >= 0)
            SetCurrentPodr(cbVvPodr->itemData(i).toInt());
    }));
    // Named as sender, the combo keeps its own index while the list is moved to match; item data
    // holds the employee number.
    connect(cbVvTabNum, &QComboBox::activated, this, guarded([this](int i) {
        if (syncLock_ || i < 0)
            return;
        SelectListIndex(cbVvTabNum, i);
        SetCurrentTabn(cbVvTabNum->itemData(i).toInt());
    }));
}

// ---------------------------------------------------------------- title and status

void TFormMain::SetMainTitle(const QString& extra)
{
    // Title, version, then the month name and year of the working date, then extra.
    const QString fixed = Format(QStringLiteral("%s  Версия %s  [%s %d] "), title_, FormatVersion(0),
        MonthName(Variant::FromDate(Cfg.Workdate)), int(ToQDate(Cfg.Workdate).year()));
    setWindowTitle(fixed + extra);
}

// An empty text brings back the default header.
void TFormMain::SetHeaderText(const QString& text) { prgHeader->setText(text.isEmpty() ? headerText_ : text); }

// The bar's name plus the panel's position, as the status-bar builder in BuildListPage names them.
QLabel* TFormMain::StatusPanel(const QString& bar, int index) const
{
    return findChild<QLabel*>(bar + QString::number(index));
}

QLabel* TFormMain::TotalLabel(const QString& name) const { return findChild<QLabel*>(name); }

void TFormMain::ShowPodrStatus()
{
    QString num;
    // Numbers below 999 are padded to three digits: 7 shows as "007"; larger ones are shown as
    // they are, or as -1 in the dismissed view.
    if (curPodr_ < 999)
        num = QStringLiteral("%1").arg(curPodr_, 3, 10, QLatin1Char('0'));
    else
        num = dismissedView_ ? QStringLiteral("-1") : QString::number(curPodr_);
    StatusPanel(QStringLiteral("sBarPodr"), 0)->setText(num);
    StatusPanel(QStringLiteral("sBarPodr"), 1)->setText(Format(tabnCountFormat_, cards_->Count()));
}

void TFormMain::ShowTabnStatus()
{
    StatusPanel(QStringLiteral("sBarTabn"), 0)->setText(QString::number(curTabn_));
    QLabel* p1 = StatusPanel(QStringLiteral("sBarTabn"), 1);
    QLabel* p2 = StatusPanel(QStringLiteral("sBarTabn"), 2);
    const T_Tabn* card = SelectedCard();
    // The list's selection must be the current employee; a mismatch shows a warning instead of
    // another person's data.
    if (!card || card->TabNum() != curTabn_) {
        p1->setText(QStringLiteral("Неверно определен табельный номер"));
        p2->clear(); // the amount was another employee's
        return;
    }
    if (!card->Calculated) {
        p1->setText(QStringLiteral("Не рассчитано"));
        p2->setText(QString());
        return;
    }
    const QString text = QStringLiteral("Рассчитано ") + DateTimeToStr(card->DateRas);
    // The panel grows to fit the text plus 6 pixels and is never narrowed again.
    const int width = p1->fontMetrics().horizontalAdvance(text) + 6;
    if (p1->minimumWidth() < width)
        p1->setMinimumWidth(width);
    p1->setText(text);
    p2->setText(QStringLiteral("К выдаче: ") + FloatToStr(card->Sum.ToDouble()));
}

// A call with two zeros starts a new count; other calls add: (0,0), (5,1), (3,0) shows
// "Рассчитано: 8   Не рассчитано: 1".
void TFormMain::ShowCalcCount(int add, int failed)
{
    if (add == 0 && failed == 0) {
        calcCount_ = 0;
        calcFailed_ = 0;
    }
    calcCount_ += add;
    calcFailed_ += failed;
    if (QLabel* p = findChild<QLabel*>(QStringLiteral("StatusBar1"))) {
        QString text = QStringLiteral("Рассчитано: ") + QString::number(calcCount_);
        if (calcFailed_ > 0)
            text += QStringLiteral("   Не рассчитано: ") + QString::number(calcFailed_);
        p->setText(text);
        // repaint draws at once, so the count shows while a long run keeps the event loop busy.
        p->repaint();
    }
}

void TFormMain::ClockTick()
{
    if (!running_)
        return;
    const QTime now = QTime::currentTime();
    // One write per minute, not per tick.
    if (now.minute() == clockMinute_)
        return;
    clockMinute_ = now.minute();
    if (QLabel* p = findChild<QLabel*>(QStringLiteral("StatusBar0")))
        p->setText(now.toString(QStringLiteral("hh:mm")));
}

// ---------------------------------------------------------------- selection

void TFormMain::TreeChanged(TObject*)
{
    // The rebuild selects curPodr_; the lock keeps the rebuild's own currentItemChanged from
    // reaching TreeSelected.
    tree_->Rebuild();
    syncLock_ = true;
    FillTreeView(*tree_, tvp, curPodr_, true);
    syncLock_ = false;
    // A department not (or no longer) in the tree: the view stands on
    // another node, and that one becomes the current department.
    if (tvp->currentItem() && CurrentPodrNum(tvp) != curPodr_)
        TreeSelected();
    // The combos are refilled only while the calculation page shows; PageChanged fills them on
    // entering it.
    if (pcMain->currentWidget() == tabVvod)
        FillVvodCombos();
    // A change of the departments is no reason to stop whoever made it.
    RunGuarded([this] { RefreshVvod(); });
}

void TFormMain::CardsChanged(TObject*)
{
    // The current employee's row is selected again, or the selection cleared when the list no
    // longer holds him.
    tabnModel_->Reset();
    SelectListIndex(nullptr, cards_->IndexOfTabNum(curTabn_));
    if (pcMain->currentWidget() == tabVvod)
        FillVvodCombos();
    ShowPodrStatus();
}

void TFormMain::ListsChanged(TObject*)
{
    lvdModel_->Reset();
    lvuModel_->Reset();
}

void TFormMain::ResultsChanged(TObject*)
{
    rasDModel_->Reset();
    rasUModel_->Reset();
}

void TFormMain::TreeSelected()
{
    // Tree moves made by this window itself are ignored.
    if (syncLock_)
        return;
    QTreeWidgetItem* item = tvp->currentItem();
    if (!item)
        return;
    // By its number: the department list rebuilds its trees after it told
    // this window, so the node an item was made for may be gone.
    const T_Podr* podr = PNList() ? PNList()->FindPodr(item->data(0, Qt::UserRole).toInt()) : nullptr;
    qint32 num = 0;
    if (podr) {
        // In the staff book, the dismissed group switches the list to the dismissed view.
        if (mode_ == 1)
            SetDismissedView(podr->IsDismissedGroup());
        num = podr->Num;
    } else {
        SetCurrentTabn(0);
    }
    SetCurrentPodr(num);
}

void TFormMain::ListSelected()
{
    if (syncLock_)
        return;
    const QModelIndex idx = lvt->currentIndex();
    // Ignored while the window moves the selection or when the row is gone.
    if (!idx.isValid() || idx.row() >= cards_->Count())
        return;
    // The list is the sender, so only the combo is moved to match.
    SelectListIndex(lvt, idx.row());
    SetCurrentTabn(cards_->GetTabn(idx.row())->TabNum());
}

void TFormMain::LocateTabn(qint32 tabNum)
{
    int podr = 0;
    // GetTabnPodr fills podr; an unknown employee or department 0 leaves the selection as it is.
    if (tabNum != 0 && GetTabnPodr(tabNum, podr) && podr != 0) {
        SetCurrentPodr(podr);
        SetCurrentTabn(tabNum);
    }
}

void TFormMain::SetCurrentPodr(qint32 num)
{
    // The tree is built even when the department stays the same.
    tree_->EnsureBuilt();
    if (num == curPodr_)
        return;
    curPodr_ = num;
    syncLock_ = true;
    // The tree is moved only when its node differs; with no node for num it keeps its current one.
    if (CurrentPodrNum(tvp) != num) {
        for (QTreeWidgetItemIterator it(tvp); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == num) {
                tvp->setCurrentItem(*it);
                break;
            }
    }
    const int ci = cbVvPodr->findData(num);
    if (ci >= 0)
        cbVvPodr->setCurrentIndex(ci);
    // Released before SetPodr, so the list's change notice can move the selection in CardsChanged.
    syncLock_ = false;
    cards_->SetPodr(num);
    tabnModel_->Reset();
    ShowPodrStatus();
    if (cards_->IndexOfTabNum(curTabn_) >= 0)
        return;
    // The list shows no selection after a department change; the period
    // page, which has no list to choose from, goes on with the department's
    // first employee.
    if (pcMain->currentWidget() == tabVvod && cards_->Count() > 0)
        SetCurrentTabn(cards_->GetTabn(0)->TabNum());
    else
        SetCurrentTabn(0);
}

void TFormMain::SetCurrentTabn(qint32 tabNum)
{
    // Choosing the same employee again does nothing.
    if (tabNum == curTabn_)
        return;
    curTabn_ = tabNum;
    AppContext().LastTabNum = tabNum;
    // A number of 0 or less clears the selection.
    SelectListIndex(nullptr, tabNum > 0 ? cards_->IndexOfTabNum(tabNum) : -1);
    // The selection is set first: RefreshVvod and ShowTabnStatus read the selected card, not
    // curTabn_.
    RefreshCard();
    RunGuarded([this] { RefreshVvod(); });
    ShowTabnStatus();
}

// sender is the widget the choice came from and is left as it is; nullptr moves both. The combo is
// filled from the same list in FillVvodCombos, so a list index serves as a combo index.
void TFormMain::SelectListIndex(QObject* sender, int index)
{
    if (syncLock_)
        return;
    // The lock keeps the selection changes below from calling ListSelected and SetCurrentTabn
    // back.
    syncLock_ = true;
    if (index >= 0) {
        if (sender != lvt) {
            if (index < cards_->Count()) {
                const QModelIndex mi = tabnModel_->index(index, 1);
                lvt->selectionModel()->setCurrentIndex(
                    mi, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                lvt->scrollTo(mi);
            } else {
                lvt->selectionModel()->clear();
            }
        }
        if (sender != cbVvTabNum)
            cbVvTabNum->setCurrentIndex(index < cbVvTabNum->count() ? index : -1);
    } else {
        lvt->selectionModel()->clear();
        cbVvTabNum->setCurrentIndex(-1);
    }
    syncLock_ = false;
}

T_Tabn* TFormMain::SelectedCard() const
{
    // Taken from the list view's selection, not from curTabn_; callers compare the two where it
    // matters.
    const QModelIndexList rows = lvt->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= cards_->Count())
        return nullptr;
    return cards_->GetTabn(rows.first().row());
}

qint32 TFormMain::SelectedTabn() const
{
    const T_Tabn* card = SelectedCard();
    return card ? card->TabNum() : 0;
}

bool TFormMain::NoTabnSelected(bool warn) const
{
    if (SelectedCard() != nullptr)
        return false;
    if (warn)
        ShowWarning(QStringLiteral("Определите правильный табельный номер"));
    return true;
}

void TFormMain::RequireTabn() const
{
    // ErrorAbort ends the caller's action; RefreshVvod relies on it and is run under RunGuarded.
    if (NoTabnSelected(false) || curTabn_ <= 0)
        ErrorAbort(QStringLiteral("Не определен табельный номер"));
}

void TFormMain::SetDismissedView(bool on)
{
    cards_->SetFilter(on ? tfDismissed : tfWorking);
    // Columns change only on a real switch, 3 to 4 or 4 to 3.
    if (on && tabnModel_->columnCount() == 3) {
        tabnModel_->SetColumns(4);
        const QFontMetrics fm(lvt->font());
        // The name takes what the narrow department column leaves.
        lvt->header()->setStretchLastSection(false);
        lvt->header()->setSectionResizeMode(2, QHeaderView::Stretch);
        // Wide enough for the wider of a six-digit number and the header, plus 12 pixels.
        lvt->setColumnWidth(3,
            qMax(fm.horizontalAdvance(QStringLiteral("444555")), fm.horizontalAdvance(QStringLiteral("№ Подр."))) + 12);
    } else if (!on && tabnModel_->columnCount() == 4) {
        tabnModel_->SetColumns(3);
        lvt->header()->setSectionResizeMode(2, QHeaderView::Interactive);
        lvt->header()->setStretchLastSection(true);
        lvt->setColumnWidth(2, 260);
    }
    // The tool bars show only in the staff book: add, transfer and dismiss for working staff,
    // restore and delete for the dismissed.
    tbSrBase->setVisible(mode_ == 1 && !on);
    tbSrDel->setVisible(mode_ == 1 && on);
    // Set last; ShowPodrStatus reads it.
    dismissedView_ = on;
}

void TFormMain::ReloadCard(qint32 tabNum)
{
    if (T_Tabn* card = cards_->FindTabn(tabNum)) {
        // The card is read again from storage, then its row re-shown and re-selected.
        card->LoadByTabNum(tabNum);
        tabnModel_->Reset();
        SelectListIndex(nullptr, cards_->IndexOfTabNum(tabNum));
    }
}

// ---------------------------------------------------------------- pages

void TFormMain::ShowPage(int page) { pcMain->setCurrentIndex(page); }
void TFormMain::ShowVvodPage(int page) { pcVvod->setCurrentIndex(page); }

bool TFormMain::CanLeavePage(int from, int)
{
    // Page 0 is the list: it is left only with an employee selected, after a warning otherwise.
    if (from == 0 && NoTabnSelected(true))
        return false;
    // Page 1 is the card: a card that will not leave edit mode keeps the clerk there.
    if (from == 1 && card_ && !card_->LeaveEditMode())
        return false;
    return true;
}

void TFormMain::PageChanged(int to)
{
    QWidget* page = pcMain->widget(to);
    // No employee selected: any page but the list sends the clerk back to the list.
    if (page != tabSR && NoTabnSelected(true)) {
        pcMain->setCurrentWidget(tabSR);
        return;
    }
    if (page == tabSR) {
        ShowPodrStatus();
        ShowTabnStatus();
    } else if (page == tabSrCard) {
        RefreshCard();
    } else if (page == tabVvod) {
        FillVvodCombos();
        RefreshVvod();
    }
    lastPage_ = to;
}

void TFormMain::FillVvodCombos()
{
    // Both combos are rebuilt under the lock, so their index changes do not reach the selection.
    syncLock_ = true;
    cbVvPodr->clear();
    TStringItems podrs;
    const int pi = tree_->FillStrings(podrs, curPodr_);
    for (const TStringItem& s : podrs) {
        T_MPodr* node = T_PNTree::NodeOfItem(s);
        // Item data is the department number, or 0 for a tree node without a department.
        cbVvPodr->addItem(s.Text, node && node->Podr ? node->Podr->Num : 0);
    }
    cbVvPodr->setCurrentIndex(pi);
    cbVvTabNum->clear();
    TStringItems tabns;
    const int ti = cards_->FillStrings(tabns, curTabn_);
    // The employee number comes from the string item's Object.
    for (const TStringItem& s : tabns)
        cbVvTabNum->addItem(s.Text, int(s.Object));
    cbVvTabNum->setCurrentIndex(ti);
    syncLock_ = false;
}

void TFormMain::RefreshCard()
{
    // Only the shown card page is filled; its flag tells it whether the staff book is open.
    if (pcMain->currentWidget() != tabSrCard || !running_ || !card_)
        return;
    card_->ShowTabn(curTabn_, mode_ == 1);
}

void TFormMain::RefreshVvod()
{
    if (pcMain->currentWidget() != tabVvod || !running_)
        return;
    // With no employee, the lists are emptied and TabNum set to -1 so the next employee is read
    // afresh; RequireTabn then aborts the rest.
    if (NoTabnSelected(false) || curTabn_ <= 0) {
        // Nobody's input or results stay under an empty employee line.
        lbNum->clear();
        ClearTotals();
        for (T_TabnDopList* l : {inputDops_.get(), inputUders_.get(), resultDops_.get(), resultUders_.get()}) {
            l->TabNum = -1;
            l->SetTabn(0);
        }
    }
    RequireTabn();
    UpdateCalcCaption();
    {
        // Blocked so setting the edits does not call SetViewDate on its own.
        const QSignalBlocker b1(dtVvodDate), b2(dtRasDate);
        dtVvodDate->setDate(ToQDate(Cfg.Workdate));
        dtRasDate->setDate(ToQDate(Cfg.Workdate));
    }
    viewDate_ = 0; // always reload, also when the month stays
    // The page always opens on the working month.
    SetViewDate(Cfg.Workdate);
    const T_Tabn* card = SelectedCard();
    lbNum->setText(card ? card->GetNumberText() : QString());
}

void TFormMain::RefreshVvodPages()
{
    if (pcMain->currentWidget() != tabVvod || !inputDops_)
        return;
    // The input follows the employee whichever page shows: Insert, Enter and
    // Delete act on it from the results page too.
    LoadInputLists();
    // Results are loaded only while their page shows; the totals are cleared first because
    // RoutReserved fills them again while the result accruals are filtered.
    if (pcVvod->currentWidget() == tabVvRas) {
        ClearTotals();
        for (T_TabnDopList* l : {resultDops_.get(), resultUders_.get()}) {
            l->Date = viewDate_;
            l->TabNum = -1;
            l->SetTabn(curTabn_);
        }
    }
}

void TFormMain::ClearTotals()
{
    for (const char* n : {"lbDop_Begin", "lbDop_PNSumAll", "lbDop_PNSumTo", "lbDop_PNPay", "lbDop_Nachis", "lbFactTime",
             "lbDop_Uder", "lbBalans", "lbDop_Vsego"})
        TotalLabel(QLatin1String(n))->clear();
}

void TFormMain::LoadInputLists()
{
    for (T_TabnDopList* l : {inputDops_.get(), inputUders_.get()}) {
        l->Date = viewDate_;
        l->TabNum = -1; // read again also for the same employee
        l->SetTabn(curTabn_);
    }
}

// A past month cannot be edited; in the working month the input lists are re-read if they hold
// another employee or date.
bool TFormMain::InputEditable()
{
    if (!IsInWorkMonth(viewDate_))
        return false;
    for (const T_TabnDopList* l : {inputDops_.get(), inputUders_.get()})
        if (l->TabNum != curTabn_ || l->Date != viewDate_) {
            LoadInputLists();
            break;
        }
    return true;
}

// Filter of the result accruals. Deductions are refused (they go to the other list) and ordinary
// accruals kept; the numbers of the totals are written into their labels and refused: an entry
// dnNachis puts its sum into lbDop_Nachis and its time into lbFactTime and is not listed.
void TFormMain::RoutReserved(T_TabnDopList*, T_TabnDop* e, bool& accept)
{
    T_Dop* dop = e->GetDop();
    accept = dop == nullptr || !dop->Uder;
    if (!accept)
        return;
    const auto money
        = [&](const char* name) { TotalLabel(QLatin1String(name))->setText(FormatMoney(e->Sum.ToDouble())); };
    const auto time = [&](const char* name) { TotalLabel(QLatin1String(name))->setText(FormatShortFloat(e->DTime)); };
    switch (e->DopNum) {
    case dnBegin: money("lbDop_Begin"); break;
    // These two are refused without a label.
    case dnPNSumOsv:
    case dnPNDopOsv: break;
    case dnPNSumAll: money("lbDop_PNSumAll"); break;
    case dnPNSumTo: money("lbDop_PNSumTo"); break;
    case dnPNPay: money("lbDop_PNPay"); break;
    case dnNachis:
        money("lbDop_Nachis");
        time("lbFactTime");
        break;
    case dnUder:
        money("lbDop_Uder");
        time("lbBalans");
        break;
    case dnVsego: money("lbDop_Vsego"); break;
    // Any other number stays in the list.
    default: return;
    }
    accept = false;
}

void TFormMain::SetViewDate(TDateTime d)
{
    // Compared before clamping: stepping past the working month clamps back to the working date.
    if (d == viewDate_)
        return;
    if (d > Cfg.Workdate)
        d = Cfg.Workdate;
    if (d < Cfg.BegDate)
        d = Cfg.BegDate;
    viewDate_ = d;
    {
        // Blocked so the edits' dateChanged does not call back into this method.
        const QSignalBlocker b1(dtVvodDate), b2(dtRasDate);
        dtVvodDate->setDate(ToQDate(d));
        dtRasDate->setDate(ToQDate(d));
    }
    const bool inWork = IsInWorkMonth(d);
    // Only the working month can be changed or calculated; a past month is read-only and its lists
    // take the tooltip background.
    for (const char* n : {"acVvodAdd", "acVvodChange", "acVvodDel", "acCalc"})
        Action(QLatin1String(n))->setEnabled(inWork);
    for (QTreeView* view : {lvd, lvu, lvRasD, lvRasU}) {
        QPalette pal = view->palette();
        pal.setColor(QPalette::Base, QApplication::palette().color(inWork ? QPalette::Base : QPalette::ToolTipBase));
        view->setPalette(pal);
    }
    // Skipped during construction, before the employee is placed.
    if (!creating_)
        RefreshVvodPages();
}

void TFormMain::SetCalcMode(bool on)
{
    // Only switching on does anything; staff mode is left through SetStaffMode.
    if (!on)
        return;
    const bool leavingStaff = mode_ == 1;
    SetHeaderText(QString());
    SetStaffMode(false);
    mode_ = 0;
    Action(QStringLiteral("mnCalcMode"))->setChecked(true);
    Action(QStringLiteral("mnSR"))->setChecked(false);
    if (leavingStaff) {
        // The clerk goes on with the calculation of whom he had, or of the
        // department's first employee when his one is not among its working.
        if (cards_->IndexOfTabNum(curTabn_) < 0 && cards_->Count() > 0)
            SetCurrentTabn(cards_->GetTabn(0)->TabNum());
        if (!NoTabnSelected(false)) {
            // PageChanged fills the page on arrival; otherwise the card and the period page are
            // refreshed here.
            ShowPage(pcMain->indexOf(tabVvod));
            return;
        }
    }
    RefreshCard();
    RunGuarded([this] { RefreshVvod(); });
}

void TFormMain::SetStaffMode(bool on)
{
    const QStringList menus{
        QStringLiteral("mnData"), QStringLiteral("mnCalc"), QStringLiteral("mnVed"), QStringLiteral("mnService")};
    // Staff mode hides the calculation page, disables four menus, shows dismissed departments too
    // and rebuilds the tree for them.
    if (on) {
        mode_ = 1;
        SetHeaderText(QStringLiteral("Справочник списочного состава"));
        CoolBarSrSpr->show();
        tbSrBase->setVisible(!dismissedView_);
        tbSrDel->setVisible(dismissedView_);
        pcMain->setTabVisible(pcMain->indexOf(tabVvod), false);
        for (const QString& m : menus)
            if (QMenu* menu = findChild<QMenu*>(m))
                menu->setEnabled(false);
        Action(QStringLiteral("mnSR"))->setChecked(true);
        Action(QStringLiteral("mnCalcMode"))->setChecked(false);
        tree_->SetFilter(pfCurrent | pfDismissed);
        TreeChanged(nullptr);
        RefreshCard();
        return;
    }
    if (mode_ == 1) {
        // Out of staff mode before the tree changes: a node the rebuilt tree
        // selects is taken in calculation mode, and brings no staff bars back.
        mode_ = 0;
        CoolBarSrSpr->hide();
        SetDismissedView(false);
        pcMain->setTabVisible(pcMain->indexOf(tabVvod), true);
        tree_->SetFilter(pfCurrent);
        TreeChanged(nullptr);
    }
    for (const QString& m : menus)
        if (QMenu* menu = findChild<QMenu*>(m))
            menu->setEnabled(true);
    // The dismissed view is left and the tree's node taken again as the department.
    if (dismissedView_) {
        SetDismissedView(false);
        if (tvp->currentItem())
            TreeSelected();
    }
    // Any card still in edit mode leaves it.
    if (card_)
        card_->LeaveEditMode();
}

void TFormMain::UpdateCalcCaption()
{
    const T_Tabn* card = SelectedCard();
    QString caption = QStringLiteral("Рассчитать");
    // Compare mode wins; otherwise a calculated employee gets "Пересчитать".
    if (Cfg.CalcCompare)
        caption = QStringLiteral("Сравнить");
    else if (card && card->Calculated)
        caption = QStringLiteral("Пересчитать");
    QAction* calc = Action(QStringLiteral("acCalc"));
    if (calc->text() == caption)
        return;
    calc->setText(caption);
    calc->setIconText(caption);
    // The new text can take a letter another button uses, so all mnemonics are assigned again.
    AssignButtonMnemonics(this);
}

// ---------------------------------------------------------------- keys

void TFormMain::StepEmployee(int delta)
{
    // delta is -1 or 1; no employees, no step.
    const int count = cards_->Count();
    if (count == 0)
        return;
    const QModelIndexList rows = lvt->selectionModel()->selectedRows();
    // With nothing selected, the first employee is taken.
    if (rows.isEmpty()) {
        SelectListIndex(nullptr, 0);
        SetCurrentTabn(cards_->GetTabn(0)->TabNum());
        return;
    }
    const int i = rows.first().row() + delta;
    // Stepping past either end stays put.
    if (i < 0 || i >= count)
        return;
    SelectListIndex(nullptr, i);
    SetCurrentTabn(cards_->GetTabn(i)->TabNum());
}

void TFormMain::BuildDebugPanel(QWidget* parent)
{
    pnOtl = new QWidget(parent);
    pnOtl->setObjectName(QStringLiteral("pnOtl"));
    auto* row = new QHBoxLayout(pnOtl);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [&](const char* text, std::function<void()> click) {
        auto* b = new QPushButton(QString::fromUtf8(text), pnOtl);
        // Named by its text without spaces: "Do 1" becomes "Do1".
        b->setObjectName(QString::fromUtf8(text).remove(QLatin1Char(' ')));
        connect(b, &QPushButton::clicked, this, [click] { RunGuarded(click); });
        row->addWidget(b);
    };
    button("OtlForm", [this] {
        // Made once, parented to this window, then shown for the current employee.
        if (!formOtl_)
            formOtl_ = new TFormOtl(this);
        formOtl_->ShowEmployee(CurTabn());
        formOtl_->show();
        formOtl_->raise();
    });
    button("Do 1", [] {
        ShowRTEdit(250);
        T_RtTable table; // a table of that accrual read back, as the test bench did
        table.Vid = 250;
        table.SetDate(StoD(QStringLiteral("19990701")));
        table.LoadForDate();
    });
    button("Do 2", [] {});
    button("MMgr", [] {});
    row->addStretch(1);
    pnOtl->setVisible(false);
}

bool TFormMain::PageKeys(QKeyEvent* event)
{
    // Only Shift, Ctrl and Alt count; the keypad flag and others are dropped.
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    QWidget* page = pcMain->currentWidget();
    // On the card page Ctrl+PgUp and Ctrl+PgDn step through the employees.
    if (page == tabSrCard && (mods & Qt::ControlModifier)) {
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            StepEmployee(key == Qt::Key_PageUp ? -1 : 1);
            return true;
        }
    }
    if (page == tabVvod && !(mods & Qt::AltModifier)) {
        // Ctrl alone: Enter calculates, PgUp and PgDn step through the employees.
        if (mods == Qt::ControlModifier) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Trigger(QStringLiteral("acCalc"));
                return true;
            }
            if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
                StepEmployee(key == Qt::Key_PageUp ? -1 : 1);
                return true;
            }
        } else if (!(mods & Qt::ControlModifier)) {
            // Without Ctrl (Shift allowed): Enter edits, Insert adds, Delete deletes, F5 edits the
            // formula.
            switch (key) {
            case Qt::Key_Return:
            case Qt::Key_Enter: Trigger(QStringLiteral("acVvodChange")); return true;
            case Qt::Key_Insert: Trigger(QStringLiteral("acVvodAdd")); return true;
            case Qt::Key_Delete: Trigger(QStringLiteral("acVvodDel")); return true;
            case Qt::Key_F5: EditInputFormula(); return true;
            default: break;
            }
            const QString text = event->text();
            // A plain ASCII digit starts choosing an accrual by number, passing the digit in num;
            // a confirmed choice opens that accrual's row.
            if (mods == Qt::NoModifier && text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128) {
                int num = text.toInt();
                if (!Action(QStringLiteral("acVvodChange"))->isEnabled())
                    return true; // a past month keeps the working month's input
                if (InputDopNum(QStringLiteral("Номер начисления"), num))
                    EditInputRow(num);
                return true;
            }
        }
    }
    // Ctrl+Enter is swallowed on every other page.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier)
        return true;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !(mods & Qt::AltModifier)) {
        // Lists keep their arrows unless Ctrl alone is held.
        int k = key;
        // HandleArrowKeyFocus sets k to 0 when it took the key itself.
        HandleArrowKeyFocus(this, k, event->modifiers());
        return k == 0;
    }
    return false;
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(watched, event);
    auto* w = qobject_cast<QWidget*>(watched);
    // Only keys of widgets in this window count, and none while a popup or a modal dialog is open.
    if (!w || w->window() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return QMainWindow::eventFilter(watched, event);
    // Combo boxes, line edits, spin and date edits and multi-line texts keep
    // their own keys.
    if (qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QLineEdit*>(w)
        || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
        return QMainWindow::eventFilter(watched, event);
    bool consumed = false;
    // An abort inside a key handler is caught here and leaves consumed false, so the key goes on
    // to the widget.
    RunGuarded([&] { consumed = PageKeys(static_cast<QKeyEvent*>(event)); });
    return consumed || QMainWindow::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The title and the card are filled once the window shows.
    SetMainTitle(QString());
    RefreshCard();
    UpdateCompareCheck();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // The X, Alt+F4, "Выход" and Alt+X: a card being edited asks first.
    if (card_ && !card_->CloseQuery()) {
        event->ignore();
        return;
    }
    // Read back in the constructor to place the same employee at the next start.
    Cfg.TNPosition = curTabn_;
    QMainWindow::closeEvent(event);
}
