// The import window, offscreen, on the synthetic predecessor folder: a run
// to the end, a stop from its button, a close while it runs, and the
// pay-sheet-only import.

#include "archive/ui/ImportData.h"
#include "data/AppContext.h"
#include "data/DatModl.h"
#include "foundation/IniFiles.h"
#include "foundation/IniPersist.h"
#include "foundation/ui/dialogs/TextView.h"
#include "foundation/ui/edits/ComboEdit.h"
#include "reports/RasVed.h"
#include "reports/RasVedImport.h"
#include "support/DataFolderFixture.h"
#include "support/ModalScript.h"
#include "support/OldFolder.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// SetUp writes this path into the ini, so a test can tell whether an import rewrote the Import
// section.
const QString kOldFrom = QStringLiteral("/old/qo/");

class FormImportDataTest : public AppContextTest {
protected:
    void SetUp() override
    {
        AppContextTest::SetUp();
        // Its QO.RAS has columns 1 and 7: accrual 1 and (1 + 199).
        WriteOldFolder(source.path());
        // The pay-sheet importer is installed for each test and cleared in TearDown.
        SetPaySheetImporter(ImportOldPaySheet);
        TIniFile& ini = ProgramIni();
        ini.WriteString("Import", "PathFrom", kOldFrom);
        ini.WriteString("Import", "PathTo", fx.DataPath());
        // A pay sheet already in the data: number 4 with one unnamed column whose first value is
        // 2. PaySheets shows it as "Прежняя: =2", so finding it after a test means the pay sheets
        // were not replaced.
        T_RasVed old;
        old.Number = 4;
        old.Name = QStringLiteral("Прежняя");
        old.AddColumn()->AddInteger(2);
        old.Save();
    }
    void TearDown() override
    {
        SetPaySheetImporter({});
        AppContextTest::TearDown();
    }
    std::unique_ptr<TFormImportData> Open()
    {
        auto form = std::make_unique<TFormImportData>();
        // Error files go to a temporary folder. The source path is set after show, which overrides
        // any path the window filled in.
        form->Import().ErrorFolder = errors.path();
        form->show();
        form->edPath->setText(source.path());
        return form;
    }
    // Clicks the import button once the import has reached `stage`, as a
    // clerk would while it runs.
    static void DuringStage(TFormImportData& f, const QString& stage, std::function<void()> act)
    {
        // The earlier OnStage handler is still called first, so the window keeps reporting stages.
        // The action is posted with a zero timer, so it runs from the event loop after the stage
        // callback has returned, while the import is still going on.
        auto previous = f.Import().Run().OnStage;
        f.Import().Run().OnStage = [previous, stage, act](const QString& s) {
            previous(s);
            if (s == stage)
                QTimer::singleShot(0, act);
        };
    }
    static QStringList Counters(const TFormImportData& f)
    {
        QStringList out;
        for (int i = 0; i < f.lbCounters->count(); ++i)
            out << f.lbCounters->item(i)->text();
        return out;
    }
    // Each saved pay sheet is shown as "Name: column=value, ...", with each column's value from
    // row 0. For the source folder the columns 1 and 7 give Оклад=1 and Налог=1+199=200.
    static QStringList PaySheets()
    {
        T_RasVedList list;
        list.LoadAll();
        QStringList out;
        for (int i = 0; i < list.Count(); ++i) {
            QStringList columns;
            for (int c = 0; c < list[i]->ColumnCount(); ++c)
                columns << list[i]->Column(c)->Name + QLatin1Char('=')
                        + QString::number(list[i]->Column(c)->GetInteger(0));
            out << list[i]->Name + QStringLiteral(": ") + columns.join(QStringLiteral(", "));
        }
        return out;
    }

    // source holds the predecessor folder. errors receives the error files and also serves as a
    // folder that is not the data folder.
    QTemporaryDir source, errors;
};

