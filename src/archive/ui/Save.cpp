/*
 * Provides a four-tab dialog for saving data through an external archiver and restoring it, making
 * and restoring a reserve copy, rebuilding all tables, and setting the options for these. It also
 * provides the INI persistence of those options and a recovery menu offered after an abnormal end.
 * Options live in one process-wide TSaveSettings that the INI readers and writers bind to through
 * SaveVars. The form copies them into its controls on each show and back on each hide. Every
 * operation first copies the on-screen values into the shared SaveRestObject through
 * ControlsToSettings and then calls it. FormSave hands out the registry's form or a private one,
 * and RunRecoveryMenu opens that form in restore-only mode on the reserve or save page.
 */
#include "archive/ui/Save.h"
#include "foundation/ui/base/FormFuncs.h"

#include "archive/SaveRest.h"
#include "data/AppContext.h"
#include "data/DBSetup.h"
#include "data/DatModl.h"
#include "data/FolderRecovery.h"
#include "data/Globals.h"
#include "data/ui/FormRegistry.h"
#include "foundation/FileFuncs.h"
#include "foundation/FileList.h"
#include "foundation/IniPersist.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/UiTypes.h"
#include "foundation/ui/edits/ComboEdit.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace {

// INI section that ReadSaveSection and WriteSaveSection use for every key bound in SaveVars.
const QString kSection = QStringLiteral("Save");

// Source of the keyboard modifiers that RunRecoveryMenu checks. SetModifierProvider replaces it,
// and an empty provider brings back the live keyboard query.
TModifierProvider& ModifierProvider()
{
    static TModifierProvider provider = [] { return QGuiApplication::queryKeyboardModifiers(); };
    return provider;
}

// A bare name is looked for beside the program first, then on the PATH.
QString ResolveProgram(const QString& name)
{
    const QString program = name.trimmed();
    // A name containing '/' is taken as a path and returned as typed, and an empty name stays
    // empty. For example, "zip" becomes the copy beside the program if one exists, else the PATH
    // hit, else plain "zip".
    if (program.isEmpty() || program.contains(QLatin1Char('/')))
        return program;
    if (QFile::exists(GetExeDir() + program))
        return GetExeDir() + program;
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

// Trims and normalises both sides, so "/home/u/qor-archive/" and " /home/u/qor-archive" compare
// equal.
bool SameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a.trimmed()) == QDir::cleanPath(b.trimmed());
}

void ReloadListsAfterRestore()
{
    // At start-up the data module does not exist yet and there is nothing to reload.
    if (AppContext().DM) {
        ReloadAllLists();
        AnnounceDataReplaced();
    }
}

// Gives the checkbox an object name so it can be found by name like the other controls.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// While an operation runs the dialog takes no second click.
class DisabledWhileRunning {
public:
    // Remembers the enabled state it found, so a widget that was already disabled stays disabled
    // afterwards.
    explicit DisabledWhileRunning(QWidget* w) : w_(w), was_(w->isEnabled()) { w_->setEnabled(false); }
    ~DisabledWhileRunning()
    {
        if (w_)
            w_->setEnabled(was_);
    }
    DisabledWhileRunning(const DisabledWhileRunning&) = delete;
    DisabledWhileRunning& operator=(const DisabledWhileRunning&) = delete;

private:
    // QPointer turns into null if the widget is destroyed during the operation, and the destructor
    // then leaves it alone.
    QPointer<QWidget> w_;
    bool was_;
};

} // namespace

// DoSave creates this folder without asking when the copy path names it.
QString DefaultArchiveFolder() { return QDir::homePath() + QStringLiteral("/qor-archive"); }

// One settings object for the whole process. SaveVars points into it, so INI reads and writes act
// on it directly.
TSaveSettings& SaveDialogSettings()
{
    static TSaveSettings settings;
    return settings;
}

