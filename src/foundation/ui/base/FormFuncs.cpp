/*
 * Helpers shared by the program's Qt forms. They show forms modally through RunModal or
 * modelessly, and hide the other top-level windows while a minimized main window needs it. They
 * scale the fonts and sizes of all TForm and QMainWindow windows in steps that can be undone, and
 * refuse a step when a visible window would no longer fit its screen. Other routines fit columns,
 * move the focus with Up and Down, and show, hide, enable or disable groups of controls. They also
 * give menus, buttons and tabs mnemonics that do not clash. Behaviour tied to one widget lives in
 * small QObject children of it (scale memory, focus, key and header filters), which are deleted
 * with it, while the enabled setters and registered objects are process-wide lists.
 */
#include "foundation/ui/base/FormFuncs.h"

#include "foundation/Messages.h"
#include "foundation/TextMeasure.h"
#include "foundation/ui/base/Beep.h"
#include "foundation/ui/base/FormBase.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// A function-local static, so the list exists from first use until the process ends. SetEnabled
// tries the setters in the order they were registered.
QList<TEnabledSetter>& EnabledSetters()
{
    static QList<TEnabledSetter> setters;
    return setters;
}

// Holds the objects added by RegisterObject. An object's index here is the number RegisterObject
// returns, and removing an object shifts the numbers of those after it.
QList<QObject*>& Registered()
{
    static QList<QObject*> list;
    return list;
}

// The tab widget and index of a widget that is a page of a tab widget.
QTabWidget* TabOfPage(QWidget* page, int& index)
{
    // A tab widget keeps its pages in a QStackedWidget, so a page's parent is that stack and the
    // stack's parent is the tab widget.
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    if (!stack)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    if (!tabs)
        return nullptr;
    index = tabs->indexOf(page);
    // A widget in a stack that is not one of the tab widget's pages gets index -1 and counts as no
    // page.
    return index >= 0 ? tabs : nullptr;
}

void SetControlVisible(QWidget* control, bool visible)
{
    if (!control)
        return;
    int index = -1;
    // For a tab page, its tab is shown or hidden through setTabVisible. Any other control is shown
    // or hidden directly.
    if (QTabWidget* tabs = TabOfPage(control, index))
        tabs->setTabVisible(index, visible);
    else
        control->setVisible(visible);
}

bool TakesTabFocus(QWidget* w, QWidget* window)
{
    // Visibility is checked relative to the window, so a control on a page that is not shown does
    // not qualify. A control with a focus proxy is skipped.
    return w->window() == window && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
        && !w->focusProxy();
}

// The next or previous control of the focus chain that can take the focus.
QWidget* NextInChain(QWidget* from, bool forward)
{
    QWidget* window = from->window();
    QWidget* w = from;
    // The walk stops with nullptr on a null link or on coming back to the start, so a chain where
    // nothing qualifies cannot loop forever.
    for (;;) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == from)
            return nullptr;
        if (TakesTabFocus(w, window))
            return w;
    }
}

bool IsWindowToHide(QWidget* w, QWidget* except)
{
    const Qt::WindowType type = w->windowType();
    // Popups, tooltips and splash screens are left alone, as is the window named by except.
    return w != except && w->isWindow() && w->isVisible() && type != Qt::Popup && type != Qt::ToolTip
        && type != Qt::SplashScreen;
}