TEST_F(FormImportDataTest, ImportsToTheEndAndShowsTheErrorList)
{
    auto f = Open();
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), kOldFrom);
    ScriptedMessages msgs;
    // Each of the two unrecognised accrual files should give one error, and only after both comes
    // the box saying the import ended.
    for (const char* unknown : {"NC199913.DBF", "NC9905.DBF"})
        msgs.Expect(MsgKind::Error).Title("Неопознанный файл начислений:").Details(unknown);
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт закончен");
    ModalScript modal;
    QStringList shown;
    qsizetype messagesBeforeList = -1;
    // The error list opens as a modal view. The script records its lines and how many messages
    // came before it, then closes it.
    modal.Next<TFormView>([&](TFormView& v) {
        shown = v.Lines();
        messagesBeforeList = msgs.Log().size();
        v.done(0);
    });
    QTest::mouseClick(f->btImport, Qt::LeftButton);

    EXPECT_TRUE(shown.contains("Ошибка в значении формулы пользователя формулы №3")) << shown.join("\n").toStdString();
    // A count of 2 means both file errors came before the list, and the "ended" box came after it.
    EXPECT_EQ(messagesBeforeList, 2) << "the list before the word that the import ended";
    EXPECT_EQ(msgs.Log().size(), 3);
    // The counters in the clerk's words, no internal names.
    const QStringList counters = Counters(*f);
    for (const char* c : {"Входные данные (VVOD.DBF): работник не найден: 1",
             "Результаты расчета (NACH.DBF): особые коды и не записанные строки: 1",
             "Результаты расчета (NACH.DBF): работник не найден: 1", "Строк в шкале подоходного налога: 4"})
        EXPECT_TRUE(counters.contains(QString::fromUtf8(c))) << c << " in " << counters.join(", ").toStdString();
    // The counters must be shown in the clerk's words, with no internal names.
    EXPECT_FALSE(counters.join(" ").contains("CFG_")) << counters.join(", ").toStdString();
    // A counter that stayed at 0 is not listed.
    EXPECT_FALSE(counters.join(" ").contains("VVODP.DBF")) << "a counter of 0 is not stored";
    // Only a completed import writes the source folder into PathFrom. The stop and the refusal
    // tests check that PathFrom still holds kOldFrom.
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), source.path());
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathTo", ""), fx.DataPath());
    EXPECT_EQ(PaySheets(), QStringList({"Основная расчетная ведомость: Оклад=1, Налог=200"}));
    EXPECT_EQ(f->btImport->text(), "Импорт");
    EXPECT_EQ(f->lbMessage->text(), "Импорт закончен");
    EXPECT_EQ(f->pbProgress->value(), 100);
    // The employee table is open again after the import.
    EXPECT_TRUE(DM()->SR.Active());
    SaveScreenshot(f.get(), QStringLiteral("FormImportDataFinished"));
}

TEST_F(FormImportDataTest, AStopKeepsTheIniSection)
{
    auto f = Open();
    QString caption;
    // The caption is read while the import runs, and the second click on the same button asks for
    // the stop.
    DuringStage(*f, "Справочник работников", [&] {
        caption = f->btImport->text();
        QTest::mouseClick(f->btImport, Qt::LeftButton);
    });
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question)
        .Title("Остановить процесс импорта данных?")
        .Details("Данные программы останутся такими, какими были до импорта")
        .Yes();
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт прерван !\r\nДанные программы не изменены");
    // The list of the stages that ran is still shown.
    ModalScript modal;
    modal.Next<TFormView>([](TFormView& v) { v.done(0); });
    QTest::mouseClick(f->btImport, Qt::LeftButton);

    EXPECT_EQ(caption, "Стоп...");
    // The label shows the two lines of the box joined by two spaces in place of the line break.
    EXPECT_EQ(f->lbMessage->text(), "Импорт прерван !  Данные программы не изменены");
    EXPECT_EQ(f->btImport->text(), "Импорт");
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), kOldFrom);
    // The pay sheet stage comes after the employee stage and did not run, so the old pay sheet is
    // still there.
    EXPECT_EQ(PaySheets(), QStringList({"Прежняя: =2"})) << "the later stages did not run";
    EXPECT_TRUE(DM()->SR.Active());
    SaveScreenshot(f.get(), QStringLiteral("FormImportDataStopped"));
}

TEST_F(FormImportDataTest, AClosedWindowWaitsForTheStop)
{
    auto f = Open();
    bool runningAtClose = false, openAfterClose = false;
    // Closing while the import runs asks the stop question. The window stays visible until the
    // import has ended, and only then closes.
    DuringStage(*f, "Справочник доплат и удержаний", [&] {
        runningAtClose = f->Import().Running();
        f->close();
        openAfterClose = f->isVisible();
    });
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Title("Остановить процесс импорта данных?").Yes();
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт прерван !");
    // The income-tax stage listed an error before the stop.
    ModalScript modal;
    modal.Next<TFormView>([](TFormView& v) { v.done(0); });
    QTest::mouseClick(f->btImport, Qt::LeftButton);

    EXPECT_TRUE(runningAtClose);
    EXPECT_TRUE(openAfterClose) << "not closed under the running import";
    EXPECT_FALSE(f->isVisible()) << "closed once the import ended";
    EXPECT_FALSE(f->Import().Running());
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), kOldFrom);
}

