/*
 * Table tests for the string routines and for the number pictures that FormatFloat applies. In the
 * string tests each row holds a label, a stored call and the expected result, and one loop runs
 * the calls and prints the label on a mismatch. The picture tests pair a picture and a value with
 * the exact text. The last test sends one big table through FormatFloat several times in different
 * orders, because a picture is kept after its first use and state left by one call must not show
 * in another.
 */
#include "store/BaseClassForStringsD7.h"
#include "store/uFormatFloat.h"

#include <gtest/gtest.h>
#include <functional>
#include <iterator>

namespace {
// One object serves every row. It has static storage, so the lambdas in the tables can name it
// without capturing it, and since it is const, only routines callable on a const object can be
// tested through it.
const TBaseClassForStringsQiv S;

// A row for a routine that returns text.
struct TextCase
{
    // Only a label for the failure message. Nothing ties it to the lambda beside it, so keep the
    // two in step when a row is copied.
    const char* routine;
    // Kept as a callable so that the routine runs inside the checking loop, next to its label, and
    // not while the table is being built.
    std::function<QString()> call;
    // Read as UTF-8 before it is compared. Use "" for an empty result, not a null pointer, because
    // the comparison does not tell a null QString from an empty one.
    const char* expected;
};

// The same kind of row for routines whose answer is a position, a count or a yes/no.
struct IntCase
{
    const char* routine;
    // Yes/no routines are wrapped in int() in their rows, so that true and false compare as 1 and
    // 0.
    std::function<int()> call;
    int expected;
};
} // namespace