// Parented to the main window and watching its state changes: minimizing it hides the other
// visible top-level windows into hidden_, and any other state change shows them again.
class MinimizeHandler final : public QObject {
public:
    explicit MinimizeHandler(QWidget* main) : QObject(main), main_(main) { main->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == main_ && event->type() == QEvent::WindowStateChange) {
            RunGuarded([&] {
                if (main_->isMinimized()) {
                    // Skipped when windows are already recorded, so repeated state changes while
                    // minimized do not hide or record anything twice.
                    if (hidden_.isEmpty())
                        HideOtherForms(main_, hidden_);
                } else {
                    // Any state other than minimized, maximized included, brings back the hidden
                    // windows, and ShowHiddenForms empties the list.
                    ShowHiddenForms(hidden_);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* main_;
    TFormList hidden_;
};

} // namespace

int ShowFormModal(QDialog* form)
{
    // A minimized form is restored and a shown one is hidden first, so RunModal shows it afresh as
    // a modal window.
    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    if (form->isVisible())
        form->hide();
    const int result = RunModal(*form);
    // Pending events are handled after the modal run. The result is then written back on the form,
    // so its result() equals the returned value.
    QCoreApplication::processEvents();
    form->setResult(result);
    return result;
}

void ShowFormModeless(QWidget* form)
{
    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
}

QWidget* GetActiveForm()
{
    // Handling events first lets a pending activation change take effect before the active window
    // is read.
    QCoreApplication::processEvents();
    return QApplication::activeWindow();
}

void HideOtherForms(QWidget* form, TFormList& list)
{
    // Each hidden window is appended to list, which the caller later hands to ShowHiddenForms.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsWindowToHide(w, form)) {
            list.append(w);
            w->hide();
        }
}

void ShowHiddenForms(TFormList& list)
{
    // Windows are shown again in the reverse order of hiding, and null entries are skipped.
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        if (list[i])
            list[i]->show();
    list.clear();
}

namespace {

// What the size steps did to a window or control: its font and size before
// the first step, and the steps (of one ratio) taken since. Every step is
// worked out from the first values, so that n steps up and n down give the
// same fonts and sizes back, whatever a screen or a least size held in
// between. A font or size set by someone else since the last step counts
// afresh from it.
struct ScaleState {
    // m and d are the step ratio this state belongs to. MemoryOf starts the state afresh when it
    // is asked for another ratio.
    int m = 0;
    int d = 0;
    bool hasFont = false;
    QFont baseFont;
    // The font the last step set. A widget font that differs from it means the font was changed
    // elsewhere, and counting restarts from that font.
    QFont shownFont;
    // Net steps: steps up minus steps down since baseFont was taken.
    int fontSteps = 0;
    bool hasSize = false;
    QSize baseSize;
    // The size the last step set, compared in the same way as shownFont.
    QSize shownSize;
    int sizeSteps = 0;
};

// Hangs on the widget as a child object, so the scale state lives and dies with the widget and is
// found again through its children.
class ScaleMemory final : public QObject {
public:
    explicit ScaleMemory(QWidget* owner) : QObject(owner) {}
    ScaleState state;
};

ScaleMemory* MemoryOf(QWidget* w, int m, int d)
{
    ScaleMemory* memory = nullptr;
    for (QObject* child : w->children())
        if ((memory = dynamic_cast<ScaleMemory*>(child)))
            break;
    if (!memory)
        memory = new ScaleMemory(w);
    // A different ratio drops all remembered steps, since steps of two ratios cannot be combined
    // into one power.
    if (memory->state.m != m || memory->state.d != d) {
        memory->state = ScaleState();
        memory->state.m = m;
        memory->state.d = d;
    }
    return memory;
}

// Steps of one ratio combine as a power. With 5/4, two steps give 1.5625, minus two give 0.64, and
// zero steps give exactly 1.
double StepFactor(const ScaleState& s, int steps) { return std::pow(double(s.m) / s.d, steps); }

} // namespace

bool ScaleAllForms(int m, int d, bool up)
{
    // A ratio that is not positive, or that equals 1, changes nothing and counts as success.
    if (m <= 0 || d <= 0 || m == d)
        return true;
    const int step = up ? 1 : -1;
    // What the step changed, to undo it exactly.
    QList<QPair<QPointer<QWidget>, QFont>> fonts;
    QList<QPair<QPointer<QWidget>, QRect>> places;
    QList<QPair<QPointer<ScaleMemory>, ScaleState>> memories;
    const auto remember = [&](QWidget* w) {
        ScaleMemory* memory = MemoryOf(w, m, d);
        memories.append({memory, memory->state});
        return memory;
    };
    const auto scale = [&](QWidget* w) {
        ScaleState& s = remember(w)->state;
        // A 10-point font at 5/4 becomes 12.5 after one step up and 15.625 after two. Two steps
        // down then give exactly 10, because every step is computed from baseFont and zero steps
        // use baseFont unchanged.
        if (!s.hasFont || w->font() != s.shownFont) {
            s.hasFont = true;
            s.baseFont = w->font();
            s.fontSteps = 0;
        }
        fonts.append({w, w->font()});
        s.fontSteps += step;
        QFont font = s.baseFont;
        if (s.fontSteps != 0) {
            const double factor = StepFactor(s, s.fontSteps);
            // Point-sized fonts scale in fractional points. Pixel-sized fonts are rounded and stay
            // at least 1 pixel. A font with neither size is left as it is.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * factor);
            else if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
        }
        w->setFont(font);
        // Read back from the widget, because the next step compares against what w->font()
        // reports.
        s.shownFont = w->font();
    };
    QList<QWidget*> windows;
    // Only top-level TForm and QMainWindow windows take part. Other top-level widgets keep their
    // fonts and sizes.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TForm*>(w) || qobject_cast<QMainWindow*>(w))
            windows.append(w);
    for (QWidget* w : windows)
        places.append({w, w->geometry()});
    for (QWidget* w : windows) {
        // The program fonts are set on the controls themselves, which then
        // no longer follow the window's font: each is scaled on its own.
        const QList<QWidget*> own = w->findChildren<QWidget*>();
        scale(w);
        // Only children with a font of their own are scaled. The others inherit the window's new
        // font, and scaling them as well would apply the factor twice.
        for (QWidget* child : own)
            if (child->testAttribute(Qt::WA_SetFont))
                scale(child);
    }
    bool fits = true;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        QWidget* w = windows[i];
        // Maximized and full-screen windows keep their size, though their fonts were scaled.
        if (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            continue;
        ScaleState& s = remember(w)->state;
        const QRect before = places[i].second;
        // A size that differs from the one the last step set means the window was resized since,
        // so the base is taken again from its current size.
        if (!s.hasSize || before.size() != s.shownSize) {
            s.hasSize = true;
            s.baseSize = before.size();
            s.sizeSteps = 0;
        }
        s.sizeSteps += step;
        const double factor = StepFactor(s, s.sizeSteps);
        // A 400x300 window at 5/4 after one step up gets 500x375 and keeps its top-left corner. It
        // is then raised to its least size and bounded by FitWhole.
        QRect place(before.topLeft(), QSize(qRound(s.baseSize.width() * factor), qRound(s.baseSize.height() * factor)));
        const QSize least = LeastWindowSize(w);
        place.setSize(place.size().expandedTo(least));
        QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        // A visible window that cannot fit on its screen even at its least size refuses the whole
        // step. A hidden window is placed with the unchecked rectangle.
        if (screen && !FitWhole(place, least, WindowFrame(w), screen->availableGeometry()) && w->isVisible()) {
            fits = false;
            break;
        }
        w->setGeometry(place);
        s.shownSize = w->size();
    }
    if (fits)
        return true;
    // The undo runs in reverse: fonts, then places, then scale memories. A refused step leaves
    // nothing behind, and the next attempt counts from the same base.
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
        if (it->first)
            it->first->setFont(it->second);
    for (const auto& [w, place] : places)
        if (w) {
            // Called for its effect of reactivating the layouts under the restored fonts before
            // the old geometry is set; the returned size is not used.
            LeastWindowSize(w);
            w->setGeometry(place);
        }
    for (auto it = memories.rbegin(); it != memories.rend(); ++it)
        if (it->first)
            it->first->state = it->second;
    MessageBeep();
    return false;
}

// Frame margins used for hidden windows and as a floor for measured ones.
QMargins UsualWindowFrame() { return QMargins(8, 32, 8, 8); }

QMargins WindowFrame(const QWidget* window)
{
    const QMargins usual = UsualWindowFrame();
    // A hidden window's frame is not measured.
    if (!window->isVisible())
        return usual;
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    // Each side takes the larger of the measured and the usual margin.
    return QMargins(std::max(usual.left(), inner.left() - outer.left()),
        std::max(usual.top(), inner.top() - outer.top()), std::max(usual.right(), outer.right() - inner.right()),
        std::max(usual.bottom(), outer.bottom() - inner.bottom()));
}

bool FitWhole(QRect& place, QSize least, QMargins frame, QRect available)
{
    // room is the available area less the frame, the area the window's client rectangle must fit
    // in.
    const QRect room = available.marginsRemoved(frame);
    // Returns false without touching place when even the least size does not fit.
    if (least.width() > room.width() || least.height() > room.height())
        return false;
    // The size is capped to room and raised to least, then the corner is clamped into room. With
    // room spanning x 8 to 1911 and a width of 500, left is held between 8 and 1412.
    place.setSize(place.size().boundedTo(room.size()).expandedTo(least));
    place.moveLeft(std::clamp(place.left(), room.left(), room.right() - place.width() + 1));
    place.moveTop(std::clamp(place.top(), room.top(), room.bottom() - place.height() + 1));
    return true;
}

QSize LeastWindowSize(QWidget* window)
{
    if (QLayout* layout = window->layout()) {
        // A control's layout tells the window's of a new size only through a
        // posted event; the size is wanted now.
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->layout())
                w->layout()->invalidate();
        layout->invalidate();
        layout->activate();
    }
    // In each direction, the larger of the explicit minimum and the layout's minimum size hint.
    return window->minimumSize().expandedTo(window->minimumSizeHint());
}

int CaptionWidth(const QWidget* window)
{
    // Window managers draw the title in a bold font of about 10 points;
    // the icon and three buttons take a square each.
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSizeF(std::max(font.pointSizeF(), 10.0));
    const QFontMetrics fm(font);
    return fm.horizontalAdvance(window->windowTitle()) + 4 * (fm.height() + 12) + 16;
}

void SetOwnerWindow(QWidget* owned, QWidget* owner)
{
    if (!owned || !owner)
        return;
    // winId makes both windows native, so windowHandle exists and the transient parent can be set.
    owned->winId();
    owner->window()->winId();
    if (owned->windowHandle())
        owned->windowHandle()->setTransientParent(owner->window()->windowHandle());
}

QPoint MapControlPoint(QWidget* from, QWidget* to, QPoint point) { return to->mapFromGlobal(from->mapToGlobal(point)); }

void CopyControlBounds(QWidget* from, QWidget* to)
{
    QRect r = from->geometry();
    // Coordinates are mapped through global ones only when both controls have parents and the
    // parents differ.
    if (from->parentWidget() != to->parentWidget() && from->parentWidget() && to->parentWidget())
        r.moveTopLeft(MapControlPoint(from->parentWidget(), to->parentWidget(), r.topLeft()));
    to->setGeometry(r);
}

void FitWidthToControl(QWidget* control, QWidget* reference, int margin, int minWidth)
{
    QWidget* parent = control->parentWidget();
    // The reference's right edge is taken in window coordinates and then mapped into the control's
    // parent, so the two may sit in different containers.
    const QPoint right = reference->mapTo(reference->window(), QPoint(reference->width(), 0));
    const int refRight = parent ? parent->mapFrom(parent->window(), right).x() : right.x();
    // The control keeps its left edge and height. Its right edge stops margin short of the
    // reference's, but its width never goes below minWidth.
    control->resize(std::max(minWidth, refRight - margin - control->x()), control->height());
}

void FitListViewColumn(QTreeWidget* listView, int index)
{
    QHeaderView* header = listView->header();
    if (index < 0 || index >= header->count())
        return;
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
        if (i != index && !header->isSectionHidden(i))
            others += header->sectionSize(i);
    // The column takes the viewport width the other visible columns leave, at least the header's
    // minimum section size. A viewport of 600 with others at 450 gives 150.
    const int width = std::max(header->minimumSectionSize(), listView->viewport()->width() - others);
    header->resizeSection(index, width);
}

void ShowHideControls(const QList<QWidget*>& show, const QList<QWidget*>& hide)
{
    ShowControls(show);
    HideControls(hide);
}

void ShowControls(const QList<QWidget*>& controls)
{
    for (QWidget* w : controls)
        SetControlVisible(w, true);
}

void HideControls(const QList<QWidget*>& controls)
{
    for (QWidget* w : controls)
        SetControlVisible(w, false);
}

void SetEnabled(QObject* component, bool flag)
{
    if (!component)
        return;
    // Widgets and actions change their enabled state, and timers start or stop. Any other object
    // goes to the registered setters; the first one that returns true ends the search, and if none
    // does an error is raised.
    if (auto* w = qobject_cast<QWidget*>(component)) {
        w->setEnabled(flag);
    } else if (auto* a = qobject_cast<QAction*>(component)) {
        a->setEnabled(flag);
    } else if (auto* t = qobject_cast<QTimer*>(component)) {
        if (flag)
            t->start();
        else
            t->stop();
    } else {
        for (const TEnabledSetter& setter : EnabledSetters())
            if (setter(component, flag))
                return;
        RaiseError(QStringLiteral("SetEnabled: Unknown type of Component"));
    }
}

void RegisterEnabledSetter(TEnabledSetter setter) { EnabledSetters().append(std::move(setter)); }

void EnableDisableComponents(const QList<QObject*>& enable, const QList<QObject*>& disable)
{
    EnableComponents(enable);
    DisableComponents(disable);
}

void EnableComponents(const QList<QObject*>& components)
{
    for (QObject* c : components)
        SetEnabled(c, true);
}

void DisableComponents(const QList<QObject*>& components)
{
    for (QObject* c : components)
        SetEnabled(c, false);
}

void SetEnabledWithChildren(QWidget* control, bool flag)
{
    if (!control)
        return;
    control->setEnabled(flag);
    // Every descendant is set explicitly, so enabling also enables children that were disabled on
    // their own before.
    for (QWidget* child : control->findChildren<QWidget*>())
        child->setEnabled(flag);
}

int TitleColumnAt(QTableView* grid, int x, int y)
{
    QHeaderView* header = grid->horizontalHeader();
    // Returns -1 when the header is hidden or the point is outside it. x and y are in the grid's
    // coordinates, the ones header->geometry() uses.
    if (!header->isVisible())
        return -1;
    const QRect r = header->geometry();
    if (!r.contains(x, y))
        return -1;
    return header->logicalIndexAt(x - r.x());
}

void dgColumnResize(QTableView* grid, const QString& fieldName)
{
    QAbstractItemModel* model = grid->model();
    QHeaderView* header = grid->horizontalHeader();
    int column = -1;
    // The column is looked up by FieldNameRole, falling back to the displayed title when that role
    // is not set. Names are compared without case, and the first match wins.
    for (int i = 0; model && i < model->columnCount() && column < 0; ++i) {
        QVariant name = model->headerData(i, Qt::Horizontal, FieldNameRole);
        if (!name.isValid())
            name = model->headerData(i, Qt::Horizontal, Qt::DisplayRole);
        if (name.toString().compare(fieldName, Qt::CaseInsensitive) == 0)
            column = i;
    }
    if (column < 0) {
        ShowError(QStringLiteral("dgColumnResize: Неверное имя столбца"));
        return;
    }
    int others = 0;
    for (int i = 0; i < header->count(); ++i)
        if (i != column && !header->isSectionHidden(i))
            others += header->sectionSize(i);
    const QString title = model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The column takes the room the other visible columns leave, but never less than its title's
    // width plus 10, nor less than 20.
    const int least = std::max(TextWidthInFont(title, header->font()) + 10, 20);
    header->resizeSection(column, std::max(least, grid->viewport()->width() - others));
}

void HandleArrowKeyFocus(QWidget* control, int& key, Qt::KeyboardModifiers shift)
{
    if (!control || (key != Qt::Key_Up && key != Qt::Key_Down))
        return;
    // Given a window, the key is meant for its focused control; given a control, for that control.
    QWidget* focus = control->isWindow() ? control->focusWidget() : control;
    // In a list or grid, Up and Down move between rows, so on a window they move the focus only
    // with Ctrl alone (the keypad flag is ignored).
    if (control->isWindow() && qobject_cast<QAbstractItemView*>(focus)
        && (shift & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return;
    // A window with no focused control starts the chain from itself.
    if (!focus)
        focus = control;
    if (QWidget* next = NextInChain(focus, key == Qt::Key_Down))
        next->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // key is set to 0 whether or not the focus moved, marking it as handled for the caller.
    key = 0;
}

QChar MnemonicOf(const QString& caption)
{
    // "Save && &Close" skips the doubled "&&" and returns 'c'. A lone "&" at the end marks nothing
    // and gives the null QChar.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i)
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] != QLatin1Char('&'))
                return caption[i + 1].toLower();
            ++i; // "&&" is a plain "&"
        }
    return QChar();
}

