/*
 * Checks the text helpers on Cyrillic and Latin input: wildcard matching, 1-based searching, DOS
 * code page decoding, character-set replacement, cutting and padding, hex formatting and Russian
 * plural forms. Each test calls the helpers directly and compares the result with literal UTF-8
 * expectations built through S().
 */
#include "foundation/Funcs.h"
#include "platform/Codec.h"
#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

namespace {
QString S(const char* utf8) { return QString::fromUtf8(utf8); }
} // namespace

namespace {
struct WildCase {
    const char* name;
    const char* s;
    const char* mask;
    bool ignoreCase;
    bool match;
};

class MatchWildTest : public ::testing::TestWithParam<WildCase> {};
} // namespace

// Semantics fixed by the cases: '*' matches any run of characters, the empty run and '/' included,
// and "**" counts as one '*'. '?' needs exactly one character, brackets are plain characters, and
// an empty mask matches only an empty name. Ignoring case also covers Cyrillic, "ё" included.
TEST_P(MatchWildTest, Matches)
{
    const WildCase& c = GetParam();
    EXPECT_EQ(MatchWild(S(c.s), S(c.mask), c.ignoreCase), c.match) << c.s << " vs " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(Funcs, MatchWildTest,
    ::testing::Values(WildCase{"LowerNameUpperMaskIgnoringCase", "x.db", "*.DB", true, true},
        WildCase{"LowerNameUpperMaskCaseSensitive", "x.db", "*.DB", false, false},
        WildCase{"CyrillicIgnoringCase", "отчёт.txt", "ОТЧЁТ.*", true, true},
        WildCase{"DoubleStarIsOneStar", "abc.db", "a**.db", false, true},
        WildCase{"DoubleStarAloneMatchesEmpty", "", "**", false, true}, WildCase{"BothEmpty", "", "", false, true},
        WildCase{"StarMatchesEmpty", "", "*", false, true}, WildCase{"EmptyNameAgainstMask", "", "a*", false, false},
        WildCase{"EmptyMaskAgainstName", "abc", "", false, false},
        WildCase{"QuestionIsOneChar", "abc", "a?c", false, true},
        WildCase{"QuestionNeedsAChar", "ac", "a?c", false, false}, WildCase{"EndMustMatch", "abc", "a*b", false, false},
        WildCase{"StarInTheMiddle", "abXYZc", "ab*c", false, true},
        WildCase{"StarTakesEmptyRun", "abc", "ab*c", false, true},
        WildCase{"BacktrackingOverRepeats", "aXbXbc", "a*bc", false, true},
        WildCase{"SeveralStars", "SR.DB-journal", "S*.*-*", false, true},
        WildCase{"StarCrossesSlash", "dir/sub/x.db", "*.db", false, true},
        WildCase{"BracketsAreLiteral", "[a].txt", "[a].*", false, true},
        WildCase{"BracketsAreNoSet", "a.txt", "[a].*", false, false},
        WildCase{"EqualTextWithWildcardChars", "a*?", "a*?", false, true},
        WildCase{"DotStarDotNeedsADot", "README", "*.*", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Positions are 1-based and 0 means not found. In "abcabc", "bc" searched from 5 is found at 5,
// but searched from 6 only one character is left, so the result is 0. An empty needle also gives
// 0, and a start below 1 is treated as 1.
TEST(FuncsStr, FindSubStrFrom)
{
    EXPECT_EQ(FindSubStrFrom(S("b"), S("abcabc"), 1), 2);
    EXPECT_EQ(FindSubStrFrom(S("b"), S("abcabc"), 3), 5);
    EXPECT_EQ(FindSubStrFrom(S("b"), S("abcabc"), -4), 2) << "a start below 1 counts as 1";
    EXPECT_EQ(FindSubStrFrom(S("bc"), S("abcabc"), 6), 0) << "too few characters remain";
    EXPECT_EQ(FindSubStrFrom(S("bc"), S("abcabc"), 5), 5);
    EXPECT_EQ(FindSubStrFrom(S("x"), S("abc"), 1), 0);
    EXPECT_EQ(FindSubStrFrom(S(""), S("abc"), 1), 0);
    EXPECT_EQ(FindSubStrFrom(S("a"), S(""), 1), 0);
    EXPECT_EQ(FindSubStrFrom(S("a"), S("abc"), 100), 0);
    EXPECT_EQ(FindSubStr(S("B"), S("abc")), 0) << "case counts";
    // PosText ignores case and keeps "ё" distinct from "е", so "ё" in "ЕЁ" is found at position 2.
    EXPECT_EQ(PosText(S("Б"), S("абв")), 2);
    EXPECT_EQ(PosText(S("ё"), S("ЕЁ")), 2);
    EXPECT_EQ(PosText(S("x"), S("абв")), 0);
    EXPECT_EQ(UpperStr(S("ёжик Ab")), S("ЁЖИК AB"));
}

TEST(FuncsStr, OemToAnsiDecodesDosText)
{
    // "Привет" in CP866.
    const QByteArray dos("\x8F\xE0\xA8\xA2\xA5\xE2", 6);
    // Decoding the bytes as CP1251 first and passing the resulting QString gives the same text, so
    // the QString overload goes back to the original bytes before decoding them as CP866.
    EXPECT_EQ(OemToAnsiStr(dos), S("Привет"));
    EXPECT_EQ(OemToAnsiStr(FromCp1251(dos)), S("Привет"));
    EXPECT_EQ(OemToAnsiStr(QString()), QString());
}

TEST(FuncsStr, CharSetRoutines)
{
    QString s = S("a-b_c d");
    // Every character from the set is replaced with the set's first character, here the blank; an
    // empty set changes nothing.
    ReplaceCharsWithFirst(s, S(" -_"));
    EXPECT_EQ(s, S("a b c d"));
    QString unchanged = S("abc");
    ReplaceCharsWithFirst(unchanged, QString());
    EXPECT_EQ(unchanged, S("abc"));
    EXPECT_EQ(CountCharsOf(S("1.234,5"), S(".,")), 2);
    EXPECT_EQ(CountCharsOf(S("abc"), QString()), 0);

    const QString original = S("текст");
    // The copy must equal the original but own a separate buffer, so its data pointer differs from
    // the original's.
    const QString copy = MakeUniqueCopy(original);
    EXPECT_EQ(copy, original);
    EXPECT_NE(copy.constData(), original.constData());
}

TEST(FuncsStr, LeftRightAndPadding)
{
    EXPECT_EQ(LeftStr(S("abcdef"), 2), S("ab"));
    EXPECT_EQ(RightStr(S("abcdef"), 2), S("ef"));
    EXPECT_EQ(LeftStr(S("ab"), 5), S("ab"));
    // A negative count gives an empty string.
    EXPECT_EQ(LeftStr(S("ab"), -1), QString()) << "not the whole text, as Qt's left() would give";
    EXPECT_EQ(RightStr(S("ab"), 0), QString());

    // Text is right-aligned with blanks by default and left-aligned when the last argument is
    // true. Text longer than the width is cut to its first characters either way, so "123456" at
    // width 3 gives "123".
    EXPECT_EQ(PadString(S("12"), 5), S("   12"));
    EXPECT_EQ(PadString(S("12"), 5, QLatin1Char('*'), true), S("12***"));
    EXPECT_EQ(PadString(S("123456"), 3), S("123")) << "cut to the first characters";
    EXPECT_EQ(PadString(S("123456"), 3, QLatin1Char(' '), true), S("123"));
    EXPECT_EQ(PadString(S("abc"), 0), QString());

    // Integers are zero-padded as text, so -7 turns into "0-7" with the sign kept in place, and
    // strings are cut to the width. Doubles, booleans, empty and null values and dates raise
    // EConvertError with a fixed message.
    EXPECT_EQ(Pad0(Variant(7), 3), S("007"));
    EXPECT_EQ(Pad0(Variant(static_cast<uint8_t>(42)), 4), S("0042"));
    EXPECT_EQ(Pad0(Variant(S("12345")), 3), S("123"));
    EXPECT_EQ(Pad0(Variant(-7), 3), S("0-7"));
    for (const Variant& bad : {Variant(1.5), Variant(true), Variant(), Variant::Null(), Variant::FromDate(45000)}) {
        try {
            Pad0(bad, 3);
            ADD_FAILURE() << "no error for " << Variant::TypeName(bad.Type()).toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), S("Pad0: Неверный тип данных"));
        }
    }
}

TEST(FuncsStr, PercentAndHex)
{
    EXPECT_EQ(DoublePercentSigns(S("50% of %d")), S("50%% of %%d"));
    // The result is always 8 uppercase hex digits of the 32-bit two's complement value, so -1
    // gives FFFFFFFF and INT32_MIN gives 80000000.
    EXPECT_EQ(IntToHex8(255), S("000000FF"));
    EXPECT_EQ(IntToHex8(-1), S("FFFFFFFF"));
    EXPECT_EQ(IntToHex8(INT32_MIN), S("80000000"));
    EXPECT_EQ(IntToHex8(0x7ABCDEF0), S("7ABCDEF0"));
}

TEST(FuncsStr, PluralRuFollowsTheLastDigits)
{
    // The form follows the last digits: endings 11 to 14 take the third form, as do 111 and 14.
    // Otherwise a last digit of 1 takes the first form, 2 to 4 the second (204), and anything else
    // the third. Negative numbers go by their digits, so -1 takes the first form, and INT64_MIN
    // ends in 8 and takes the third.
    const struct {
        qint64 n;
        const char* word;
    } cases[] = {{0, "записей"}, {1, "запись"}, {2, "записи"}, {5, "записей"}, {11, "записей"}, {14, "записей"},
        {21, "запись"}, {22, "записи"}, {111, "записей"}, {204, "записи"}, {-1, "запись"}, {INT64_MIN, "записей"}};
    for (const auto& c : cases)
        EXPECT_EQ(PluralRu(c.n, S("запись"), S("записи"), S("записей")), QString::fromUtf8(c.word)) << c.n;
}