// Pins down the edge cases of searching and counting: what an empty text, an empty search string
// and a search string longer than the text give.
TEST(Strings, SearchAndCountRoutines)
{
    // Positions count from 0 and -1 means not found, which is also the answer for an empty text or
    // an empty search string. Matching heeds case and spaces. GetKolStr moves on by one character
    // after a match, so "aa" is found in "aaaa" at 0, 1 and 2, which makes 3. CheckSymbolToString
    // asks whether the text consists of the one symbol, while CheckStrSymbol asks whether it holds
    // a character outside the given set: "12a" gives 1 because of the "a". Both give 0 for an
    // empty text.
    const IntCase cases[] = {
        {"SearchStr abcabc ca", [] { return S.SearchStr("abcabc", "ca"); }, 2},
        {"SearchStr abc C", [] { return S.SearchStr("abc", "C"); }, -1},
        {"SearchStr abc abc", [] { return S.SearchStr("abc", "abc"); }, 0},
        {"SearchStr empty S", [] { return S.SearchStr("", "a"); }, -1},
        {"SearchStr empty Sub", [] { return S.SearchStr("abc", ""); }, -1},
        {"SearchStr longer Sub", [] { return S.SearchStr("ab", "abc"); }, -1},
        {"SearchStr no trim", [] { return S.SearchStr(" a", "a "); }, -1},
        {"GetKolStr overlaps", [] { return S.GetKolStr("aaaa", "aa"); }, 3},
        {"GetKolStr equal", [] { return S.GetKolStr("abc", "abc"); }, 1},
        {"GetKolStr longer", [] { return S.GetKolStr("ab", "abc"); }, 0},
        {"GetKolStr empty", [] { return S.GetKolStr("", ""); }, 0},
        {"CheckSymbolToString all", [] { return int(S.CheckSymbolToString("---", '-')); }, 1},
        {"CheckSymbolToString mixed", [] { return int(S.CheckSymbolToString("--+", '-')); }, 0},
        {"CheckSymbolToString empty", [] { return int(S.CheckSymbolToString("", '-')); }, 0},
        {"CheckStrSymbol other", [] { return int(S.CheckStrSymbol("12a", "0123456789")); }, 1},
        {"CheckStrSymbol only given", [] { return int(S.CheckStrSymbol("123", "0123456789")); }, 0},
        {"CheckStrSymbol empty", [] { return int(S.CheckStrSymbol("", "0")); }, 0},
    };
    // EXPECT_EQ does not stop the test, so one run reports every row that fails.
    for (const IntCase& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.routine;
}

// The cutting routines have similar names and differ in which marker they use and whether it
// stays. For "a/b/c", GetDownToNotStr gives what follows the first slash, "b/c", and
// GetDownRightToNotStr what precedes the last, "a/b". DeleteUpToNotStr keeps the marker ("=value")
// and DeleteUpToStr removes it too. When the marker is missing, the Get routines tested for it
// return an empty text, but DeleteUpRightToStr returns the text unchanged.
TEST(Strings, TextRoutines)
{
    // Deleting and replacing work from the left without overlaps: "aaa" without "aa" leaves "a",
    // and with "aa" turned into "b" it becomes "ba". An empty replacement changes nothing, so
    // SearchAndReplaceAllStr cannot be used to delete. Fixed-width routines pad or cut to the
    // width, and RightStr and AddToStrZeroLeft also keep the left end when they cut: "123456" at
    // width 3 gives "123". CenterStr puts the odd space on the right: "ab" in 7 has two spaces
    // before and three after. LeftRightStr shortens the left text first.
    const TextCase cases[] = {
        {"Delete_Str first", [] { return S.Delete_Str("a-b-c", "-"); }, "ab-c"},
        {"Delete_Str none", [] { return S.Delete_Str("abc", "x"); }, "abc"},
        {"Delete_Str empty S", [] { return S.Delete_Str("", "x"); }, ""},
        {"Delete_Str empty Sub", [] { return S.Delete_Str("abc", ""); }, "abc"},
        {"Delete_Right_Str last", [] { return S.Delete_Right_Str("a-b-c", "-"); }, "a-bc"},
        {"Delete_Right_Str same length differs", [] { return S.Delete_Right_Str("abc", "abd"); }, "abc"},
        {"Delete_Right_Str equal", [] { return S.Delete_Right_Str("abc", "abc"); }, ""},
        {"Delete_Right_Str longer", [] { return S.Delete_Right_Str("ab", "abc"); }, "ab"},
        {"DeleteAllStr aaaa", [] { return S.DeleteAllStr("aaaa", "aa"); }, ""},
        {"DeleteAllStr aaa", [] { return S.DeleteAllStr("aaa", "aa"); }, "a"},
        {"DeleteAllStr equal", [] { return S.DeleteAllStr("ab", "ab"); }, ""},
        {"DeleteAllStr empty Sub", [] { return S.DeleteAllStr("ab", ""); }, "ab"},
        {"DeleteAllStr case", [] { return S.DeleteAllStr("aAa", "a"); }, "A"},
        {"Replace time", [] { return S.SearchAndReplaceAllStr("12:30:15", ":", "_"); }, "12_30_15"},
        {"Replace empty replacement", [] { return S.SearchAndReplaceAllStr("12:30:15", ":", ""); }, "12:30:15"},
        {"Replace equal", [] { return S.SearchAndReplaceAllStr("ab", "ab", "xyz"); }, "xyz"},
        {"Replace no overlap", [] { return S.SearchAndReplaceAllStr("aaa", "aa", "b"); }, "ba"},
        {"Replace empty S", [] { return S.SearchAndReplaceAllStr("", "a", "b"); }, ""},
        {"Replace longer Find", [] { return S.SearchAndReplaceAllStr("a", "ab", "b"); }, "a"},
        {"GetUpToNotStr", [] { return S.GetUpToNotStr("name.ozra", "."); }, "name"},
        {"GetUpToNotStr none", [] { return S.GetUpToNotStr("name", "x"); }, ""},
        {"GetUpToNotStr same length", [] { return S.GetUpToNotStr("ab", "ab"); }, ""},
        {"AddSymbolsInStr", [] { return S.AddSymbolsInStr("ab", '*', 3); }, "ab***"},
        {"AddSymbolsInStr none", [] { return S.AddSymbolsInStr("ab", '*', 0); }, "ab"},
        {"SearchSubStr", [] { return S.SearchSubStr("x[abc]y", "[", "]"); }, "abc"},
        {"SearchSubStr from start", [] { return S.SearchSubStr("abc]y", "", "]"); }, "abc"},
        {"SearchSubStr no stop", [] { return S.SearchSubStr("x[abc", "[", "]"); }, ""},
        {"SearchSubStr too short", [] { return S.SearchSubStr("[", "[", "]"); }, ""},
        {"DeleteAllSubStrWithout", [] { return S.DeleteAllSubStrWithoutSearchStrings("a(1)b(22)c", "(", ")"); },
         "a()b()c"},
        {"DeleteAllSubStrWithout empty Stop", [] { return S.DeleteAllSubStrWithoutSearchStrings("a(1)", "(", ""); },
         "a(1)"},
        {"DeleteAllSubStrWith", [] { return S.DeleteAllSubStrWithSearchStrings("a(1)b()c(22)d", "(", ")"); },
         "ab()cd"},
        {"GetUpRightToNotStr", [] { return S.GetUpRightToNotStr("a/b/c.txt", "/"); }, "c.txt"},
        {"GetUpRightToNotStr none", [] { return S.GetUpRightToNotStr("abc", "/"); }, ""},
        {"GetDownToNotStr", [] { return S.GetDownToNotStr("a/b/c", "/"); }, "b/c"},
        {"GetDownToNotStr none", [] { return S.GetDownToNotStr("abc", "/"); }, ""},
        {"GetDownRightToNotStr", [] { return S.GetDownRightToNotStr("a/b/c", "/"); }, "a/b"},
        {"GetDownRightToNotStr none", [] { return S.GetDownRightToNotStr("abc", "/"); }, ""},
        {"DeleteUpToNotStr", [] { return S.DeleteUpToNotStr("key=value", "="); }, "=value"},
        {"DeleteUpToStr", [] { return S.DeleteUpToStr("key=value=x", "="); }, "value=x"},
        {"DeleteUpRightToStr", [] { return S.DeleteUpRightToStr("a.b.ozra", "."); }, "a.b"},
        {"DeleteUpRightToStr none", [] { return S.DeleteUpRightToStr("ab", "."); }, "ab"},
        {"InsertStr", [] { return S.InsertStr("abef", "cd", 2); }, "abcdef"},
        {"InsertStr past end", [] { return S.InsertStr("ab", "cd", 9); }, "abcd"},
        {"InfillStr", [] { return S.InfillStr("123456", '*', 4); }, "****56"},
        {"InfillStr more than all", [] { return S.InfillStr("12", '*', 4); }, "**"},
        {"LeftStr pad", [] { return S.LeftStr("ab", 4); }, "ab  "},
        {"LeftStr cut", [] { return S.LeftStr("abcdef", 3); }, "abc"},
        {"RightStr pad", [] { return S.RightStr("ab", 4); }, "  ab"},
        {"RightStr cut keeps the left", [] { return S.RightStr("abcdef", 3); }, "abc"},
        {"CenterStr", [] { return S.CenterStr("ab", 7); }, "  ab   "},
        {"CenterStr longer", [] { return S.CenterStr("abcdef", 3); }, "abc"},
        {"LeftRightStr", [] { return S.LeftRightStr("ab", "yz", 6); }, "ab  yz"},
        {"LeftRightStr right wins", [] { return S.LeftRightStr("abcd", "yz", 5); }, "abcyz"},
        {"LeftRightStr zero", [] { return S.LeftRightStr("ab", "yz", 0); }, ""},
        {"LeftCenterRightStr", [] { return S.LeftCenterRightStr("L", "mid", 11, "R"); }, "L   mid   R"},
        {"LeftCenterRightStr zero", [] { return S.LeftCenterRightStr("L", "mid", 0, "R"); }, ""},
        {"CreateStrSymbols", [] { return S.CreateStrSymbols('-', 3); }, "---"},
        {"AddToStrZeroLeft pad", [] { return S.AddToStrZeroLeft("42", 5); }, "00042"},
        {"AddToStrZeroLeft cut", [] { return S.AddToStrZeroLeft("123456", 3); }, "123"},
        {"InvertStr", [] { return S.InvertStr("abc"); }, "cba"},
        {"DoubleToStrFormat value", [] { return S.DoubleToStrFormat("#,##0.00", "-", 1234.5); }, "1,234.50"},
        {"DoubleToStrFormat zero", [] { return S.DoubleToStrFormat("#,##0.00", "-", 0.0); }, "-"},
    };
    // The expected text is turned into a QString here, so both sides are compared as QStrings and
    // a failure prints both.
    for (const TextCase& c : cases)
        EXPECT_EQ(c.call(), QString::fromUtf8(c.expected)) << c.routine;
}

// Each match is returned together with its neighbouring characters, in the order of the matches.
TEST(Strings, SearchWithRadius)
{
    // The first number counts characters after the match and the second those before it: with 1
    // and 2, the "ab" at position 2 gives "xx" + "ab" + "y". The parentheses around the list are
    // needed, since the comma inside the braces would otherwise split the macro's arguments.
    EXPECT_EQ(S.GetAllStringSearchWithRadius("xxabyyabzz", "ab", 1, 2), (QStringList{"xxaby", "yyabz"}));
    // Overlapping matches are returned separately: "aa" occurs in "aaa" at 0 and at 1. With both
    // numbers 0 only the match itself comes back.
    EXPECT_EQ(S.GetAllStringSearchWithRadius("aaa", "aa", 0, 0), (QStringList{"aa", "aa"}));
    // An empty search string gives an empty list, not a match at every position.
    EXPECT_TRUE(S.GetAllStringSearchWithRadius("abc", "", 1, 1).isEmpty());
}

// One short example for each rule of the pictures; the table in the next test covers the same
// rules over many more values.
TEST(NumberPictures, FormatFloat)
{
    struct Case { const char* picture; double value; const char* expected; };
    // A "#" prints nothing for a missing digit, so 0.5 gives ".50", and the decimal point goes too
    // when no decimals are left, so 39 gives "39". A comma turns on grouping even right after the
    // "$". Halves round away from zero as the decimal number reads: 2.005 must give "2.01",
    // although the nearest double lies slightly below it.
    const Case cases[] = {
        {"#,#.00", 1234.5, "1,234.50"},
        {"#,#.00", 0.5, ".50"},
        {"#,##0.00;(#,##0.00)", -1234.567, "(1,234.57)"},
        {"#,##0.00;(#,##0.00)", 1234567.891, "1,234,567.89"},
        {"$,0;(,0)", 1234, "$1,234"},
        {"$,0;(,0)", -1234, "(1,234)"},
        {"0.00", 2.005, "2.01"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2.0, "2"},
        {"#,##0", -5, "-5"},
        {"##0.#", 39.0, "39"},
        {"0;-0;zero", 0, "zero"},
        {"000", 7, "007"},
    };
    // The value is printed with the picture because several rows share a picture and differ only
    // in the value.
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value), QString::fromUtf8(c.expected)) << c.picture << " " << c.value;
}