namespace {

// A caption, the way to write it back, and the innermost page of a tab
// widget it shows on (nullptr: whatever page shows).
struct Caption {
    QString text;
    std::function<void(const QString&)> set;
    const QWidget* page = nullptr;
};

// A letter held, the page it shows on and the caption holding it (none:
// a menu bar's or a check box's).
struct HeldLetter {
    QChar letter;
    const QWidget* page = nullptr;
    Caption* owner = nullptr;
};

// Two controls show at the same time unless they lie on different pages
// of a tab widget.
bool ShownTogether(const QWidget* a, const QWidget* b)
{
    // A null page belongs to a control on no tab page, which shows with everything. Otherwise one
    // page must contain the other.
    return !a || !b || a == b || a->isAncestorOf(b) || b->isAncestorOf(a);
}

// The innermost page of a tab widget that the control lies on, below the window.
const QWidget* PageOf(QWidget* control, const QWidget* window)
{
    // The walk stops below the window, and the first ancestor that is a tab page is the innermost
    // one.
    for (QWidget* w = control; w && w != window; w = w->parentWidget()) {
        int index = -1;
        if (TabOfPage(w, index))
            return w;
    }
    return nullptr;
}

QString WithoutMnemonic(const QString& caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // A lone "&" at the end is kept as text, since no character follows for it to mark.
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size()) {
            if (caption[i + 1] == QLatin1Char('&'))
                out += caption[++i]; // "&&" stays
            continue;
        }
        out += caption[i];
    }
    return out;
}