namespace {

// Pairs each INI key with a type letter and the address of its field in the shared settings.
std::array<VarDesc, 18> SaveVars()
{
    TSaveSettings& s = SaveDialogSettings();
    return {{
        {"SaveDate", 'D', &s.SaveDate},
        {"ReservDate", 'D', &s.ReservDate},
        {"ReservMin", 'I', &s.ReservMin},
        {"SaveMin", 'I', &s.SaveMin},
        {"ReservMake", 'B', &s.ReservMake},
        {"SaveMake", 'B', &s.SaveMake},
        {"SCopyPath", 'S', &s.SCopyPath},
        {"SArchivPrg", 'S', &s.SArchivPrg},
        {"SArchivParam", 'S', &s.SArchivParam},
        {"SDeArcPrg", 'S', &s.SDeArcPrg},
        {"SDeArcParam", 'S', &s.SDeArcParam},
        {"SArcFileMask", 'S', &s.SArcFileMask},
        {"SArchivate", 'B', &s.SArchivate},
        {"SShowBars", 'B', &s.SShowBars},
        {"SCopyBase", 'B', &s.SCopyBase},
        {"SBatch", 'B', &s.SBatch},
        {"SDelTmp", 'B', &s.SDelTmp},
        {"SDelArc", 'B', &s.SDelArc},
    }};
}

} // namespace

void ReadSaveSection()
{
    // Starts from defaults, so no field the section read leaves alone keeps a value from an
    // earlier read.
    SaveDialogSettings() = TSaveSettings();
    const auto vars = SaveVars();
    RestProgramIniSection(kSection, vars);
}

void WriteSaveSection()
{
    const auto vars = SaveVars();
    SaveProgramIniSection(kSection, vars);
}

