#include "store/BaseClassForStringsD7.h"
#include "store/uFormatFloat.h"

#include <gtest/gtest.h>
#include <functional>

namespace {
const TBaseClassForStringsQiv S;

struct TextCase
{
    const char* routine;
    std::function<QString()> call;
    const char* expected;
};

struct IntCase
{
    const char* routine;
    std::function<int()> call;
    int expected;
};
} // namespace

TEST(Strings, SearchAndCountRoutines)
{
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
    for (const IntCase& c : cases)
        EXPECT_EQ(c.call(), c.expected) << c.routine;
}

TEST(Strings, TextRoutines)
{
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
    for (const TextCase& c : cases)
        EXPECT_EQ(c.call(), QString::fromUtf8(c.expected)) << c.routine;
}

TEST(Strings, SearchWithRadius)
{
    EXPECT_EQ(S.GetAllStringSearchWithRadius("xxabyyabzz", "ab", 1, 2), (QStringList{"xxaby", "yyabz"}));
    EXPECT_EQ(S.GetAllStringSearchWithRadius("aaa", "aa", 0, 0), (QStringList{"aa", "aa"}));
    EXPECT_TRUE(S.GetAllStringSearchWithRadius("abc", "", 1, 1).isEmpty());
}

TEST(NumberPictures, FormatFloat)
{
    struct Case { const char* picture; double value; const char* expected; };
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
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(c.picture, c.value), QString::fromUtf8(c.expected)) << c.picture << " " << c.value;
}