// The one rule of menus, buttons and page tabs: a mnemonic kept where it is
// the first of its letter; the others get the first free initial of a
// word, else the first free letter or digit. A letter is free when no
// other control of the window holds it; when none is, one that no control
// shown at the same time holds (pages of a tab widget show one at a time);
// when none is either, a caption shown with it gives up its letter for
// another free one; last comes a free sign. `held` are letters that other
// controls hold already.
void GiveMnemonics(QList<Caption>& items, QList<HeldLetter> held)
{
    // With anywhere true, any holder of the letter counts; with false, only holders shown together
    // with page count.
    const auto heldBy = [&held](QChar letter, const QWidget* page, bool anywhere) {
        return std::any_of(held.begin(), held.end(),
            [&](const HeldLetter& h) { return h.letter == letter && (anywhere || ShownTogether(h.page, page)); });
    };
    // The position of the letter a caption takes, -1 when none is free; a
    // sign only with `sign` (after no letter could be had).
    const auto choose = [&](const Caption& c, bool sign) {
        const QString& text = c.text;
        const auto wordStart
            = [&](qsizetype i) { return text[i].isLetterOrNumber() && (i == 0 || text[i - 1].isSpace()); };
        // The search first looks for characters free in the whole window, then for those free
        // among controls shown at the same time. Within each, it tries word initials, then any
        // letter or digit, and, with sign, any other non-space character. A character that follows
        // "&" is never chosen.
        for (const bool anywhere : {true, false})
            for (int pass = 0; pass < (sign ? 3 : 2); ++pass)
                for (qsizetype i = 0; i < text.size(); ++i) {
                    const QChar ch = text[i];
                    if (!ch.isSpace() && ch != QLatin1Char('&') && (i == 0 || text[i - 1] != QLatin1Char('&'))
                        && !heldBy(ch.toLower(), c.page, anywhere)
                        && (pass == 2 || (pass == 0 ? wordStart(i) : ch.isLetterOrNumber())))
                        return i;
                }
        return qsizetype(-1);
    };
    // Records the letter as held by this caption and writes the caption back with "&" put before
    // that character.
    const auto give = [&held](Caption& c, qsizetype at) {
        held.append({c.text[at].toLower(), c.page, &c});
        c.set(c.text.left(at) + QLatin1Char('&') + c.text.mid(at));
    };
    QList<Caption*> lacking;
    // First pass: a caption keeps its mnemonic when no control shown with it holds that letter.
    // Its stored text loses the marker and has any "&" escaped, so later searches see plain
    // characters. A clashing mnemonic is removed from the caption, written back, and the caption
    // waits for a new letter.
    for (Caption& c : items) {
        const QChar m = MnemonicOf(c.text);
        if (!m.isNull() && !heldBy(m, c.page, false)) {
            held.append({m, c.page, &c});
            c.text = WithoutMnemonic(c.text).replace(QLatin1Char('&'), QStringLiteral("&&"));
            continue;
        }
        if (!m.isNull()) {
            c.text = WithoutMnemonic(c.text).replace(QLatin1Char('&'), QStringLiteral("&&"));
            c.set(c.text);
        }
        lacking << &c;
    }
    // Second pass, in list order: each caption left without a letter first tries a free one.
    for (Caption* c : lacking) {
        if (const qsizetype at = choose(*c, false); at >= 0) {
            give(*c, at);
            continue;
        }
        // Next, a letter is taken over from a caption shown with this one, provided that caption
        // can find another free letter. The letter is held for both while it looks, so its new
        // choice cannot fall on the same letter.
        bool given = false;
        for (qsizetype i = 0; i < c->text.size(); ++i) {
            const QChar letter = c->text[i].toLower();
            const auto h = std::find_if(held.begin(), held.end(),
                [&](const HeldLetter& h) { return h.letter == letter && h.owner && ShownTogether(h.page, c->page); });
            if (!letter.isLetterOrNumber() || h == held.end())
                continue;
            Caption* owner = h->owner;
            const HeldLetter kept = *h;
            held.erase(h);
            held.append({letter, c->page, c}); // held for both while the owner looks again
            if (const qsizetype other = choose(*owner, false); other >= 0) {
                give(*owner, other);
                c->set(c->text.left(i) + QLatin1Char('&') + c->text.mid(i));
                given = true;
                break;
            }
            // The trial failed: the holding added for c is dropped and the owner's is restored.
            held.removeLast();
            held.append(kept);
        }
        // Last resort, only when no letter was taken over: any free character, signs included.
        // When even that fails, the caption stays without a mnemonic.
        if (const qsizetype at = given ? -1 : choose(*c, true); at >= 0)
            give(*c, at);
    }
}

} // namespace

