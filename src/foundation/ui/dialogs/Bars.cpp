/*
 * Implements the progress window and makes one shared instance the program's progress sink. A run
 * starts with Init mode 0, which sets the ranges, shows the window over an owner and takes the
 * activation. PosBar, IncPos, Mess and FillBar then move the bars and texts, each pumping events
 * so the stop button keeps answering. Close ends the run and hands the activation back to the
 * owner. Each bar keeps a step window in BarState, so frequent reports repaint the widget only
 * when a value leaves that window. The stop flag set from the button is read back through Stopped.
 */
#include "foundation/ui/dialogs/Bars.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/FormFuncs.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int kWidth = 420;
// Divisor of each bar's step. A range of 0..100 gives 100 / 29 + 1 = 4, so the bar redraws about
// every fourth unit.
constexpr int kSteps = 29;

// Deleted by RemoveProgressWindow, never by a static destructor after the
// application object is gone.
QPointer<TFormBar> g_formBar;
} // namespace

// Builds one column: text line, bar, text line, bar, button. The second text line and bar stay
// hidden until Init mode 0 asks for two bars.
TFormBar::TFormBar(QWidget* parent) : TForm(parent, QStringLiteral("FormBar"))
{
    setWindowTitle(QString());
    SetKeyPreview(true);
    SetRefuseSystemClose(true);
    setWindowModality(Qt::ApplicationModal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    outer->addWidget(Panel1);

    auto* box = new QVBoxLayout(Panel1);
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(4);
    auto makeLabel = [this](const char* name) {
        auto* label = new QLabel(Panel1);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        return label;
    };
    auto makeBar = [this](const char* name) {
        auto* bar = new QProgressBar(Panel1);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setTextVisible(false);
        // Bars start disabled; SetStopped enables them when a stop is requested.
        bar->setEnabled(false);
        return bar;
    };
    M1 = makeLabel("M1");
    Bar1 = makeBar("Bar1");
    M2 = makeLabel("M2");
    Bar2 = makeBar("Bar2");
    box->addWidget(M1);
    box->addWidget(Bar1);
    box->addWidget(M2);
    box->addWidget(Bar2);
    box->addSpacing(2); // with the spacing: the button 10 px under the lowest bar

    bt1 = new QPushButton(QStringLiteral("Стоп"), Panel1);
    bt1->setObjectName(QStringLiteral("bt1"));
    bt1->setCursor(Qt::ArrowCursor);
    bt1->setAutoDefault(false);
    box->addWidget(bt1, 0, Qt::AlignHCenter);
    // A click goes through StopClick, which asks before raising the stop flag.
    connect(bt1, &QPushButton::clicked, this, guarded([this] { StopClick(); }));

    // Placeholder ranges until Init sets the real ones.
    setMinMax(Bar1, 0, 100);
    setMinMax(Bar2, 0, 100);
    M2->hide();
    Bar2->hide();
    FitHeight();
}

TFormBar::~TFormBar()
{
    // Unregisters only when this window is the current sink, so a sink installed elsewhere stays.
    if (&Progress() == static_cast<IProgress*>(this))
        SetProgress(nullptr);
}

void TFormBar::Init(int Mode, int Min1, int Max1, int Min2, int Max2) { Init(Mode, Min1, Max1, Min2, Max2, nullptr); }

// Modes 1 and 2 re-range one bar during a run without touching the window; mode 0 starts a run;
// any other mode only reports an error.
void TFormBar::Init(int Mode, int Min1, int Max1, int Min2, int Max2, QWidget* Owner)
{
    if (Mode == 1) {
        setMinMax(Bar1, Min1, std::max(Min1, Max1));
        // One below Min, so the next IncPos lands on Min itself: Min1 = 0 gives -1, and IncPos
        // posts 0.
        state_[0].value = Min1 - 1;
        return;
    }
    if (Mode == 2) {
        if (twoBars_) {
            setMinMax(Bar2, Min2, std::max(Min2, Max2));
            state_[1].value = Min2 - 1;
        }
        return;
    }
    if (Mode != 0) {
        ShowError(QStringLiteral("Bars: (Init) ???"));
        return;
    }
    // Starting while a run is active throws instead of replacing it.
    if (shown_ || owner_)
        throw EAppException(QStringLiteral("Bars is allready active"));

    M1->clear();
    M2->clear();
    // A reversed range collapses to its minimum: Min 5, Max 3 becomes 5..5.
    Max1 = std::max(Max1, Min1);
    Max2 = std::max(Max2, Min2);
    setMinMax(Bar1, Min1, Max1);
    twoBars_ = Max2 != 0 || Max2 != Min2;
    if (twoBars_)
        setMinMax(Bar2, Min2, Max2);
    M2->setVisible(twoBars_);
    Bar2->setVisible(twoBars_);
    state_[0].value = Min1 - 1;
    state_[1].value = Min2 - 1;
    FitHeight();

    // The owner defaults to the active form, and the window is never its own owner.
    owner_ = Owner ? Owner : GetActiveForm();
    if (owner_ == this)
        owner_ = nullptr;
    // Remembered so that Close returns the activation only to an owner that had it.
    ownerWasActive_ = owner_ && owner_->isActiveWindow();
    if (owner_)
        SetOwnerWindow(this, owner_);

    SetStopped(false);
    // The caption given before the start shows from the start; without one
    // the window system would show the program's file name.
    if (windowTitle().isEmpty())
        setWindowTitle(QStringLiteral("Выполнение операции"));
    shown_ = true;
    Panel1->setCursor(Qt::WaitCursor);
    CenterOnScreen();
    show();
    raise();
    activateWindow();
    repaint();
    // Paints the window before the caller starts its long work.
    QCoreApplication::processEvents();
}

// Any widget other than the two bars only reports an error.
void TFormBar::setMinMax(QProgressBar* Bar, int Min, int Max)
{
    if (Bar != Bar1 && Bar != Bar2) {
        ShowError(QStringLiteral("bars: (setMinMax)???"));
        return;
    }
    BarState& s = State(Bar);
    s.min = Min;
    s.max = Max;
    // Range 0..1000 gives 1000 / 29 + 1 = 35, so the bar moves at most about 29 times; range 0..10
    // gives step 1, so every value moves it.
    s.step = (Max - Min) / kSteps + 1;
    // A fresh range moves the bar at its first value, whatever the last run left.
    s.lower = Min;
    s.upper = Min;
    // An empty range would show Qt's busy indicator.
    Bar->setRange(Min, Max > Min ? Max : Min + 1);
    Bar->setValue(Min);
}

// Always records the value but touches the widget only when the value falls outside the open
// window (lower, upper). The window is then recomputed as the step multiple holding the clamped
// position. With step 35 and position 80, lower becomes 70 and upper 105, so values 71..104 cause
// no repaint.
void TFormBar::Move(int index, int value)
{
    BarState& s = state_[index];
    QProgressBar* bar = index == 0 ? Bar1 : Bar2;
    s.value = value;
    if (s.lower < value && value < s.upper)
        return;
    // Clamping keeps out-of-range reports at the bar's ends, and also inside the widget range that
    // setMinMax widened by one for an empty range.
    bar->setValue(std::clamp(value, s.min, s.max));
    const int position = bar->value();
    s.lower = position / s.step * s.step;
    s.upper = s.lower + s.step;
}

// Bar numbers are 1-based; the second bar is ignored when the run has only one.
void TFormBar::PosBar(int Bar, int Value)
{
    if (Bar != 1 && Bar != 2) {
        ShowError(QStringLiteral("Bars: (PosBar)???"));
        return;
    }
    if (Bar == 2 && !twoBars_)
        return;
    // Events are pumped before each move, so a stop click between reports is seen.
    QCoreApplication::processEvents();
    Move(Bar - 1, Value);
    // Moving the outer bar restarts the inner bar at its minimum.
    if (Bar == 1 && twoBars_) {
        BarState& s = state_[1];
        Bar2->setValue(s.min);
        s.value = s.min;
        s.lower = s.min;
        s.upper = s.step;
    }
}

void TFormBar::IncPos(int Bar)
{
    if (Bar != 1 && Bar != 2) {
        ShowError(QStringLiteral("Bars: (IncPos)???"));
        return;
    }
    // Advances from the last recorded value, not from the displayed position, so coarse steps lose
    // no counts.
    PosBar(Bar, state_[Bar - 1].value + 1);
    BringToFront();
}

void TFormBar::Mess(int Line, const QString& Text)
{
    switch (Line) {
    case 0: setWindowTitle(Text); break;
    case 1: M1->setText(Text); break;
    case 2:
        if (twoBars_)
            M2->setText(Text);
        break;
    default: ShowError(QStringLiteral("Bars: (Mess) ???")); return;
    }
    if (Line != 0)
        FitHeight();
    repaint();
    QCoreApplication::processEvents();
}

// Fills to the widget's maximum, bypassing the step window and leaving the recorded value as it
// is; bar numbers other than 1 or 2 are silently ignored.
void TFormBar::FillBar(int Bar)
{
    if (Bar != 1 && Bar != 2)
        return;
    BringToFront();
    QProgressBar* bar = Bar == 1 ? Bar1 : Bar2;
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
}

// Pauses for up to Ms (negative or over 5000 becomes 5000) and returns early once stopped. Ms = 25
// runs slices of 10, 10 and 5 ms, re-reading the clock after each.
void TFormBar::Wait(int Ms)
{
    if (Ms < 0 || Ms > 5000)
        Ms = 5000;
    const uint32_t start = GetTickCount();
    while (!stopped_) {
        // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
        const uint32_t elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<uint32_t>(Ms))
            break;
        // Short real slices: the clock may be a test's, which moves on its own terms.
        QEventLoop loop;
        QTimer::singleShot(std::min<uint32_t>(10, Ms - elapsed), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TFormBar::SetStopped(bool Flag)
{
    stopped_ = Flag;
    Bar1->setEnabled(Flag);
    Bar2->setEnabled(Flag);
}

// Uses Qt's override-cursor stack: each BeginBusy needs one EndBusy.
void TFormBar::BeginBusy() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void TFormBar::EndBusy() { QApplication::restoreOverrideCursor(); }

// With no active run it only hides. Otherwise it lingers 200 ms (cut short by a stop) so the final
// state can be seen. It then clears the caption, so the next Init falls back to its default
// caption unless Mess 0 sets one.
void TFormBar::Close()
{
    if (!shown_ && !owner_) {
        hide();
        return;
    }
    Wait(200);
    shown_ = false;
    setWindowTitle(QString());
    Panel1->unsetCursor();
    SetStopped(false);
    hide();
    QWidget* owner = owner_;
    // owner_ is cleared before the owner is touched, so Active() already reports the run as over.
    owner_ = nullptr;
    if (windowHandle())
        windowHandle()->setTransientParent(nullptr);
    if (owner) {
        owner->setEnabled(true);
        if (ownerWasActive_ && owner->isVisible() && owner->isEnabled()) {
            owner->raise();
            owner->activateWindow();
        }
    }
    ownerWasActive_ = false;
}

void TFormBar::BringToFront()
{
    // Only when needed, so repeated reports do not keep re-activating the window.
    if (isVisible() && !isActiveWindow()) {
        raise();
        activateWindow();
    }
}

void TFormBar::FitHeight() { FitHeightToWidth(kWidth); }

void TFormBar::StopClick()
{
    if (AskAttention(QStringLiteral("Прервать операцию ?"), true))
        SetStopped(true);
}

// If the window is activated while a run is active but the window is hidden, it is shown again and
// brought forward.
bool TFormBar::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate && shown_ && !isVisible()) {
        show();
        BringToFront();
    }
    return TForm::event(event);
}

void TFormBar::reject()
{
    // No Esc: the window ends with its operation.
}

void InstallProgressWindow()
{
    // Creates the window once; later calls reuse it and register it again.
    if (!g_formBar)
        g_formBar = new TFormBar();
    SetProgress(g_formBar);
}

void RemoveProgressWindow()
{
    if (g_formBar && &Progress() == static_cast<IProgress*>(g_formBar))
        SetProgress(nullptr);
    // g_formBar is a QPointer, so it reads null afterwards and a second call deletes nothing.
    delete g_formBar.data();
}

// Null before InstallProgressWindow and after RemoveProgressWindow.
TFormBar* FormBar() { return g_formBar; }
