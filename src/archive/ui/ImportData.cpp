/*
 * The window that imports a DOS QO data folder into the QOR data folder. It shows two path edits,
 * a stage line, a progress bar and the counters of the last import, and it drives one import
 * object. The constructor ties the run's stage, progress and idle callbacks to these widgets and
 * fills the edits from the remembered paths. The import button starts a run, and while that run
 * goes on the same button asks it to stop; closing the window during a run is refused and turned
 * into a stop request instead. After each run the window announces the replaced data, refills the
 * counters and shows the error list if the run has not shown it already.
 */
#include "archive/ui/ImportData.h"

#include "data/AppContext.h"
#include "data/DatModl.h"
#include "foundation/Messages.h"
#include "foundation/ui/base/FormFuncs.h"
#include "foundation/ui/dialogs/TextView.h"
#include "foundation/ui/edits/ComboEdit.h"
#include "platform/Exceptions.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Busy, yet the stop button can still be pressed.
class BusyCursor {
public:
    // The cursor is set here and restored in the destructor, so an exception leaving Execute still
    // restores it. Copying is deleted so that one override is never restored twice.
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

TFormImportData::TFileChooser& TFormImportData::FileChooser()
{
    // One chooser for the whole run, built on the first call and returned by reference, so it can
    // be assigned another. It returns the first selected file, or an empty string when the dialog
    // is cancelled or nothing is selected.
    static TFileChooser chooser
        = [](QWidget* parent, const QString& title, const QString& filter, const QString& proposed) {
              QFileDialog dialog(parent, title, proposed, filter);
              dialog.setFileMode(QFileDialog::AnyFile);
              dialog.setOption(QFileDialog::DontUseNativeDialog);
              if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                  return QString();
              return dialog.selectedFiles().first();
          };
    return chooser;
}

TFormImportData::TFormImportData(QWidget* parent) : TForm(parent, QStringLiteral("FormImportData"))
{
    setWindowTitle(QStringLiteral("Импорт данных"));
    auto* grid = new QGridLayout(this);
    lbHeader = Named(new QLabel(QStringLiteral("Импорт данных QO.exe (DOS)"), this), "lbHeader");
    QFont big = lbHeader->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    lbHeader->setFont(big);
    grid->addWidget(lbHeader, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Каталог данных QO (DOS)"), this), 1, 0);
    edPath = Named(new Tyq_CustomComboEdit(this), "edPath");
    grid->addWidget(edPath, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Каталог данных QOR"), this), 2, 0);
    edOutPath = Named(new Tyq_CustomComboEdit(this), "edOutPath");
    grid->addWidget(edOutPath, 2, 1, 1, 2);
    for (auto* edit : {edPath, edOutPath})
        edit->SetGlyphKind(gkEllipsis);
    lbMessage = Named(new QLabel(this), "lbMessage");
    grid->addWidget(lbMessage, 3, 0, 1, 3);
    pbProgress = Named(new QProgressBar(this), "pbProgress");
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    grid->addWidget(pbProgress, 4, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Счетчики последнего импорта"), this), 5, 0, 1, 3);
    lbCounters = Named(new QListWidget(this), "lbCounters");
    lbCounters->setMinimumHeight(120);
    grid->addWidget(lbCounters, 6, 0, 1, 3);
    btImport = Named(new QPushButton(QStringLiteral("Импорт"), this), "btImport");
    Button1 = Named(new QPushButton(QStringLiteral("Локальный Импорт"), this), "Button1");
    btClose = Named(new QPushButton(QStringLiteral("Закрыть"), this), "btClose");
    grid->addWidget(btImport, 7, 0);
    grid->addWidget(Button1, 7, 1);
    grid->addWidget(btClose, 7, 2);
    setMinimumWidth(520);

    connect(btImport, &QPushButton::clicked, this, &TFormImportData::ImportClick);
    connect(Button1, &QPushButton::clicked, this, &TFormImportData::LocalClick);
    connect(btClose, &QPushButton::clicked, this, &QWidget::close);
    edPath->OnButtonClick = [this](QObject*) {
        ChoosePath(edPath, QStringLiteral("Файлы QO(DOS) (*.dbf);;Все файлы (*)"), QStringLiteral("SR.dbf"));
    };
    edOutPath->OnButtonClick = [this](QObject*) {
        ChoosePath(edOutPath, QStringLiteral("Файлы QOR (*.db);;Все файлы (*)"), QStringLiteral("SR.DB"));
    };

    TImportRun& run = import_.Run();
    run.OnStage = [this](const QString& stage) { lbMessage->setText(stage); };
    run.OnProgress = [this](int percent) { pbProgress->setValue(percent); };
    // Events are processed while the run works, so a press of the import button (now the stop
    // button) or a close request can reach the window during Execute.
    run.OnIdle = [] { QCoreApplication::processEvents(); };
    // Before the import says it ended.
    import_.ShowErrorList = [this](const QString& file) {
        // This flag tells ImportClick not to show the same list a second time after the run
        // returns.
        errorsShown_ = true;
        ShowViewFile(QStringLiteral("Ошибки импорта данных"), QString(), file, false, true);
    };

    import_.LoadPaths();
    edPath->setText(import_.PathFrom);
    // The target can only be the open data folder; it is proposed.
    edOutPath->setText(import_.PathTo.isEmpty() ? AppContext().DataFolder() : import_.PathTo);
}

void TFormImportData::ChoosePath(Tyq_CustomComboEdit* edit, const QString& filter, const QString& proposed)
{
    // The dialog opens on the proposed file inside the folder now typed in the edit. Picking any
    // file puts that file's folder plus "/" into the edit, so ".../DATA/SR.dbf" gives ".../DATA/".
    const QString file
        = FileChooser()(this, QStringLiteral("Выберите любой файл"), filter, QDir(edit->text()).filePath(proposed));
    if (file.isEmpty())
        return;
    if (!QFileInfo::exists(file)) {
        ShowError(QStringLiteral("Не найден ") + file);
        return;
    }
    edit->setText(QFileInfo(file).absolutePath() + QLatin1Char('/'));
}

void TFormImportData::TakePaths()
{
    import_.PathFrom = edPath->text().trimmed();
    import_.PathTo = edOutPath->text().trimmed();
}

void TFormImportData::ImportClick()
{
    // A press during a run arrives through processEvents inside the outer call's Execute. It only
    // asks the run to stop, and the outer call still does all the work that follows.
    if (import_.Running()) {
        import_.AskStop();
        return;
    }
    TakePaths();
    btImport->setText(QStringLiteral("Стоп..."));
    Button1->setEnabled(false);
    btClose->setEnabled(false);
    errorsShown_ = false;
    try {
        // EAbort ends the run quietly, and any other exception shows its message. In both cases
        // the lines after the try put the buttons back.
        BusyCursor busy;
        import_.Execute();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
    // The lists were read anew, also after a stop that kept the data.
    RunGuarded(AnnounceDataReplaced);
    btImport->setText(QStringLiteral("Импорт"));
    // The stage line keeps how the last run ended.
    lbMessage->setText(import_.Completed() ? QStringLiteral("Импорт закончен")
            : import_.Replaced()           ? QStringLiteral("Импорт прерван !")
                                           : ImportStoppedText(QStringLiteral("  ")));
    if (import_.Completed())
        pbProgress->setValue(100);
    Button1->setEnabled(true);
    btClose->setEnabled(true);
    ShowCounters();
    // An import that ended by a refusal or an abort has not shown its list yet.
    const QString errors = import_.ErrorListToShow();
    if (!errors.isEmpty() && !errorsShown_)
        ShowViewFile(QStringLiteral("Ошибки импорта данных"), QString(), errors, false, true);
    // This is set by closeEvent or reject when the window was closed during the run; the close
    // happens here, once the run has returned.
    if (closeWhenDone_)
        close();
}

void TFormImportData::LocalClick()
{
    // This guard refuses a local import while a run is still in progress.
    if (import_.Running())
        return;
    TakePaths();
    try {
        import_.LocalImport();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowError(e.Message());
    }
}

void TFormImportData::ShowCounters()
{
    lbCounters->clear();
    // Each counter becomes one line in the form caption + ": " + value.
    const TClipperMemVarList& counters = import_.Run().Counters();
    for (int i = 0; i < counters.Count(); ++i) {
        const TClipperMemVar& v = counters.Items(i);
        lbCounters->addItem(ImportCounterCaption(v.Name) + QStringLiteral(": ") + v.Value.AsString());
    }
}

void TFormImportData::closeEvent(QCloseEvent* event)
{
    if (import_.Running()) {
        // The run still uses the window's lists: it ends first.
        event->ignore();
        // The ignored event keeps the window open for now. AskStop's result decides whether
        // ImportClick closes it after the run.
        closeWhenDone_ = import_.AskStop();
        return;
    }
    TForm::closeEvent(event);
}

void TFormImportData::reject()
{
    // A rejection, such as pressing Escape, follows the same path as a close while a run is in
    // progress.
    if (import_.Running())
        closeWhenDone_ = import_.AskStop();
    else
        TForm::reject();
}