void AssignMnemonics(const QList<QAction*>& items)
{
    QList<Caption> captions;
    for (QAction* a : items)
        if (!a->isSeparator())
            captions.append({a->text(), [a](const QString& text) { a->setText(text); }});
    // Each menu level is handled on its own with nothing held, so a submenu may repeat letters of
    // the menu above it.
    GiveMnemonics(captions, {});
    for (QAction* a : items)
        if (QMenu* menu = a->menu(); menu && !a->isSeparator())
            AssignMnemonics(menu->actions());
}

void AssignButtonMnemonics(QWidget* window)
{
    if (!window)
        return;
    QList<Caption> captions;
    QList<HeldLetter> held;
    // The pages first: their initials are the ones a clerk guesses. A tab
    // shows wherever its tab widget does.
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            captions.append({tabs->tabText(i), [tabs, i](const QString& text) { tabs->setTabText(i, text); },
                PageOf(tabs, window)});
    // Captions that are empty or only "..." get no mnemonic.
    const auto shown
        = [](const QString& text) { return !text.trimmed().isEmpty() && text.trimmed() != QLatin1String("..."); };
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        const QWidget* page = PageOf(b, window);
        auto* tool = qobject_cast<QToolButton*>(b);
        if (QAction* a = tool ? tool->defaultAction() : nullptr) {
            // A tool bar's button shows its action's icon text, and takes it
            // again at every change of the action.
            if (shown(a->iconText()))
                captions.append({a->iconText(), [a](const QString& text) { a->setIconText(text); }, page});
        } else if (qobject_cast<QPushButton*>(b) || tool) {
            if (shown(b->text()))
                captions.append({b->text(), [b](const QString& text) { b->setText(text); }, page});
        } else if (const QChar m = MnemonicOf(b->text()); !m.isNull()) {
            held.append({m, page}); // a check box's own letter
        }
    }
    // A label with a buddy keeps its own letter, which the buttons must avoid. Labels without a
    // buddy are ignored.
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->buddy())
            if (const QChar m = MnemonicOf(l->text()); !m.isNull())
                held.append({m, PageOf(l, window)});
    // Alt with a letter of the menu bar opens its menu.
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        for (const QAction* a : bar->actions())
            if (const QChar m = MnemonicOf(a->text()); !m.isNull())
                held.append({m, nullptr});
    // Tab texts come first in captions, so they are the first to keep or choose letters.
    GiveMnemonics(captions, held);
}