TEST_F(FormImportDataTest, TheLocalImportReplacesOnlyThePaySheets)
{
    auto f = Open();
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Question).Title("Заменить расчетные ведомости?").No();
        // Button1 imports only the pay sheets. Answering No leaves the old pay sheet in place.
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(PaySheets(), QStringList({"Прежняя: =2"}));
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Question).Title("Заменить расчетные ведомости?").Yes();
        msgs.Expect(MsgKind::StandardBox).Details("Импорт закончен");
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    }
    EXPECT_EQ(PaySheets(), QStringList({"Основная расчетная ведомость: Оклад=1, Налог=200"}));
    // The import of pay sheets alone fills no counters.
    EXPECT_TRUE(Counters(*f).isEmpty());

    // Without QO.RAS the import reports a missing file and leaves the pay sheets from the previous
    // import as they were.
    QFile::remove(QDir(source.path()).filePath("QO.RAS"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Containing("Не найден ");
    QTest::mouseClick(f->Button1, Qt::LeftButton);
    EXPECT_EQ(PaySheets(), QStringList({"Основная расчетная ведомость: Оклад=1, Налог=200"}));
}

// Over a data base that holds employees the import asks first; Esc is "Нет"
// and replaces nothing.
TEST_F(FormImportDataTest, AnImportOverEmployeesAsksFirst)
{
    // An employee with key 77 makes the import ask before it replaces the data.
    AppendRecordValues(DM()->SR, 77, {"FIO"}, {Variant(QStringLiteral("Сидоров С.С."))});
    auto f = Open();
    const QString question = QStringLiteral("Заменить данные программы данными QO (DOS)?");
    {
        ScriptedMessages msgs;
        // Esc counts as No: nothing is replaced, and the ini section is untouched.
        msgs.Expect(MsgKind::Question).Title(question).PressEsc();
        QTest::mouseClick(f->btImport, Qt::LeftButton);
        ASSERT_EQ(msgs.Log().size(), 1);
        const QString details = msgs.Log()[0].details;
        for (const char* part :
            {"В программе есть работники: 1.", "входные данные, результаты расчетов", "Прежде сохраните архив данных"})
            EXPECT_TRUE(details.contains(QString::fromUtf8(part))) << details.toStdString();
    }
    EXPECT_EQ(PaySheets(), QStringList({"Прежняя: =2"}));
    ASSERT_TRUE(DM()->SR.FindKey({77}));
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), kOldFrom);

    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Question).Title(question).Yes();
    for (const char* unknown : {"NC199913.DBF", "NC9905.DBF"})
        msgs.Expect(MsgKind::Error).Details(unknown);
    msgs.Expect(MsgKind::StandardBox).Containing("Импорт закончен");
    ModalScript modal;
    modal.Next<TFormView>([](TFormView& v) { v.done(0); });
    QTest::mouseClick(f->btImport, Qt::LeftButton);
    EXPECT_EQ(PaySheets(), QStringList({"Основная расчетная ведомость: Оклад=1, Налог=200"}));
    // Once the question is answered Yes, the import replaces the employee table, so key 77 is
    // gone.
    EXPECT_FALSE(DM()->SR.FindKey({77}));
}

TEST_F(FormImportDataTest, TheChosenFileGivesItsFolder)
{
    auto f = Open();
    QStringList asked;
    QString answer;
    auto previous = TFormImportData::FileChooser();
    // The chooser is replaced to record the title, the filter and the offered file name, and to
    // return the scripted answer. The previous chooser is put back below.
    TFormImportData::FileChooser() = [&](QWidget*, const QString& title, const QString& filter, const QString& file) {
        asked << title + " | " + filter + " | " + QFileInfo(file).fileName();
        return answer;
    };
    answer = QDir(source.path()).filePath("SR.DBF");
    QTest::mouseClick(f->edPath->Button(), Qt::LeftButton);
    // The path field takes the folder of the chosen file, with a trailing slash.
    EXPECT_EQ(f->edPath->text(), source.path() + "/");
    // A file that does not exist is refused with an error, and the target path keeps the data
    // folder.
    answer = QDir(errors.path()).filePath("SR.DB");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Details("Не найден " + answer);
    QTest::mouseClick(f->edOutPath->Button(), Qt::LeftButton);
    EXPECT_EQ(f->edOutPath->text(), fx.DataPath());
    TFormImportData::FileChooser() = previous;
    // Each field offers SR under its own extension: the source as SR.dbf, the target as SR.DB.
    EXPECT_EQ(asked,
        QStringList({"Выберите любой файл | Файлы QO(DOS) (*.dbf);;Все файлы (*) | SR.dbf",
            "Выберите любой файл | Файлы QOR (*.db);;Все файлы (*) | SR.DB"}));
}

TEST_F(FormImportDataTest, ATargetOtherThanTheDataFolderIsRefused)
{
    auto f = Open();
    // A target outside the open data folder is refused before anything runs, so neither the ini
    // nor the pay sheets change.
    f->edOutPath->setText(errors.path());
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Title("Импорт возможен только в каталог открытых данных");
    QTest::mouseClick(f->btImport, Qt::LeftButton);
    EXPECT_EQ(ProgramIni().ReadString("Import", "PathFrom", ""), kOldFrom);
    EXPECT_EQ(PaySheets(), QStringList({"Прежняя: =2"}));
}

} // namespace
