// The designer's dialogs: the variables list and its help texts, the
// options written back only on OK, the editors' checks of the coordinate
// fields before anything is applied, the picture's stretch bit and the
// variable put in at the caret.

#include "reports/ui/DesignDialogs.h"
#include "reports/ReportDocument.h"
#include "support/ModalScript.h"
#include "support/ScriptedMessages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Read by ParseVariables as follows. A line led by a tab, or by spaces as the V4 line shows, is a
// variable "name|text|help" whose fields are trimmed, and the help keeps every later "|" part. A
// line with no lead is a section. A tab followed by "!" or "-" adds a help line to the variable
// before it. Lines starting with ";", even after a tab, are skipped, and so is the empty string.
const QStringList kVariables = {
    QStringLiteral("\tV0|Top"),
    QStringLiteral("Общие"),
    QStringLiteral("\tV1|Desc|Help"),
    QStringLiteral("\t!more"),
    QStringLiteral("\t-more2"),
    QStringLiteral(";comment"),
    QStringLiteral("\tV2"),
    QStringLiteral("\tV3|OnlyDesc|"),
    QString(),
    QStringLiteral("Сотрудник"),
    QStringLiteral("  V4 | D4 | H4 | x"),
    QStringLiteral("\t;V5|not a variable"),
};

// Clicks btOk with the mouse so that the dialog's own click handling decides whether it closes. A
// direct accept would skip the field checks that some tests rely on.
void Ok(QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("btOk")), Qt::LeftButton); }
// The result of findChild is used unchecked, so the name must belong to a QLineEdit in that
// dialog.
void Set(QDialog& d, const char* name, const QString& text)
{
    d.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
}

TEST(DesignDialogsTest, VariablesParseIntoSectionsNamesTextsAndHelp)
{
    const std::vector<TVarEntry> e = ParseVariables(kVariables);
    // parent is the index in e of the section that owns the entry. It is -1 for an entry that
    // comes before any section, as V0 does.
    struct Want {
        bool section;
        const char *text, *name, *help;
        QStringList more;
        int parent;
    } want[] = {
        {false, "Top", "V0", "", {}, -1},
        {true, "Общие", "Общие", "", {}, -1},
        {false, "Desc", "V1", "Help", {"more", "more2"}, 1},
        {false, "V2", "V2", "", {}, 1},
        {false, "OnlyDesc", "V3", "", {}, 1},
        {true, "Сотрудник", "Сотрудник", "", {}, -1},
        {false, "D4", "V4", "H4 | x", {}, 5},
    };
    // Twelve input lines give seven entries: five variables and two sections. The comment line,
    // the ";V5" line, the empty string and the two help lines make no entry of their own.
    ASSERT_EQ(e.size(), std::size(want));
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].section, want[i].section) << i;
        EXPECT_EQ(e[i].text, QString::fromUtf8(want[i].text)) << i;
        EXPECT_EQ(e[i].name, QString::fromUtf8(want[i].name)) << i;
        EXPECT_EQ(e[i].help, QString::fromUtf8(want[i].help)) << i;
        EXPECT_EQ(e[i].more, want[i].more) << i;
        EXPECT_EQ(e[i].parent, want[i].parent) << i;
    }
    // Help is built as "[name] :  help", followed by each extra line after a newline. A variable
    // without help gives only "[name]", and a section gives its quoted name after "Секция".
    EXPECT_EQ(VariableHelp(e[2]), QStringLiteral("[V1] :  Help\nmore\nmore2"));
    EXPECT_EQ(VariableHelp(e[3]), QStringLiteral("[V2]"));
    EXPECT_EQ(VariableHelp(e[1]), QStringLiteral("Секция \"Общие\""));
}