namespace {

class CurrentRowOnFocus final : public QObject {
public:
    explicit CurrentRowOnFocus(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Before the view's own focus handling, which would make the first
        // row current without selecting it.
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason
            && view_->model() && view_->selectionModel()) {
            // On focus by keyboard or by program, the current row is made current again through
            // setCurrentIndex, or the first row when none is current, so it gets selected as the
            // view's selection mode allows. Focus by mouse is left to the view.
            QModelIndex current = view_->currentIndex();
            if (!current.isValid() && view_->model()->rowCount(view_->rootIndex()) > 0)
                current = view_->model()->index(0, 0, view_->rootIndex());
            if (current.isValid() && !view_->selectionModel()->isSelected(current))
                view_->setCurrentIndex(current);
        }
        // Always false, so the focus event still reaches the view.
        return false;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

// The filter is the view's child and is deleted with it.
void ShowCurrentRowOnFocus(QAbstractItemView* view) { view->installEventFilter(new CurrentRowOnFocus(view)); }

namespace {

// Qt's table view takes Home and End along the row's cells, which in a list
// of whole rows, of one column or of cells that cannot be edited says nothing.
class ListKeys final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only a bare Home or End (a keypad flag allowed) is taken over. With Ctrl or Shift, Qt's
        // own handling stays.
        if ((key->key() != Qt::Key_Home && key->key() != Qt::Key_End)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* view = qobject_cast<QTableView*>(watched);
        if (!view || !view->isEnabled() || !view->model() || !view->selectionModel() || !RowsAreItems(view))
            return false;
        const QAbstractItemModel* model = view->model();
        const int rows = model->rowCount(view->rootIndex());
        const bool home = key->key() == Qt::Key_Home;
        // Home seeks the first row that is not hidden and End the last. The column of the current
        // cell is kept, or column 0 when nothing is current.
        for (int i = 0; i < rows; ++i) {
            const int row = home ? i : rows - 1 - i;
            if (view->isRowHidden(row))
                continue;
            const QModelIndex current = view->currentIndex();
            const QModelIndex target = model->index(row, current.isValid() ? current.column() : 0, view->rootIndex());
            view->setCurrentIndex(target);
            view->scrollTo(target);
            break;
        }
        // The key is consumed even when no row is visible, so the view does not move along the
        // cells.
        return true;
    }

private:
    static bool RowsAreItems(const QTableView* view)
    {
        // Rows count as whole items when the view selects rows or nothing is editable by trigger.
        // Otherwise they count when only one column is visible, or when the current row (row 0
        // when none) has no editable visible cell.
        if (view->selectionBehavior() == QAbstractItemView::SelectRows
            || view->editTriggers() == QAbstractItemView::NoEditTriggers)
            return true;
        const QAbstractItemModel* model = view->model();
        const int row = std::max(view->currentIndex().row(), 0);
        int shown = 0;
        bool editable = false;
        for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
            if (view->isColumnHidden(c))
                continue;
            ++shown;
            editable = editable || (model->flags(model->index(row, c, view->rootIndex())) & Qt::ItemIsEditable);
        }
        return shown == 1 || !editable;
    }
};

} // namespace

