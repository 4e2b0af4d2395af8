/*
 * Checks how typed field texts become numbers and dates, and how fields behave as the user types
 * and leaves them. FieldFloat, FieldInteger and FieldDate either return a value or throw an
 * Exception whose message is a title and details joined by '|'. FilterTypedChars and FieldCaption
 * are tried on real QLineEdits in a QFormLayout. A date edit from MakeDateEdit is then driven
 * through a table of clicks, keys and ways of leaving. The date cases need ShowActive to succeed
 * first, because they check which widget holds the focus after each key.
 */
#include "foundation/ui/edits/FieldValues.h"
#include "UiTestHelpers.h"
#include "foundation/ui/edits/DateEdit.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

namespace {

// Returns the message of the Exception that f throws, or the marker "(no error)" when f returns
// normally; exceptions of other types are not caught here.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

TEST(FieldValues, TypedTextsConvertOrNameTheFieldInRussian)
{
    // Blanks are dropped, including the gap between thousands, and a comma or a dot serves as the
    // decimal mark: " 95 000,5 " reads as 95000.5.
    EXPECT_DOUBLE_EQ(FieldFloat(QStringLiteral(" 95 000,5 "), QStringLiteral("Оклад")), 95000.5);
    EXPECT_DOUBLE_EQ(FieldFloat(QStringLiteral("12.25"), QStringLiteral("Оклад")), 12.25);
    EXPECT_EQ(FieldInteger(QStringLiteral("-5"), QStringLiteral("X")), -5);
    // Dates are read day first, so "09.12.2026" is 9 December 2026.
    EXPECT_EQ(FieldDate(QStringLiteral("09.12.2026"), QStringLiteral("Дата")), EncodeDate(2026, 12, 9));
    // Each row pairs a read that must throw with its exact message. FieldAt(name, 3) names the
    // field as "Сумма, строка 3". An empty name drops the "Поле" prefix, a '|' in the typed text
    // shows up doubled, and RequirePeriod names the end before the start.
    const struct {
        std::function<void()> read;
        const char* message;
    } refused[] = {
        {[] { FieldFloat(QStringLiteral("27O93"), FieldAt(QStringLiteral("Сумма"), 3)); },
            "Неверное значение|Поле \"Сумма, строка 3\": \"27O93\" не является числом"},
        {[] { FieldInteger(QStringLiteral("x-5"), QStringLiteral("X")); },
            "Неверное значение|Поле \"X\": \"x-5\" не является целым числом"},
        {[] { FieldDate(QStringLiteral("32"), QStringLiteral("Дата")); },
            "Неверное значение|Поле \"Дата\": \"32\" не является датой (ДД.ММ.ГГГГ)"},
        {[] { FieldFloat(QStringLiteral("a|b"), QString()); }, "Неверное значение|\"a||b\" не является числом"},
        {[] { RequireNotNegative(-95000, QStringLiteral("Оклад")); },
            "Неверное значение|Поле \"Оклад\": значение не может быть отрицательным"},
        {[] { RequirePeriod(EncodeDate(2026, 12, 31), EncodeDate(2026, 1, 1), QStringLiteral("Налоговый год")); },
            "Неверный период|Налоговый год: конец периода 01.01.2026 раньше его начала 31.12.2026"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(ErrorOf(r.read), QString::fromUtf8(r.message));
    // Zero is not negative, so RequireNotNegative lets it pass.
    EXPECT_EQ(ErrorOf([] { RequireNotNegative(0, QStringLiteral("Оклад")); }), "(no error)");
    // An end of 0 means an open period, so no order is checked against the start.
    EXPECT_EQ(ErrorOf([] { RequirePeriod(EncodeDate(2026, 1, 1), 0, QStringLiteral("Год")); }), "(no error)")
        << "an open end is no error";
}

// FieldCaption gives the field's form label without its trailing colon or '&' mark, also when the
// field sits inside a layout added as a row.
TEST(FieldValues, AFieldIsNamedByItsLabelAndRefusesLettersAsTheyAreTyped)
{
    QDialog dialog;
    auto* form = new QFormLayout(&dialog);
    auto* salary = new QLineEdit(&dialog);
    auto* inRow = new QLineEdit(&dialog);
    auto* row = new QHBoxLayout;
    row->addWidget(inRow);
    form->addRow(QStringLiteral("Оклад:"), salary);
    form->addRow(QStringLiteral("&Ставка"), row);
    EXPECT_EQ(FieldCaption(salary), QStringLiteral("Оклад"));
    EXPECT_EQ(FieldCaption(inRow), QStringLiteral("Ставка")) << "a field inside a row of the form";

    // Each case types its text key by key into the salary edit and expects only the kept
    // characters. Float drops the letter O from "27O93,5", one beep. Integer drops 'a' and '.'
    // from "-1a2.5", two beeps. Date keeps digits, dots and '/'. Text keeps everything.
    const struct {
        TypedKind kind;
        const char* typed;
        const char* kept;
    } cases[] = {
        {TypedKind::Float, "27O93,5", "2793,5"},
        {TypedKind::Integer, "-1a2.5", "-125"},
        {TypedKind::Date, "09x.12/2026", "09.12/2026"},
        {TypedKind::Text, "27O", "27O"},
    };
    for (const auto& c : cases) {
        salary->clear();
        // The filter kind is set anew on the same edit for each case.
        FilterTypedChars(salary, c.kind);
        BeepCounter beeps;
        for (QChar ch : QString::fromUtf8(c.typed))
            QTest::keyClick(salary, ch.toLatin1());
        EXPECT_EQ(salary->text(), QString::fromUtf8(c.kept)) << c.typed;
        // Each refused key must beep exactly once, so the beeps equal the number of characters
        // dropped.
        EXPECT_EQ(beeps.count, QString::fromUtf8(c.typed).size() - QString::fromUtf8(c.kept).size()) << c.typed;
    }
}

// One table for every date field of the program: where the clerk clicks,
// what he types and how he leaves.
TEST(FieldValues, ADateFieldTakesTheWholeTypedDateFromAnyPlace)
{
    QDialog dialog;
    auto* form = new QFormLayout(&dialog);
    auto* before = new QLineEdit(&dialog);
    Tyq_DateEdit* date = MakeDateEdit(&dialog, "edDateOrder");
    auto* after = new QLineEdit(&dialog);
    form->addRow(QStringLiteral("Номер"), before);
    form->addRow(QStringLiteral("Дата приказа"), date);
    form->addRow(QStringLiteral("Сумма"), after);
    ASSERT_TRUE(ShowActive(&dialog));
    auto* line = date->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // x(chars) is a pixel just inside the character after the first chars characters of the shown
    // text, counted from the left of the contents plus 3, plus 1 more. With at = {1, 4, 8} on
    // "09.12.2026" it lands in the day, the month and the year.
    const auto x = [&](int chars) {
        return line->contentsRect().left() + 3 + line->fontMetrics().horizontalAdvance(line->text().left(chars)) + 1;
    };
    // ClickDay, ClickMonth and ClickYear are 0, 1 and 2, which index at[]. ClickPastEnd clicks 8
    // px short of the right edge, past the text. TabIn arrives by Tab from the field before.
    enum Way { ClickDay, ClickMonth, ClickYear, ClickPastEnd, TabIn };
    const char* const refused
        = "Неверное значение|Поле \"Дата приказа\": \"32.13.2026\" не является датой (ДД.ММ.ГГГГ)";
    // Worked rows: "1.5.26" is padded and completed to "01.05.2026". Leaving with nothing typed
    // keeps the date. Escape brings back 09.12.2026 and keeps the focus in the field. Backspace
    // over the selected date leaves " ", which reads as value 0. "32.13.2026" is refused, keeps
    // the focus and shows the error.
    const struct {
        Way in;
        const char* typed; // "\b" Backspace
        Qt::Key leave; // Qt::Key_unknown: stays
        Qt::KeyboardModifiers mods;
        const char* shown;
        QWidget* focus;
        const char* message;
    } cases[] = {
        {ClickDay, "16.11.2026", Qt::Key_Tab, {}, "16.11.2026", after, nullptr},
        {ClickMonth, "16.11.2026", Qt::Key_Tab, {}, "16.11.2026", after, nullptr},
        {ClickYear, "31.12.2027", Qt::Key_Tab, {}, "31.12.2027", after, nullptr},
        {ClickPastEnd, "16112026", Qt::Key_Backtab, Qt::ShiftModifier, "16.11.2026", before, nullptr},
        {TabIn, "1.5.26", Qt::Key_Tab, {}, "01.05.2026", after, nullptr},
        {TabIn, "", Qt::Key_Tab, {}, "09.12.2026", after, nullptr},
        {TabIn, "", Qt::Key_Backtab, Qt::ShiftModifier, "09.12.2026", before, nullptr},
        {ClickMonth, "16.1", Qt::Key_Escape, {}, "09.12.2026", date, nullptr},
        {ClickMonth, "31.12.2027", Qt::Key_Escape, {}, "09.12.2026", date, nullptr},
        {ClickDay, "\b", Qt::Key_Tab, {}, " ", after, nullptr},
        {ClickMonth, "32.13.2026", Qt::Key_Tab, {}, "32.13.2026", date, refused},
        {ClickYear, "32.13.2026", Qt::Key_Return, {}, "32.13.2026", date, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("way %1, typed \"%2\"").arg(c.in).arg(QString::fromUtf8(c.typed)).toStdString());
        // Every case starts from 9 December 2026 with the focus in the field before, so the focus
        // enters the date edit only by the way under test.
        date->SetValue(EncodeDate(2026, 12, 9));
        before->setFocus(Qt::OtherFocusReason);
        ScriptedMessages msgs;
        // Only refused cases expect an error, and only its details, after the '|', are checked.
        if (c.message)
            msgs.Expect(MsgKind::Error).Details(QString::fromUtf8(c.message).section(QLatin1Char('|'), 1));
        if (c.in == TabIn) {
            QTest::keyClick(before, Qt::Key_Tab);
        } else {
            const int at[] = {1, 4, 8};
            const int px = c.in == ClickPastEnd ? line->width() - 8 : x(at[c.in]);
            QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(px, line->height() / 2));
        }
        ASSERT_TRUE(date->hasFocus());
        // However the focus arrives, the whole date is selected, so the first typed key replaces
        // it.
        EXPECT_EQ(line->selectedText(), QStringLiteral("09.12.2026")) << "the focus selects the whole date";
        for (QChar ch : QString::fromUtf8(c.typed))
            if (ch == QLatin1Char('\b'))
                QTest::keyClick(date, Qt::Key_Backspace);
            else
                QTest::keyClick(date, ch.toLatin1());
        // The leaving key goes to whichever widget holds the focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), c.leave, c.mods);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(QApplication::focusWidget(), c.focus);
        // The value is checked only when the date was accepted and the focus left the field: blank
        // text means 0, otherwise the shown text is read back with StrToDate.
        if (!c.message && c.focus != date) {
            EXPECT_EQ(date->Value(),
                QString::fromUtf8(c.shown).trimmed().isEmpty() ? 0 : StrToDate(QString::fromUtf8(c.shown)));
        }
        // A refused date leaves the stored value at the starting date, and Escape restores the
        // text.
        if (c.message) {
            EXPECT_EQ(date->Value(), EncodeDate(2026, 12, 9)) << "nothing taken";
            QTest::keyClick(date, Qt::Key_Escape);
            EXPECT_EQ(line->text(), QStringLiteral("09.12.2026"));
        }
    }
    date->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(date->calendarWidget()->isVisible()) << "Alt+Down opens the calendar";
}

} // namespace