TEST(DesignDialogsTest, VariablesFormChoosesOnlyVariablesAndRebuildsEachTime)
{
    TDocument doc;
    TVarForm form;
    ModalScript modal;
    modal.Next<TVarForm>([](TVarForm& f) {
        // With no variables the form shows only the empty-list label. Escape then makes Choose
        // return an empty string.
        EXPECT_TRUE(f.lbEmpty->isVisible());
        EXPECT_EQ(f.lbEmpty->text(), QStringLiteral("Нет предопределенных переменных"));
        EXPECT_FALSE(f.tree->isVisible());
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_EQ(form.Choose(doc), QString());

    doc.Variables = kVariables;
    modal.Next<TVarForm>([](TVarForm& f) {
        // Top-level item 0 is V0, which has no section, so item 1 is the section "Общие", with V1
        // as child 0 and V2 as child 1.
        QTreeWidgetItem* section = f.tree->topLevelItem(1);
        f.tree->setCurrentItem(section);
        QTest::keyClick(f.tree, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible()); // a section cannot be chosen
        f.tree->setCurrentItem(section->child(0));
        // The help label follows the current item and takes the tooltip background.
        EXPECT_EQ(f.lbHelp->text(), QStringLiteral("[V1] :  Help\nmore\nmore2"));
        EXPECT_EQ(f.lbHelp->backgroundRole(), QPalette::ToolTipBase);
        QTest::keyClick(f.tree, Qt::Key_Return);
    });
    // Choose returns the chosen name in square brackets, ready to be put into a text.
    EXPECT_EQ(form.Choose(doc), QStringLiteral("[V1]"));

    // The same form object is reused. The single top-level item proves the tree is built again
    // from the new list and does not keep the old items.
    doc.Variables = QStringList{QStringLiteral("Другой"), QStringLiteral("\tW|Иной")};
    modal.Next<TVarForm>([](TVarForm& f) {
        EXPECT_EQ(f.tree->topLevelItemCount(), 1);
        // A double click chooses just as Return does.
        emit f.tree->itemDoubleClicked(f.tree->topLevelItem(0)->child(0), 0);
    });
    EXPECT_EQ(form.Choose(doc), QStringLiteral("[W]"));
}

TEST(DesignDialogsTest, OptionsAreWrittenBackOnlyOnOk)
{
    TDocument doc;
    // Margins are stored as the shown value times 1000. So 2000 shows as "2", and on OK "1,5"
    // becomes 1500, "0.25" becomes 250, and "0,0005" becomes 1 after rounding. Both comma and
    // point are accepted.
    doc.MarginTop = 2000;
    doc.Designer.FontStyle = 4 | 2; // underline cannot be set here
    TOptForm form;
    ModalScript modal;
    modal.Next<TOptForm>([](TOptForm& f) {
        // Edit opens on the page index it is given.
        EXPECT_EQ(f.pc->currentIndex(), TOptForm::pgSheet);
        EXPECT_EQ(f.edTop->text(), QStringLiteral("2"));
        Set(f, "edTop", QStringLiteral("1,5"));
        f.rbLandscape->setChecked(true);
        // Escape makes Edit return false. Neither the margin nor the landscape choice reaches the
        // document.
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Edit(doc, TOptForm::pgSheet));
    EXPECT_EQ(doc.MarginTop, 2000);
    EXPECT_EQ(doc.ActivePage()->O, 0);

    modal.Next<TOptForm>([](TOptForm& f) {
        EXPECT_EQ(f.pc->currentIndex(), TOptForm::pgCommon);
        Set(f, "edName", QStringLiteral("Ведомость"));
        Set(f, "edTop", QStringLiteral("1,5"));
        Set(f, "edBottom", QStringLiteral("0.25"));
        Set(f, "edLeft", QStringLiteral("0,0005"));
        // A font size that is no number does not hold the dialog open, unlike a margin. FontSize
        // ends as 10.
        Set(f, "edFontSize", QStringLiteral("abc"));
        f.cbFrame->setChecked(true);
        f.rbGrid8->setChecked(true);
        f.rbLandscape->setChecked(true);
        f.cbHeaderFirst->setChecked(true);
        f.rbLat->setChecked(true);
        SaveScreenshot(&f, QStringLiteral("design-options"));
        Ok(f);
    });
    ASSERT_TRUE(form.Edit(doc, TOptForm::pgCommon));
    EXPECT_EQ(doc.NameDocument(), QStringLiteral("Ведомость"));
    EXPECT_EQ(doc.MarginTop, 1500);
    EXPECT_EQ(doc.MarginBottom, 250);
    EXPECT_EQ(doc.MarginLeft, 1);
    EXPECT_EQ(doc.Designer.FontSize, 10);
    EXPECT_EQ(doc.Designer.FrameTyp, 15);
    EXPECT_EQ(doc.Designer.GridSize, 8);
    // Of the starting bits 4|2, only 2 survives OK.
    EXPECT_EQ(doc.Designer.FontStyle, 2);
    EXPECT_FALSE(doc.Designer.BandNameRus);
    EXPECT_EQ(doc.ActivePage()->O, 1);
    EXPECT_TRUE(doc.ActivePage()->F);
}

// A margin that fails to parse keeps the dialog open after OK and shows an error naming the field
// and the text. The name typed in the same session is not written either, so nothing is applied in
// part.
TEST(DesignDialogsTest, OptionsRefuseAMarginThatIsNoNumber)
{
    TDocument doc;
    TOptForm form;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Поле \"Справа\": \"1,5см\" не является числом"));
    ModalScript modal;
    modal.Next<TOptForm>([](TOptForm& f) {
        Set(f, "edRight", QStringLiteral("1,5см"));
        Set(f, "edName", QStringLiteral("X"));
        Ok(f);
        EXPECT_TRUE(f.isVisible());
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Edit(doc, TOptForm::pgCommon));
    EXPECT_EQ(doc.StoredNameDocument(), QString());
}

TEST(DesignDialogsTest, TextEditorChecksAllFieldsBeforeApplyingAny)
{
    TDocument doc;
    TView v(vtText, &doc);
    v.SetBounds(QRect(10, 20, 30, 40));
    v.M = {QStringLiteral("old")};
    TEditorForm form;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Error).Details(QStringLiteral("Поле \"X\": \"12a\" не является целым числом"));
    // After the X error, two more errors are expected: one for width -5 and one for height 0. Both
    // size fields must be positive.
    msgs.Expect(MsgKind::Error).Times(2);
    ModalScript modal;
    modal.Next<TEditorForm>([&](TEditorForm& f) {
        f.Memo->setPlainText(QStringLiteral("new\nlines"));
        f.cbStretch->setChecked(true);
        // Each pass first resets all three fields to valid values and then spoils one, so each
        // refusal comes from that single field.
        for (auto [field, text] : {std::pair{"edX", "12a"}, {"edDX", "-5"}, {"edDY", "0"}}) {
            Set(f, "edX", QStringLiteral("12"));
            Set(f, "edDX", QStringLiteral("30"));
            Set(f, "edDY", QStringLiteral("40"));
            Set(f, field, QString::fromLatin1(text));
            // Ctrl+Return from whichever widget has focus acts as OK.
            QTest::keyClick(f.focusWidget(), Qt::Key_Return, Qt::ControlModifier);
            EXPECT_TRUE(f.isVisible()) << field;
            EXPECT_EQ(v.M, QStringList{QStringLiteral("old")}) << field;
            EXPECT_FALSE(v.SC) << field;
            EXPECT_EQ(v.Bounds(), QRect(10, 20, 30, 40)) << field;
        }
        Set(f, "edDY", QStringLiteral("44"));
        f.cbWordWrap->setChecked(true);
        QTest::keyClick(f.focusWidget(), Qt::Key_Return, Qt::ControlModifier);
    });
    ASSERT_TRUE(form.Edit(v, doc));
    EXPECT_EQ(v.M, (QStringList{QStringLiteral("new"), QStringLiteral("lines")}));
    // X comes from edX (12), Y keeps 20, the width stays 30 and the height takes 44.
    EXPECT_EQ(v.Bounds(), QRect(12, 20, 30, 44));
    EXPECT_TRUE(v.SC);
    EXPECT_TRUE(v.WordWrap());

    modal.Next<TEditorForm>([](TEditorForm& f) {
        // Ctrl+Delete empties the memo. The Escape that follows makes Edit return false and keeps
        // the two lines already applied.
        QTest::keyClick(f.Memo, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_TRUE(f.Memo->toPlainText().isEmpty());
        QTest::keyClick(&f, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.Edit(v, doc));
    EXPECT_EQ(v.M.size(), 2);
}

TEST(DesignDialogsTest, VariableGoesInAtTheCaretAndTheClipboardStaysTheUsers)
{
    TDocument doc;
    doc.Variables = kVariables;
    TView v(vtText, &doc);
    v.SetBounds(QRect(0, 0, 10, 10));
    v.M = {QStringLiteral("Итого: руб.")};
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
    TEditorForm form;
    ModalScript modal;
    modal.Next<TEditorForm>([](TEditorForm& f) {
        QTextCursor c = f.Memo->textCursor();
        c.setPosition(7);
        f.Memo->setTextCursor(c);
        EXPECT_EQ(f.lbCaret->text(), QStringLiteral("1 : 8"));
        // Insert opens the variable form modally. The queued TVarForm step runs inside this key
        // click, so the memo already holds "[V2]" when OK is clicked.
        QTest::keyClick(f.Memo, Qt::Key_Insert);
        SaveScreenshot(&f, QStringLiteral("design-text-editor"));
        Ok(f);
    });
    modal.Next<TVarForm>([](TVarForm& f) {
        // Child 1 of the section "Общие" is V2.
        f.tree->setCurrentItem(f.tree->topLevelItem(1)->child(1));
        QTest::keyClick(f.tree, Qt::Key_Return);
    });
    ASSERT_TRUE(form.Edit(v, doc));
    EXPECT_EQ(v.M, QStringList{QStringLiteral("Итого: [V2]руб.")});
    // The variable is put in without going through the system clipboard, so the user's text is
    // still there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("the user's own"));
}

// A picture from another folder is copied beside the template and stored
// by its name, so the template loads what the designer showed.
TEST(DesignDialogsTest, PictureEditorTakesThePictureIntoTheTemplateFolderAndTheStretchBit)
{
    // dir holds the template, and other holds the source picture that has to be copied beside it.
    QTemporaryDir dir, other;
    QString file = other.filePath(QStringLiteral("logo.png"));
    // Writes a red picture, width by 7 pixels, to the current file. The ASSERT inside returns only
    // from this lambda.
    const auto picture = [&](int width) {
        QImage img(width, 7, QImage::Format_RGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(file));
    };
    picture(12);
    // FileChooser is a static hook that every editor shares. It is kept here and put back at the
    // end so later tests get the previous chooser.
    const TGEditorForm::TFileChooser saved = TGEditorForm::FileChooser();
    TGEditorForm::FileChooser() = [&](QWidget*) { return file; };
    TDocument doc;
    // The template's save name decides which folder the picture is copied into.
    doc.NameSaveFile = dir.filePath(QStringLiteral("t.dcf"));
    TView& v = *doc.ActivePage()->AddView(std::make_unique<TView>(vtPicture, &doc));
    v.SetBounds(QRect(1, 2, 80, 80));
    TGEditorForm form;
    ModalScript modal;
    ScriptedMessages msgs;
    const auto load = [&](bool stretch) {
        modal.Next<TGEditorForm>([&](TGEditorForm& f) {
            QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("btLoad")), Qt::LeftButton);
            f.cbStretch->setChecked(stretch);
            Set(f, "edX", QStringLiteral("5"));
            Ok(f);
        });
        ASSERT_TRUE(form.Edit(v));
    };
    for (const bool stretch : {false, true}) { // the second time the copy is there: no question
        load(stretch);
        EXPECT_EQ(v.M, QStringList{QStringLiteral("logo.png")});
        // 12 by 7 is the first picture written, loaded from the copy.
        EXPECT_EQ(v.Picture.size(), QSize(12, 7));
        EXPECT_EQ(v.X, 5);
        // Bit 512 of A is clear exactly when stretch was checked.
        EXPECT_EQ((v.A & 512) != 0, !stretch) << stretch;
    }
    // Another picture of that name replaces the copy only when the clerk agrees.
    picture(5);
    // The answer No keeps the existing 12-pixel-wide copy.
    msgs.Expect(MsgKind::Question).Containing(QStringLiteral("Заменить рисунок logo.png?")).No();
    load(true);
    EXPECT_EQ(v.Picture.size(), QSize(12, 7));
    msgs.Expect(MsgKind::Question).Yes();
    load(true);
    // An empty name saves to NameSaveFile, so the template lands in dir beside its picture.
    doc.SaveToFile(QString());
    TDocument back;
    back.LoadFromFile(doc.NameSaveFile);
    EXPECT_EQ(back.Page(0)->View(0)->Picture.size(), QSize(5, 7)) << "what the designer showed";
    // A file that is no picture changes nothing.
    file = other.filePath(QStringLiteral("notes.txt"));
    // Text bytes under a new name, so the editor has to reject the contents and not just a missing
    // file.
    WriteFileBytes(file, "text");
    msgs.Expect(MsgKind::Error).Containing(QStringLiteral("Файл не является рисунком"));
    load(true);
    EXPECT_EQ(v.M, QStringList{QStringLiteral("logo.png")});
    TGEditorForm::FileChooser() = saved;
}

} // namespace