// Replaceable chooser used by ChoosePath. It returns an empty string when the dialog is cancelled
// or returns no file.
TFormSave::TFileChooser& TFormSave::FileChooser()
{
    static TFileChooser chooser = [](QWidget* parent, const QString& title, const QString& folder) {
        QFileDialog dialog(parent, title, folder);
        dialog.setFileMode(QFileDialog::AnyFile); // a new name picks a folder too
        // No overwrite question, because only the folder of the picked name is used.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    };
    return chooser;
}

// Builds the four tabs and wires the buttons. It ends with SettingsToControls so the controls and
// their enable rules match the saved settings from the start.
TFormSave::TFormSave(QWidget* parent) : TForm(parent, QStringLiteral("FormSave"))
{
    setWindowTitle(QStringLiteral("Сохранение данных"));
    auto* root = new QVBoxLayout(this);
    pc = Named(new QTabWidget(this), "pc");
    root->addWidget(pc);

    // Save and restore through the archiver.
    tabSave = Named(new QWidget, "tabSave");
    {
        auto* l = new QGridLayout(tabSave);
        l->addWidget(new QLabel(QStringLiteral("Устройство хранения или директорий"), tabSave), 0, 0, 1, 3);
        edCopyPath = Named(new Tyq_CustomComboEdit(tabSave), "edCopyPath");
        l->addWidget(edCopyPath, 1, 0, 1, 3);
        btSave = MakeButton(tabSave, "btSave", QStringLiteral("Сохранить"));
        btRestore = MakeButton(tabSave, "btRestore", QStringLiteral("Восстановить"));
        btCopyToDiskette = MakeButton(tabSave, "btCopyToDiskette", QStringLiteral("На дискеты"));
        l->addWidget(btSave, 2, 0);
        l->addWidget(btRestore, 2, 1);
        l->addWidget(btCopyToDiskette, 2, 2);
        l->setRowStretch(3, 1);
    }
    pc->addTab(tabSave, QStringLiteral("Сохранение данных"));

    tabReserv = Named(new QWidget, "tabReserv");
    {
        auto* l = new QGridLayout(tabReserv);
        l->addWidget(new QLabel(QStringLiteral("Директорий резервной копии"), tabReserv), 0, 0, 1, 2);
        edReservPath = Named(new Tyq_CustomComboEdit(tabReserv), "edReservPath");
        l->addWidget(edReservPath, 1, 0, 1, 2);
        btReservSave = MakeButton(tabReserv, "btReservSave", QStringLiteral("Выполнить"));
        btReservRest = MakeButton(tabReserv, "btReservRest", QStringLiteral("Восстановить"));
        l->addWidget(btReservSave, 2, 0);
        l->addWidget(btReservRest, 2, 1);
        l->setRowStretch(3, 1);
    }
    pc->addTab(tabReserv, QStringLiteral("Резервное копирование"));

    tabCompress = Named(new QWidget, "tabCompress");
    {
        auto* l = new QVBoxLayout(tabCompress);
        l->addWidget(new QLabel(QStringLiteral("Перестроение всех таблиц базы данных"), tabCompress));
        btCompress = MakeButton(tabCompress, "btCompress", QStringLiteral("Выполнить"));
        l->addWidget(btCompress);
        l->addStretch(1);
    }
    pc->addTab(tabCompress, QStringLiteral("Сжатие данных"));

    tabConfig = Named(new QWidget, "tabConfig");
    {
        // Config tab layout: the six option boxes, the mask row, the archiver and de-archiver
        // groups, then the two reminder boxes with their spin boxes.
        auto* l = new QGridLayout(tabConfig);
        cbArc = Check(tabConfig, "cbArc", QStringLiteral("Архивировать данные"));
        cbBar = Check(tabConfig, "cbBar", QStringLiteral("Показывать индикатор"));
        cbCopy = Check(tabConfig, "cbCopy", QStringLiteral("Копировать базы"));
        cbBatch = Check(tabConfig, "cbBatch", QStringLiteral("Быстрое копирование данных"));
        cbDelTmp = Check(tabConfig, "cbDelTmp", QStringLiteral("Удалять временные файлы"));
        cbDelArc = Check(tabConfig, "cbDelArc", QStringLiteral("Удалять файлы архивов"));
        int row = 0;
        for (QCheckBox* c : {cbArc, cbBar, cbCopy, cbBatch, cbDelTmp, cbDelArc})
            l->addWidget(c, row++, 0, 1, 2);
        lbMask = Named(new QLabel(QStringLiteral("Маска"), tabConfig), "lbMask");
        edMask = Named(new QLineEdit(tabConfig), "edMask");
        auto* mask = new QHBoxLayout;
        mask->addWidget(lbMask);
        mask->addWidget(edMask, 1);
        l->addLayout(mask, row++, 0, 1, 2);
        // Makes a titled group with a program edit and a wider parameter edit, hands both back
        // through the reference parameters, and puts the group on the next grid row. Because row
        // is captured by reference, later widgets land below it.
        auto group = [&](const char* name, const QString& title, QLineEdit*& prg, const char* prgName, QLineEdit*& par,
                         const char* parName) {
            auto* g = Named(new QGroupBox(title, tabConfig), name);
            auto* gl = new QHBoxLayout(g);
            prg = Named(new QLineEdit(g), prgName);
            par = Named(new QLineEdit(g), parName);
            gl->addWidget(prg, 1);
            gl->addWidget(par, 3);
            l->addWidget(g, row++, 0, 1, 2);
            return g;
        };
        gbArc = group("gbArc", QStringLiteral("Архиватор"), edArc, "edArc", edArcParam, "edArcParam");
        gbDeArc = group("gbDeArc", QStringLiteral("Деархиватор"), edDeArc, "edDeArc", edDeArcParam, "edDeArcParam");
        cbReservMake = Check(
            tabConfig, "cbReservMake", QStringLiteral("Сообщать о необходимости резервного копирования данных"));
        udReservMin = Named(new QSpinBox(tabConfig), "udReservMin");
        cbSaveMake = Check(tabConfig, "cbSaveMake", QStringLiteral("Сообщать о необходимости сохранения данных"));
        udSaveMin = Named(new QSpinBox(tabConfig), "udSaveMin");
        // Both reminder counts accept 0 to 999.
        for (QSpinBox* ud : {udReservMin, udSaveMin})
            ud->setRange(0, 999);
        l->addWidget(cbReservMake, row, 0);
        l->addWidget(udReservMin, row++, 1);
        l->addWidget(cbSaveMake, row, 0);
        l->addWidget(udSaveMin, row++, 1);
        l->setRowStretch(row, 1);
        l->setColumnStretch(1, 1);
    }
    pc->addTab(tabConfig, QStringLiteral("Настройка"));

    // toggled, not clicked: the rules must also hold after SettingsToControls.
    connect(cbArc, &QCheckBox::toggled, this, [this] { UpdateControlRules(); });
    connect(cbCopy, &QCheckBox::toggled, this, [this] { UpdateControlRules(); });
    connect(cbDelArc, &QCheckBox::toggled, this, [this] { UpdateControlRules(); });
    // Wraps each button handler so the whole form is disabled while the handler runs. The local
    // DisabledWhileRunning re-enables it when the handler returns or throws.
    const auto run = [this](void (*click)(TFormSave&)) {
        return guarded([this, click] {
            DisabledWhileRunning disabled(this);
            click(*this);
        });
    };
    connect(btSave, &QPushButton::clicked, this, run([](TFormSave& f) { f.DoSave(); }));
    connect(btRestore, &QPushButton::clicked, this, run([](TFormSave& f) { f.DoRestore(); }));
    connect(btCopyToDiskette, &QPushButton::clicked, this, run([](TFormSave& f) { f.CopyToDisketteClick(); }));
    connect(btReservSave, &QPushButton::clicked, this, run([](TFormSave& f) { f.ReservSaveClick(); }));
    connect(btReservRest, &QPushButton::clicked, this, run([](TFormSave& f) { f.ReservRestClick(); }));
    connect(btCompress, &QPushButton::clicked, this, run([](TFormSave& f) { f.CompressClick(); }));
    // Both path edits get an ellipsis button that runs ChoosePath on that edit.
    for (Tyq_CustomComboEdit* edit : {edCopyPath, edReservPath}) {
        edit->SetGlyphKind(gkEllipsis);
        edit->OnButtonClick = [this, edit](QObject*) { GuardedCall([this, edit] { ChoosePath(edit); }); };
    }

    SettingsToControls();
    resize(640, 440);
}

// Copies the shared settings into the controls, both at construction and on every show.
// UpdateControlRules is called at the end because toggled does not fire for a checkbox whose state
// did not change.
void TFormSave::SettingsToControls()
{
    const TSaveSettings& s = SaveDialogSettings();
    edCopyPath->setText(s.SCopyPath);
    edArc->setText(s.SArchivPrg);
    edArcParam->setText(s.SArchivParam);
    edDeArc->setText(s.SDeArcPrg);
    edDeArcParam->setText(s.SDeArcParam);
    edMask->setText(s.SArcFileMask);
    cbArc->setChecked(s.SArchivate);
    cbBar->setChecked(s.SShowBars);
    cbCopy->setChecked(s.SCopyBase);
    cbBatch->setChecked(s.SBatch);
    cbDelTmp->setChecked(s.SDelTmp);
    cbDelArc->setChecked(s.SDelArc);
    edReservPath->setText(s.ReservPath);
    udReservMin->setValue(s.ReservMin);
    udSaveMin->setValue(s.SaveMin);
    cbReservMake->setChecked(s.ReservMake);
    cbSaveMake->setChecked(s.SaveMake);
    UpdateControlRules();
}

// Reverse of SettingsToControls, run on hide, so edits persist even when no operation ran.
// SaveDate and ReservDate are set only by successful operations.
void TFormSave::ControlsBackToSettings()
{
    TSaveSettings& s = SaveDialogSettings();
    s.SCopyPath = edCopyPath->text();
    s.SArchivPrg = edArc->text();
    s.SArchivParam = edArcParam->text();
    s.SDeArcPrg = edDeArc->text();
    s.SDeArcParam = edDeArcParam->text();
    s.SArcFileMask = edMask->text();
    s.SArchivate = cbArc->isChecked();
    s.SShowBars = cbBar->isChecked();
    s.SCopyBase = cbCopy->isChecked();
    s.SBatch = cbBatch->isChecked();
    s.SDelTmp = cbDelTmp->isChecked();
    s.SDelArc = cbDelArc->isChecked();
    s.ReservPath = edReservPath->text();
    s.ReservMin = udReservMin->value();
    s.SaveMin = udSaveMin->value();
    s.ReservMake = cbReservMake->isChecked();
    s.SaveMake = cbSaveMake->isChecked();
}

// Fills the shared SaveRestObject from the controls and globals rather than from the settings.
// Every operation calls it just before acting, so it works with what is on screen.
void TFormSave::ControlsToSettings()
{
    TSaveRestObject& o = SaveRestObject();
    o.Archivate = cbArc->isChecked(); // first: the program setters may switch it off
    o.DataPath = GetDataPath();
    o.TmpPath = TMP;
    // Work folder is the SAVE subfolder of TMP.
    o.WorkPath = AddBackslash(TMP) + QStringLiteral("SAVE/");
    o.CopyPath = edCopyPath->text();
    o.ArcMask = edMask->text();
    o.ShowBars = cbBar->isChecked();
    o.CopyBase = cbCopy->isChecked();
    o.Batch = cbBatch->isChecked();
    o.DelTmp = cbDelTmp->isChecked();
    o.DelArc = cbDelArc->isChecked();
    ReadExtraFiles(); // the data INI of a first start is there by now
    o.ExtraFiles = GlobalFileList();
    o.ReservPath = edReservPath->text();
    o.DataDate = Cfg.Workdate;
}

// The mask and both program groups matter only when archiving, and fast copying only when copying
// bases. Copying to diskettes needs an archive that is kept: with both archiving and deleting
// archives on, that button is disabled.
void TFormSave::UpdateControlRules()
{
    const bool arc = cbArc->isChecked();
    lbMask->setEnabled(arc);
    edMask->setEnabled(arc);
    gbArc->setVisible(arc);
    gbDeArc->setVisible(arc);
    cbBatch->setEnabled(cbCopy->isChecked());
    btCopyToDiskette->setEnabled(arc && !cbDelArc->isChecked());
}

void TFormSave::SetMode(bool restoreOnly)
{
    // Nothing to change when the mode is already the requested one.
    if (restoreOnly == restoreOnly_)
        return;
    restoreOnly_ = restoreOnly;
    // Restore-only mode hides compression and both save buttons.
    pc->setTabVisible(pc->indexOf(tabCompress), !restoreOnly);
    // Gone rather than disabled: a disabled button looked like one that does nothing.
    btSave->setVisible(!restoreOnly);
    btReservSave->setVisible(!restoreOnly);
}

void TFormSave::ShowPage(QWidget* page) { pc->setCurrentWidget(page); }

int TFormSave::Execute() { return ShowModal(); }

// Refreshes the controls on every show, because the shared settings may have been reread since the
// form was last open.
void TFormSave::showEvent(QShowEvent* event)
{
    SettingsToControls();
    TForm::showEvent(event);
}

void TFormSave::hideEvent(QHideEvent* event)
{
    ControlsBackToSettings();
    TForm::hideEvent(event);
}

// Returns false when the save fails, without touching SaveDate. The archiver is set after
// ControlsToSettings, so the setter sees the Archivate value just copied.
bool TFormSave::DoSave()
{
    ControlsToSettings();
    TSaveRestObject& o = SaveRestObject();
    // The usual folder is made on its first use without a question.
    if (SameFolder(o.CopyPath, DefaultArchiveFolder()))
        EnsureDirectory(DefaultArchiveFolder());
    o.SetArchiver(ResolveProgram(edArc->text()));
    o.ArchiverParams = edArcParam->text();
    if (!o.Save())
        return false;
    SaveDialogSettings().SaveDate = Date();
    // The message names the copy path, or the work folder when no copy path is given.
    const QString where = o.CopyPath.trimmed().isEmpty() ? o.WorkFolderPath() : o.CopyPath.trimmed();
    AppMessageBox(QStringLiteral("Данные сохранены\r\n") + where, QStringLiteral("Сохранение данных"));
    return true;
}

// Offers a reserve copy before a risky operation. Only "continue without copy" returns normally.
// The caller has no result to check, so any other outcome stops the caller through Abort.
void TFormSave::AskReserveFirst()
{
    // Esc stops the operation: the harmless answer.
    const int answer = ChooseButton(
        QStringLiteral("Для обеспечения большей безопасности рекомендуется выполнить резервное копирование данных"),
        QString(),
        {Variant(3), Variant(QStringLiteral("Выполнить резервное копирование данных")),
            Variant(QStringLiteral("Продолжить без резервного копирования")),
            Variant(QStringLiteral("Прекратить операцию"))});
    // An operation that asked for a copy never runs without it: a copy
    // declined, stopped or failed stops the operation too.
    if (answer == 2)
        return;
    if (answer != 1 || !DoReserveSave())
        Abort();
}

// In restore-only mode the reserve-copy question is skipped, and the restore runs directly.
bool TFormSave::DoRestore()
{
    if (!restoreOnly_)
        AskReserveFirst();
    ControlsToSettings();
    TSaveRestObject& o = SaveRestObject();
    // The de-archiver name is resolved the same way as the archiver's in DoSave.
    o.SetDeArchiver(ResolveProgram(edDeArc->text()));
    o.DeArchiverParams = edDeArcParam->text();
    if (!o.Restore())
        return false;
    // After a successful restore the lists are reloaded and the new work date is shown.
    ReloadListsAfterRestore();
    AppMessageBox(QStringLiteral("Данные восстановлены\r\nРабочая дата: ") + DateToStr(Cfg.Workdate),
        QStringLiteral("Восстановление данных"));
    return true;
}

// Declining or a failed copy returns false, which AskReserveFirst turns into Abort.
bool TFormSave::DoReserveSave()
{
    const int answer = ChooseButton(QStringLiteral("\tПеред выполнением резервного копирования Вы должны быть уверены "
                                                   "в полной целостности данных\r\n\tСохраняемые данные удалят "
                                                   "выполненную ранее резервную копию"),
        QString(),
        {Variant(2), Variant(QStringLiteral("Выполнить резервное копирование данных")),
            Variant(QStringLiteral("Не выполнять резервного копирования"))});
    if (answer != 1)
        return false;
    ControlsToSettings();
    if (!SaveRestObject().ReserveSave())
        return false;
    // Only a copy that exists counts as the last reserve copy.
    SaveDialogSettings().ReservDate = Date();
    AppMessageBox(QStringLiteral("Резервная копия сделана\r\n") + SaveRestObject().ReservFolderPath(),
        QStringLiteral("Резервное копирование"));
    return true;
}

void TFormSave::ReservSaveClick() { DoReserveSave(); }

void TFormSave::ReservRestClick()
{
    // Said before the question: there is nothing to confirm without a copy.
    ControlsToSettings();
    if (!HasReserveCopy(SaveRestObject().ReservFolderPath())) {
        ShowError(QStringLiteral("Резервной копии нет|В папке ") + EscapeBars(SaveRestObject().ReservFolderPath())
            + QStringLiteral(" нет резервной копии данных: восстанавливать нечего."));
        return;
    }
    const int answer = ChooseButton(QStringLiteral("Выполнить восстановление данных резервного копирования ?"),
        QStringLiteral("Вы должны быть уверены в том, что резервная копия данных полностью работоспособна !!!"),
        {Variant(2), Variant(QStringLiteral("Выполнить восстановление резервной копии данных")),
            Variant(QStringLiteral("Отказаться от восстановления"))});
    if (answer != 1)
        return;
    ControlsToSettings();
    if (!SaveRestObject().ReserveRestore())
        return;
    ReloadListsAfterRestore();
    AppMessageBox(QStringLiteral("Данные восстановлены из резервной копии\r\nРабочая дата: ") + DateToStr(Cfg.Workdate),
        QStringLiteral("Восстановление резервной копии"));
}

// Compression runs only when AskReserveFirst returns, that is, on the continue-without-copy
// answer.
void TFormSave::CompressClick()
{
    AskReserveFirst();
    ControlsToSettings();
    SaveRestObject().Compress();
}

// Hands the copy to floppies entirely to SaveRestObject, using the on-screen settings.
void TFormSave::CopyToDisketteClick()
{
    ControlsToSettings();
    SaveRestObject().CopyArchiveToFloppies();
}

// Keeps only the folder of the chosen file: "/mnt/usb/new.arc" sets the edit to "/mnt/usb". A
// cancel leaves the text unchanged.
void TFormSave::ChoosePath(Tyq_CustomComboEdit* edit)
{
    const QString file = FileChooser()(
        this, QStringLiteral("Выберите любой файл в пути копирования или создайте новый"), edit->text());
    if (!file.isEmpty())
        edit->setText(QFileInfo(file).absolutePath());
}

// Shows the shared form in full mode on the save tab under a temporary title. Back puts the old
// title back on return or on an exception.
void OfferSaveBeforePeriodClose()
{
    TFormSave& form = FormSave();
    const QString caption = form.windowTitle();
    form.setWindowTitle(QStringLiteral("Сохранение данных перед переходом на новый период"));
    struct Back {
        TFormSave& form;
        QString caption;
        ~Back() { form.setWindowTitle(caption); }
    } back{form, caption};
    form.SetMode(false);
    form.ShowPage(form.tabSave);
    form.Execute();
}

// Prefers the form the registry created.
TFormSave& FormSave()
{
    if (auto* form = qobject_cast<TFormSave*>(FindProgramForm(QStringLiteral("FormSave"))))
        return *form;
    // Before the registry made it (tests, a start that failed early): one of
    // our own, gone with the application.
    static QPointer<TFormSave> own;
    if (!own) {
        own = new TFormSave();
        // The post routine deletes the private form when the application object is destroyed.
        // QPointer makes that a no-op if the form is already gone.
        qAddPostRoutine([] { delete own.data(); });
    }
    return *own;
}

void SetModifierProvider(TModifierProvider provider)
{
    ModifierProvider() = provider ? std::move(provider) : [] { return QGuiApplication::queryKeyboardModifiers(); };
}

// Shows the recovery choices after an abnormal end, or on request while debug stop is enabled. The
// Restore guard puts back the Cfg.Error value found on entry on every exit, because
// ReadErrorsSection overwrites it.
void RunRecoveryMenu()
{
    const qint32 remembered = Cfg.Error;
    struct Restore {
        qint32 value;
        ~Restore() { Cfg.Error = value; }
    } restore{remembered};
    ReadErrorsSection();
    const qint32 state = Cfg.Error;
    // A zero state opens the menu only with debug stop enabled and Shift and Ctrl held without
    // Alt.
    if (state == 0) {
        const Qt::KeyboardModifiers keys = ModifierProvider()();
        const bool asked = (keys & Qt::ShiftModifier) && (keys & Qt::ControlModifier) && !(keys & Qt::AltModifier);
        if (!DebugStopEnabled() || !asked)
            return;
    }
    // What a killed run was doing, and where that left the data.
    const QString interrupted = InterruptedOperationReport();
    // Without an interruption report the title carries the error code. With one, the report and
    // code go into the details.
    const QString title = interrupted.isEmpty()
        ? QStringLiteral("Программа завершилась с ошибкой\r\n\tКод:  ") + QString::number(state)
        : QStringLiteral("Работа программы была прервана");
    const QString details = interrupted.isEmpty()
        ? QString()
        : EscapeBars(interrupted) + QStringLiteral("\r\nКод: %1\r\n\r\n").arg(state);
    // Repeats until "continue" returns, or until Abort or termination leaves. The restore forms
    // and the check each come back to the menu when done.
    for (;;) {
        const int answer
            = ChooseButton(title, details + QStringLiteral("Попытайтесь предпринять одно из следующих действий"),
                {Variant(1), Variant(QStringLiteral("Продолжить")),
                    Variant(QStringLiteral("Восстановить данные из резервной копии")),
                    Variant(QStringLiteral("Восстановить данные с устройства хранения")),
                    Variant(QStringLiteral("Проверить целостность базы данных")),
                    Variant(QStringLiteral("Завершить работу программы"))});
        switch (answer) {
        case 1: return;
        case 2:
        case 3: {
            TFormSave& form = FormSave();
            // Answer 2 opens the reserve page and answer 3 the save page, both in restore-only
            // mode.
            form.ShowPage(answer == 2 ? form.tabReserv : form.tabSave);
            form.SetMode(true);
            form.Execute();
            break;
        }
        case 4:
            // The check needs exclusive access; afterwards the lock drops back to shared.
            if (!LockDataBaseExclusive())
                ErrorAbort(QStringLiteral("Базы заняты другим пользователем\r\nПреобразование возможно только в "
                                          "режиме монопольного доступа"));
            {
                const bool whole = CheckDataBase();
                LockDataBaseShared();
                // A failure was shown by the check itself; the clerk hears the
                // end too, in a box that asks nothing.
                MessageForm(std::nullopt, std::nullopt,
                    whole ? QStringLiteral("Проверка целостности базы данных завершена")
                          : QStringLiteral("Проверка целостности базы данных не завершена"),
                    whole ? msOk : msWarning | msOk, {Variant(QString())},
                    whole ? QStringLiteral("Таблицы базы данных проверены и соответствуют описанию")
                          : QStringLiteral("Восстановите данные из резервной копии или с устройства хранения"));
            }
            break;
        case 5: TerminateApplication(); Abort();
        default: break;
        }
    }
}