void InstallListKeys()
{
    // A guarded static: at most one filter per application. Once it is deleted with qApp, a later
    // call installs a new one, and without an application nothing is installed.
    static QPointer<ListKeys> keys;
    if (keys || !qApp)
        return;
    keys = new ListKeys(qApp);
    qApp->installEventFilter(keys);
}

int RegisterObject(QObject* object)
{
    QList<QObject*>& list = Registered();
    // An object registered twice gets back its existing index.
    const qsizetype i = list.indexOf(object);
    if (i >= 0)
        return static_cast<int>(i);
    list.append(object);
    return static_cast<int>(list.size() - 1);
}

void UnregisterObject(QObject* object) { Registered().removeAll(object); }

const QList<QObject*>& RegisteredObjects() { return Registered(); }

QString EditState(const QList<QWidget*>& roots)
{
    QStringList parts;
    // Line edits give their text, checkable buttons "+" or "-", combos their current text, spin
    // boxes their text, plain text edits their whole text, and tree widgets every cell of their
    // top-level items. Other widgets add nothing.
    const auto add = [&parts](const QWidget* w) {
        if (const auto* line = qobject_cast<const QLineEdit*>(w))
            parts << line->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w); button && button->isCheckable())
            parts << (button->isChecked() ? QStringLiteral("+") : QStringLiteral("-"));
        else if (const auto* combo = qobject_cast<const QComboBox*>(w))
            parts << combo->currentText();
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            parts << spin->text();
        else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w))
            parts << plain->toPlainText();
        else if (const auto* tree = qobject_cast<const QTreeWidget*>(w))
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                for (int c = 0; c < tree->columnCount(); ++c)
                    parts << tree->topLevelItem(i)->text(c);
    };
    // Parts follow the order of roots and, within a root, the order of findChildren, so results
    // from the same widget tree line up part by part.
    for (const QWidget* root : roots) {
        if (!root)
            continue;
        add(root);
        for (const QWidget* w : root->findChildren<QWidget*>())
            // A line edit inside a combo or a spin box is its owner's text.
            if (!qobject_cast<const QComboBox*>(w->parentWidget())
                && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget()))
                add(w);
    }
    // Parts are joined with a separator character, and an empty roots list gives an empty string.
    return parts.join(QChar(0x1F));
}

