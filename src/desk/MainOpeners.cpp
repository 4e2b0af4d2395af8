/*
 * Holds the process-wide registries through which other windows plug into the main window: menu
 * openers by item name, the card page factory, the accrual picker, the formula editor opener and
 * the new-employee wizard. Each registry lives in a function-local static that is built at first
 * use, and each setter replaces the stored callable outright. Without a card factory,
 * CreateCardPage returns a page whose label shows the personnel number.
 */
#include "desk/MainOpeners.h"
#include "desk/TabnEdit.h"

#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QHash<QString, TMenuOpener>& Openers()
{
    // A function-local static is built on first call, so registrations made from other files'
    // startup code find it already built.
    static QHash<QString, TMenuOpener> openers;
    return openers;
}

TCardPageFactory& CardFactory()
{
    static TCardPageFactory factory;
    return factory;
}

TDopPicker& Picker()
{
    static TDopPicker picker;
    return picker;
}

TFormulaEditorOpener& FormulaOpener()
{
    static TFormulaEditorOpener opener;
    return opener;
}

TNewTabnWizard& Wizard()
{
    static TNewTabnWizard wizard;
    return wizard;
}

// Stands in for the card until the card window registers its factory.
class PlaceholderCardPage : public TCardPage {
public:
    // The label is a child of page_, and page_ is a child of the given parent, so Qt parenting
    // owns both.
    explicit PlaceholderCardPage(QWidget* parent) : page_(new QWidget(parent)), label_(new QLabel(page_))
    {
        page_->setObjectName(QStringLiteral("FormTabnCard"));
        auto* layout = new QVBoxLayout(page_);
        layout->addWidget(label_);
        layout->addStretch();
    }
    QWidget* Widget() override { return page_; }
    void ShowTabn(qint32 tabNum, bool) override
    {
        // Numbers of 0 and below clear the label; the staff-mode flag is ignored.
        label_->setText(tabNum > 0 ? QStringLiteral("Табельный номер %1").arg(tabNum) : QString());
    }

private:
    QWidget* page_;
    QLabel* label_;
};

} // namespace

void RegisterMenuOpener(const QString& item, TMenuOpener opener) { Openers().insert(item, std::move(opener)); }
void UnregisterMenuOpener(const QString& item) { Openers().remove(item); }
bool HasMenuOpener(const QString& item) { return Openers().contains(item); }

bool RunMenuOpener(const QString& item, TFormMain& main)
{
    const auto it = Openers().constFind(item);
    // An entry holding an empty function counts as no opener, so false is returned.
    if (it == Openers().constEnd() || !*it)
        return false;
    TMenuOpener opener = *it; // the opener may unregister itself
    opener(main);
    return true;
}

bool TCardPage::CloseQuery()
{
    // When the page's widget is the program's card form, it asks its own close question; any other
    // page falls back to LeaveEditMode.
    if (auto* card = qobject_cast<TFormTabnEdit*>(Widget()))
        return card->CloseQuery();
    return LeaveEditMode();
}

void SetCardPageFactory(TCardPageFactory factory) { CardFactory() = std::move(factory); }

TCardPage* CreateCardPage(QWidget* parent)
{
    if (CardFactory())
        return CardFactory()(parent);
    return new PlaceholderCardPage(parent);
}

void SetDopPicker(TDopPicker picker) { Picker() = std::move(picker); }
const TDopPicker& DopPicker() { return Picker(); }
void SetFormulaEditorOpener(TFormulaEditorOpener opener) { FormulaOpener() = std::move(opener); }
const TFormulaEditorOpener& FormulaEditorOpener() { return FormulaOpener(); }
void SetNewTabnWizard(TNewTabnWizard wizard) { Wizard() = std::move(wizard); }
const TNewTabnWizard& NewTabnWizard() { return Wizard(); }