// Every picture is taken apart once and kept; what it gives must not depend on whether it
// was taken apart just now, kept from before, or dropped and taken apart again after many
// other pictures. The texts are those of the formatter that parsed on every call.
TEST(NumberPictures, KeptPicturesFormatAsOnTheirFirstUse)
{
    // Chosen for the places where formatting goes wrong: both zeros, halves of either sign, values
    // that round to nothing, a carry into a new group (999.995 becomes 1,000.00) and numbers with
    // many digits. The order matters, since the texts of each row are matched to it by position; a
    // value added here needs a text at the same place in every row.
    const double kPictureValues[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 0.005, -0.005, 0.004, -0.004, 2.005, 1.5, 2.5, -2.5,
                              0.125, 0.05, 1234.5, -1234.567, 999.995, -999.995, 1234567.891, -1234567.891,
                              123456789012.345, 1e15, 7.125, 5.4166667, 39.0833333, 1e-7, -1e-7};
    // No expected text may itself contain "|", because that is where the row is split.
    struct Row { const char* picture; const char* texts; }; // one text per value, "|" between
    // The section is chosen by the value before rounding: -0.004 under "#,##0.00;(#,##0.00)" gives
    // "(0.00)", and 0.004 under "0;-0;zero" gives "0", while both zeros give "zero". With a single
    // section the minus goes before any literal, as in "-$1.00", and disappears when the result
    // rounds to zero. Empty sections after a filled one fall back to the first, so "#,##0;;" shows
    // -1 as "-1". Semicolons inside quotes do not separate sections, and "%" is plain text that
    // does not multiply by 100.
    const Row rows[] = {
        {"#,#.00",
         ".00|.00|1.00|-1.00|.50|-.50|.01|-.01|.00|.00|2.01|1.50|2.50|-2.50|.13|.05|1,234.50|-1,234.57|1,000.00|-1,000.00|1,234,567.89|-1,234,567.89|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|.00|.00"},
        {"#,##0.00",
         "0.00|0.00|1.00|-1.00|0.50|-0.50|0.01|-0.01|0.00|0.00|2.01|1.50|2.50|-2.50|0.13|0.05|1,234.50|-1,234.57|1,000.00|-1,000.00|1,234,567.89|-1,234,567.89|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|0.00"},
        {"#,#0.00",
         "0.00|0.00|1.00|-1.00|0.50|-0.50|0.01|-0.01|0.00|0.00|2.01|1.50|2.50|-2.50|0.13|0.05|1,234.50|-1,234.57|1,000.00|-1,000.00|1,234,567.89|-1,234,567.89|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|0.00"},
        {"$#.00",
         "$.00|$.00|$1.00|-$1.00|$.50|-$.50|$.01|-$.01|$.00|$.00|$2.01|$1.50|$2.50|-$2.50|$.13|$.05|$1234.50|-$1234.57|$1000.00|-$1000.00|$1234567.89|-$1234567.89|$123456789012.35|$1000000000000000.00|$7.13|$5.42|$39.08|$.00|$.00"},
        {"0.00",
         "0.00|0.00|1.00|-1.00|0.50|-0.50|0.01|-0.01|0.00|0.00|2.01|1.50|2.50|-2.50|0.13|0.05|1234.50|-1234.57|1000.00|-1000.00|1234567.89|-1234567.89|123456789012.35|1000000000000000.00|7.13|5.42|39.08|0.00|0.00"},
        {"##0.00%",
         "0.00%|0.00%|1.00%|-1.00%|0.50%|-0.50%|0.01%|-0.01%|0.00%|0.00%|2.01%|1.50%|2.50%|-2.50%|0.13%|0.05%|1234.50%|-1234.57%|1000.00%|-1000.00%|1234567.89%|-1234567.89%|123456789012.35%|1000000000000000.00%|7.13%|5.42%|39.08%|0.00%|0.00%"},
        {"#.00%",
         ".00%|.00%|1.00%|-1.00%|.50%|-.50%|.01%|-.01%|.00%|.00%|2.01%|1.50%|2.50%|-2.50%|.13%|.05%|1234.50%|-1234.57%|1000.00%|-1000.00%|1234567.89%|-1234567.89%|123456789012.35%|1000000000000000.00%|7.13%|5.42%|39.08%|.00%|.00%"},
        {"#.0",
         ".0|.0|1.0|-1.0|.5|-.5|.0|.0|.0|.0|2.0|1.5|2.5|-2.5|.1|.1|1234.5|-1234.6|1000.0|-1000.0|1234567.9|-1234567.9|123456789012.3|1000000000000000.0|7.1|5.4|39.1|.0|.0"},
        {"#,##00",
         "00|00|01|-01|01|-01|00|00|00|00|02|02|03|-03|00|00|1,235|-1,235|1,000|-1,000|1,234,568|-1,234,568|123,456,789,012|1,000,000,000,000,000|07|05|39|00|00"},
        {"#,##00.00",
         "00.00|00.00|01.00|-01.00|00.50|-00.50|00.01|-00.01|00.00|00.00|02.01|01.50|02.50|-02.50|00.13|00.05|1,234.50|-1,234.57|1,000.00|-1,000.00|1,234,567.89|-1,234,567.89|123,456,789,012.35|1,000,000,000,000,000.00|07.13|05.42|39.08|00.00|00.00"},
        {"#,##0.00;(#,##0.00)",
         "0.00|0.00|1.00|(1.00)|0.50|(0.50)|0.01|(0.01)|0.00|(0.00)|2.01|1.50|2.50|(2.50)|0.13|0.05|1,234.50|(1,234.57)|1,000.00|(1,000.00)|1,234,567.89|(1,234,567.89)|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|(0.00)"},
        {"#,##0.00;(#,##0.00);",
         "0.00|0.00|1.00|(1.00)|0.50|(0.50)|0.01|(0.01)|0.00|(0.00)|2.01|1.50|2.50|(2.50)|0.13|0.05|1,234.50|(1,234.57)|1,000.00|(1,000.00)|1,234,567.89|(1,234,567.89)|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|(0.00)"},
        {",0.00;(,0.00)",
         "0.00|0.00|1.00|(1.00)|0.50|(0.50)|0.01|(0.01)|0.00|(0.00)|2.01|1.50|2.50|(2.50)|0.13|0.05|1,234.50|(1,234.57)|1,000.00|(1,000.00)|1,234,567.89|(1,234,567.89)|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|(0.00)"},
        {"#0.0",
         "0.0|0.0|1.0|-1.0|0.5|-0.5|0.0|0.0|0.0|0.0|2.0|1.5|2.5|-2.5|0.1|0.1|1234.5|-1234.6|1000.0|-1000.0|1234567.9|-1234567.9|123456789012.3|1000000000000000.0|7.1|5.4|39.1|0.0|0.0"},
        {"#,0.00",
         "0.00|0.00|1.00|-1.00|0.50|-0.50|0.01|-0.01|0.00|0.00|2.01|1.50|2.50|-2.50|0.13|0.05|1,234.50|-1,234.57|1,000.00|-1,000.00|1,234,567.89|-1,234,567.89|123,456,789,012.35|1,000,000,000,000,000.00|7.13|5.42|39.08|0.00|0.00"},
        {"#,##0",
         "0|0|1|-1|1|-1|0|0|0|0|2|2|3|-3|0|0|1,235|-1,235|1,000|-1,000|1,234,568|-1,234,568|123,456,789,012|1,000,000,000,000,000|7|5|39|0|0"},
        {"##0.0000%",
         "0.0000%|0.0000%|1.0000%|-1.0000%|0.5000%|-0.5000%|0.0050%|-0.0050%|0.0040%|-0.0040%|2.0050%|1.5000%|2.5000%|-2.5000%|0.1250%|0.0500%|1234.5000%|-1234.5670%|999.9950%|-999.9950%|1234567.8910%|-1234567.8910%|123456789012.3450%|1000000000000000.0000%|7.1250%|5.4167%|39.0833%|0.0000%|0.0000%"},
        {"####0",
         "0|0|1|-1|1|-1|0|0|0|0|2|2|3|-3|0|0|1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|7|5|39|0|0"},
        {"0%",
         "0%|0%|1%|-1%|1%|-1%|0%|0%|0%|0%|2%|2%|3%|-3%|0%|0%|1235%|-1235%|1000%|-1000%|1234568%|-1234568%|123456789012%|1000000000000000%|7%|5%|39%|0%|0%"},
        {"0 %",
         "0 %|0 %|1 %|-1 %|1 %|-1 %|0 %|0 %|0 %|0 %|2 %|2 %|3 %|-3 %|0 %|0 %|1235 %|-1235 %|1000 %|-1000 %|1234568 %|-1234568 %|123456789012 %|1000000000000000 %|7 %|5 %|39 %|0 %|0 %"},
        {".00",
         ".00|.00|1.00|-1.00|.50|-.50|.01|-.01|.00|.00|2.01|1.50|2.50|-2.50|.13|.05|1234.50|-1234.57|1000.00|-1000.00|1234567.89|-1234567.89|123456789012.35|1000000000000000.00|7.13|5.42|39.08|.00|.00"},
        {"$,0;(,0)",
         "$0|$0|$1|(1)|$1|(1)|$0|(0)|$0|(0)|$2|$2|$3|(3)|$0|$0|$1,235|(1,235)|$1,000|(1,000)|$1,234,568|(1,234,568)|$123,456,789,012|$1,000,000,000,000,000|$7|$5|$39|$0|(0)"},
        {"##0.#",
         "0|0|1|-1|0.5|-0.5|0|0|0|0|2|1.5|2.5|-2.5|0.1|0.1|1234.5|-1234.6|1000|-1000|1234567.9|-1234567.9|123456789012.3|1000000000000000|7.1|5.4|39.1|0|0"},
        {"###0",
         "0|0|1|-1|1|-1|0|0|0|0|2|2|3|-3|0|0|1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|7|5|39|0|0"},
        {"#",
         "||1|-1|1|-1|||||2|2|3|-3|||1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|7|5|39||"},
        {"0",
         "0|0|1|-1|1|-1|0|0|0|0|2|2|3|-3|0|0|1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|7|5|39|0|0"},
        {"##0.0#####",
         "0.0|0.0|1.0|-1.0|0.5|-0.5|0.005|-0.005|0.004|-0.004|2.005|1.5|2.5|-2.5|0.125|0.05|1234.5|-1234.567|999.995|-999.995|1234567.891|-1234567.891|123456789012.345001|1000000000000000.0|7.125|5.416667|39.083333|0.0|0.0"},
        {"##0.0#",
         "0.0|0.0|1.0|-1.0|0.5|-0.5|0.01|-0.01|0.0|0.0|2.01|1.5|2.5|-2.5|0.13|0.05|1234.5|-1234.57|1000.0|-1000.0|1234567.89|-1234567.89|123456789012.35|1000000000000000.0|7.13|5.42|39.08|0.0|0.0"},
        {"#,##0.0000",
         "0.0000|0.0000|1.0000|-1.0000|0.5000|-0.5000|0.0050|-0.0050|0.0040|-0.0040|2.0050|1.5000|2.5000|-2.5000|0.1250|0.0500|1,234.5000|-1,234.5670|999.9950|-999.9950|1,234,567.8910|-1,234,567.8910|123,456,789,012.3450|1,000,000,000,000,000.0000|7.1250|5.4167|39.0833|0.0000|0.0000"},
        {"0;-0;zero",
         "zero|zero|1|-1|1|-1|0|-0|0|-0|2|2|3|-3|0|0|1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|7|5|39|0|-0"},
        {"000",
         "000|000|001|-001|001|-001|000|000|000|000|002|002|003|-003|000|000|1235|-1235|1000|-1000|1234568|-1234568|123456789012|1000000000000000|007|005|039|000|000"},
        {"0;(0)",
         "0|0|1|(1)|1|(1)|0|(0)|0|(0)|2|2|3|(3)|0|0|1235|(1235)|1000|(1000)|1234568|(1234568)|123456789012|1000000000000000|7|5|39|0|(0)"},
        {"#,##0;;",
         "0|0|1|-1|1|-1|0|0|0|0|2|2|3|-3|0|0|1,235|-1,235|1,000|-1,000|1,234,568|-1,234,568|123,456,789,012|1,000,000,000,000,000|7|5|39|0|0"},
        {";;",
         "||||||||||||||||||||||||||||"},
        {"x",
         "x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x|x"},
        {"\"USD \"#,##0.00",
         "USD 0.00|USD 0.00|USD 1.00|-USD 1.00|USD 0.50|-USD 0.50|USD 0.01|-USD 0.01|USD 0.00|USD 0.00|USD 2.01|USD 1.50|USD 2.50|-USD 2.50|USD 0.13|USD 0.05|USD 1,234.50|-USD 1,234.57|USD 1,000.00|-USD 1,000.00|USD 1,234,567.89|-USD 1,234,567.89|USD 123,456,789,012.35|USD 1,000,000,000,000,000.00|USD 7.13|USD 5.42|USD 39.08|USD 0.00|USD 0.00"},
        {"'a;b' 0.0;'neg;' 0.0;'nil'",
         "nil|nil|a;b 1.0|neg; 1.0|a;b 0.5|neg; 0.5|a;b 0.0|neg; 0.0|a;b 0.0|neg; 0.0|a;b 2.0|a;b 1.5|a;b 2.5|neg; 2.5|a;b 0.1|a;b 0.1|a;b 1234.5|neg; 1234.6|a;b 1000.0|neg; 1000.0|a;b 1234567.9|neg; 1234567.9|a;b 123456789012.3|a;b 1000000000000000.0|a;b 7.1|a;b 5.4|a;b 39.1|a;b 0.0|neg; 0.0"},
        {"0.00 \"%\"",
         "0.00 %|0.00 %|1.00 %|-1.00 %|0.50 %|-0.50 %|0.01 %|-0.01 %|0.00 %|0.00 %|2.01 %|1.50 %|2.50 %|-2.50 %|0.13 %|0.05 %|1234.50 %|-1234.57 %|1000.00 %|-1000.00 %|1234567.89 %|-1234567.89 %|123456789012.35 %|1000000000000000.00 %|7.13 %|5.42 %|39.08 %|0.00 %|0.00 %"},
        {"#,##0.00 'cr';#,##0.00 'dr';'-'",
         "-|-|1.00 cr|1.00 dr|0.50 cr|0.50 dr|0.01 cr|0.01 dr|0.00 cr|0.00 dr|2.01 cr|1.50 cr|2.50 cr|2.50 dr|0.13 cr|0.05 cr|1,234.50 cr|1,234.57 dr|1,000.00 cr|1,000.00 dr|1,234,567.89 cr|1,234,567.89 dr|123,456,789,012.35 cr|1,000,000,000,000,000.00 cr|7.13 cr|5.42 cr|39.08 cr|0.00 cr|0.00 dr"},
        {"0.##",
         "0|0|1|-1|0.5|-0.5|0.01|-0.01|0|0|2.01|1.5|2.5|-2.5|0.13|0.05|1234.5|-1234.57|1000|-1000|1234567.89|-1234567.89|123456789012.35|1000000000000000|7.13|5.42|39.08|0|0"},
        {"$,0.0;($,0.0);\"none\"",
         "none|none|$1.0|($1.0)|$0.5|($0.5)|$0.0|($0.0)|$0.0|($0.0)|$2.0|$1.5|$2.5|($2.5)|$0.1|$0.1|$1,234.5|($1,234.6)|$1,000.0|($1,000.0)|$1,234,567.9|($1,234,567.9)|$123,456,789,012.3|$1,000,000,000,000,000.0|$7.1|$5.4|$39.1|$0.0|($0.0)"},
    };
    // Signed like QStringList::size(), so that the size check and the loops compare numbers of one
    // type.
    constexpr qsizetype kValueCount = qsizetype(std::size(kPictureValues));
    // Checks one picture against all the values. The second argument only names the pass, so a
    // failure tells whether the picture was new, repeated or back after many others.
    auto expectRow = [&](const Row& row, const char* when) {
        // Empty parts are kept by the split, and they are needed: "#" shows zero as an empty text,
        // and ";;" gives an empty text for every value.
        const QStringList texts = QString::fromUtf8(row.texts).split(QLatin1Char('|'));
        // Guards the indexing below against a row with too few texts. A failed ASSERT leaves only
        // this lambda, which must therefore return void, and the test goes on with the next row.
        ASSERT_EQ(texts.size(), kValueCount) << row.picture;
        for (qsizetype v = 0; v < kValueCount; ++v)
            EXPECT_EQ(FormatFloat(QString::fromUtf8(row.picture), kPictureValues[v]), texts[v])
                << when << ": " << row.picture << " " << kPictureValues[v];
    };

    // A row formats its picture once per value, so even in this pass only the first of those calls
    // can meet a picture that has not been taken apart yet.
    for (const Row& row : rows) // first use, then straight again
        expectRow(row, "first");
    // Each picture now returns after all the others have been used, which would show a kept
    // picture that had been mixed up with another or altered by its earlier values.
    for (const Row& row : rows)
        expectRow(row, "again");

    // Interleaved: every picture in turn for each value, from the last picture back.
    for (qsizetype v = 0; v < kValueCount; ++v)
        for (qsizetype r = qsizetype(std::size(rows)) - 1; r >= 0; --r)
            EXPECT_EQ(FormatFloat(QString::fromUtf8(rows[r].picture), kPictureValues[v]),
                      QString::fromUtf8(rows[r].texts).split(QLatin1Char('|'))[v])
                << "interleaved: " << rows[r].picture << " " << kPictureValues[v];

    // Many other pictures in between, more than are kept at once, then the table again.
    for (int n = 0; n < 1000; ++n) {
        // Runs through 0 to 6 decimals, so neighbouring pictures differ in their digits as well as
        // in their literal.
        const int decimals = n % 7;
        // The quoted number makes all 1000 pictures different, so none can be answered from an
        // earlier one. For n = 3 the picture is 'n3 '#,##0.000, and for n = 7 it ends in the bare
        // decimal point.
        const QString other = QStringLiteral("'n%1 '#,##0.").arg(n) + QString(decimals, QLatin1Char('0'));
        // The minus stands before the literal. Without decimals 1234.5 rounds away from zero to
        // 1,235 and the trailing point is not printed; otherwise the decimals are a 5 followed by
        // zeros, so n = 3 expects "-n3 1,234.500". The string of seven digits is long enough for
        // the six decimals at most.
        const QString expected = decimals == 0 ? QStringLiteral("-n%1 1,235").arg(n)
                                               : QStringLiteral("-n%1 1,234.").arg(n) + QStringLiteral("5000000").left(decimals);
        EXPECT_EQ(FormatFloat(other, -1234.5), expected) << qPrintable(other);
    }
    // This pass tests pictures that were dropped and taken apart again only while the loop above
    // uses more pictures than FormatFloat keeps; raise its count if that number grows.
    for (const Row& row : rows)
        expectRow(row, "after many others");
}