bool SaveOrDropChanges(const QString& details, const std::function<void()>& save, const std::function<void()>& drop)
{
    // Only the chosen action runs, under RunGuarded. The result is false when it throws, and the
    // error is reported.
    return RunGuarded(AskSaveChanges(details) ? save : drop);
}

namespace {

// Keeps every visible column that does not stretch at least as wide as its title. It also sets the
// view's minimum width so that each stretched column can get the widest stretched title's width.
class TitlesWhole final : public QObject {
public:
    explicit TitlesWhole(QHeaderView* header) : QObject(header), header_(header)
    {
        header->installEventFilter(this);
        // A width given later (a stored one, a window's own) is held too.
        connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            // fitting_ stops Fit's own resizes from triggering this again. A too-narrow width set
            // elsewhere is corrected on the next pass of the event loop, after its setter has
            // finished.
            if (!fitting_ && header_->sectionResizeMode(section) != QHeaderView::Stretch && size > 0
                && size < TitleWidth(section))
                QTimer::singleShot(0, this, [this] { Fit(); });
        });
        connect(header, &QHeaderView::sectionCountChanged, this, [this] { Fit(); });
        Fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::Show)
            Fit();
        return false;
    }

private:
    void Fit()
    {
        QAbstractItemModel* model = header_->model();
        // Only a horizontal header inside an item view with a model is handled.
        auto* view = qobject_cast<QAbstractItemView*>(header_->parentWidget());
        if (!model || !view || header_->orientation() != Qt::Horizontal)
            return;
        fitting_ = true;
        // The guard clears fitting_ on every way out of Fit.
        const QScopeGuard done([this] { fitting_ = false; });
        int need = 0;
        int stretched = 0;
        int widestStretched = 0;
        for (int i = 0; i < header_->count(); ++i) {
            if (header_->isSectionHidden(i))
                continue;
            const int title = TitleWidth(i);
            if (header_->sectionResizeMode(i) == QHeaderView::Stretch) {
                ++stretched;
                widestStretched = std::max(widestStretched, title);
                continue;
            }
            if (header_->sectionSize(i) < title)
                header_->resizeSection(i, title);
            need += header_->sectionSize(i);
        }
        // With no stretched column, the view's minimum width is left alone.
        if (stretched == 0)
            return;
        need += stretched * widestStretched; // the stretched columns share the room alike
        auto* table = qobject_cast<QTableView*>(view);
        const int rows = table && table->verticalHeader()->isVisible() ? table->verticalHeader()->width() : 0;
        // Columns of 80 and 120 plus two stretched ones with a widest title of 90, a row header of
        // 30 and a frame of 1 give 80 + 120 + 180 + 30 + 2, plus the scroll bar extent.
        view->setMinimumWidth(need + rows + 2 * view->frameWidth()
            + view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
    }

    int TitleWidth(int section) const
    {
        const QAbstractItemModel* model = header_->model();
        if (!model)
            return 0;
        // The style's header margin on both sides plus 2 pixels, so an empty title gives just this
        // margin.
        const int margin = 2 * header_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header_) + 2;
        return QFontMetrics(header_->font()).horizontalAdvance(model->headerData(section, Qt::Horizontal).toString())
            + margin;
    }

    QHeaderView* header_;
    bool fitting_ = false;
};

} // namespace

void KeepTitlesWhole(QHeaderView* header)
{
    if (!header)
        return;
    // A header gets at most one TitlesWhole; a second call adds nothing.
    for (QObject* child : header->children())
        if (dynamic_cast<TitlesWhole*>(child))
            return;
    new TitlesWhole(header);
}

// The handler becomes the main window's child and lives as long as it does.
void InstallMinimizeHandler(QWidget* mainWindow) { new MinimizeHandler(mainWindow); }

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = Named(new QPushButton(text, parent), name);
    b->setToolTip(hint);
    // With autoDefault off, the button does not become the dialog's default when it gets the
    // focus.
    b->setAutoDefault(false);
    return b;
}

QToolButton* MakeToolButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = Named(new QToolButton(parent), name);
    b->setText(text);
    // Without focus, tool buttons drop out of the Tab order and of NextInChain's arrow-key walk.
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}
