/*
 * String helpers over QString that count positions from 1 and use 0 for "not found", turn CP866
 * text into QString through the platform codec, pad or cut fixed-width fields, match wildcard
 * masks and pick a Russian plural form. The functions keep no state. FindSubStr is FindSubStrFrom
 * started at position 1, and Pad0 formats through PadString.
 */
#include "foundation/StrFuncs.h"

#include "platform/Codec.h"
#include "platform/Exceptions.h"
#include "platform/SysUtils.h"
#include "platform/Variant.h"

int FindSubStrFrom(const QString& Sub, const QString& S, int Start)
{
    if (Start < 1)
        Start = 1;
    // When Sub cannot fit in what is left of S from Start, the result is 0 and indexOf is never
    // called.
    if (Sub.isEmpty() || S.isEmpty() || S.size() - (Start - 1) < Sub.size())
        return 0;
    // indexOf counts from 0 and gives -1 when Sub is absent, so adding 1 gives the 1-based
    // position or 0. For example, Sub "b" in "abc" from Start 1 gives 1 + 1 = 2.
    return static_cast<int>(S.indexOf(Sub, Start - 1, Qt::CaseSensitive)) + 1;
}

int FindSubStr(const QString& Sub, const QString& S) { return FindSubStrFrom(Sub, S, 1); }

int PosText(const QString& Sub, const QString& S)
{
    if (Sub.isEmpty())
        return 0;
    // Both texts are upper-cased before the search, so case is ignored by QString's Unicode
    // mapping, and indexOf's -1 for "absent" becomes 0.
    return static_cast<int>(S.toUpper().indexOf(Sub.toUpper())) + 1;
}

QString UpperStr(const QString& S) { return S.toUpper(); }

QString OemToAnsiStr(const QByteArray& S) { return FromCp866(S); }

// The text is encoded to CP1251 bytes, and those bytes are then read as CP866. An empty text skips
// both conversions.
QString OemToAnsiStr(const QString& S) { return S.isEmpty() ? QString() : FromCp866(ToCp1251(S)); }

void ReplaceCharsWithFirst(QString& S, const QString& Chars)
{
    if (Chars.isEmpty())
        return;
    const QChar first = Chars.at(0);
    for (QChar& c : S)
        if (Chars.contains(c))
            c = first;
}

int CountCharsOf(const QString& S, const QString& Chars)
{
    int n = 0;
    for (const QChar c : S)
        if (Chars.contains(c))
            ++n;
    return n;
}

// The QString is built from the raw character buffer, so it gets storage of its own instead of an
// implicitly shared copy.
QString MakeUniqueCopy(const QString& S) { return QString(S.constData(), S.size()); }

QString LeftStr(const QString& S, int N) { return N <= 0 ? QString() : S.left(N); }

QString RightStr(const QString& S, int N) { return N <= 0 ? QString() : S.right(N); }

QString PadString(const QString& S, int Len, QChar PadChar, bool PadRight)
{
    if (Len <= 0)
        return QString();
    // A text of Len characters or more is only cut, never padded: PadString("12345", 3, '0') gives
    // "123".
    if (S.size() >= Len)
        return S.left(Len);
    // With S "7", Len 3 and '0', fill is "00". The result is "007", or "700" with PadRight.
    const QString fill(Len - S.size(), PadChar);
    return PadRight ? S + fill : fill + S;
}

QString Pad0(const Variant& Value, int Len)
{
    // Every integer kind is taken, not only the two the old code named: a
    // short or a long number is as good a number as an int.
    if (!Value.IsOrdinal() && !Value.IsString())
        throw EConvertError(QStringLiteral("Pad0: Неверный тип данных"));
    return PadString(Value.AsString(), Len, QLatin1Char('0'));
}

QString DoublePercentSigns(const QString& S)
{
    QString r = S;
    r.replace(QLatin1Char('%'), QLatin1String("%%"));
    return r;
}

QString IntToHex8(int32_t Value)
{
    return QStringLiteral("%1").arg(static_cast<uint32_t>(Value), 8, 16, QLatin1Char('0')).toUpper();
}

bool MatchWild(const QString& S, const QString& Mask, bool IgnoreCase)
{
    if (Mask == S)
        return true;
    QString m = Mask;
    while (m.contains(QLatin1String("**")))
        m.replace(QLatin1String("**"), QLatin1String("*"));
    if (m == QLatin1String("*"))
        return true;
    if (S.isEmpty() || m.isEmpty())
        return false;
    const QString s = IgnoreCase ? S.toUpper() : S;
    if (IgnoreCase)
        m = m.toUpper();

    // Greedy scan; on a mismatch the last "*" takes one more character.
    qsizetype si = 0, mi = 0, starMi = -1, starSi = 0;
    while (si < s.size()) {
        if (mi < m.size() && m[mi] == QLatin1Char('*')) {
            starMi = mi++;
            starSi = si;
        } else if (mi < m.size() && (m[mi] == QLatin1Char('?') || m[mi] == s[si])) {
            ++mi;
            ++si;
        } else if (starMi >= 0) {
            mi = starMi + 1;
            si = ++starSi;
        } else {
            return false;
        }
    }
    // Trailing stars may match nothing, so they are skipped before checking that the whole mask
    // was consumed.
    while (mi < m.size() && m[mi] == QLatin1Char('*'))
        ++mi;
    return mi == m.size();
}

QString PluralRu(qint64 n, const QString& one, const QString& few, const QString& many)
{
    // The sign is dropped so that -21 picks the same form as 21. The teens 11 to 14 are tested
    // before the last digit, so 112 gives many and 122 gives few.
    int last2 = int(n % 100);
    if (last2 < 0)
        last2 = -last2;
    const int last = last2 % 10;
    if (last2 >= 11 && last2 <= 14)
        return many;
    if (last == 1)
        return one;
    return last >= 2 && last <= 4 ? few : many;
}
