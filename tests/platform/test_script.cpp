// The transform-script interpreter: statements, expressions and string routines, compile
// errors, run-time errors and the step limit.
#include "platform/script/uTransformScript.h"

#include <gtest/gtest.h>

using namespace tscript;

namespace {

QString Proc(const QString& decls, const QString& body)
{
    // The two-argument form of arg fills both places in a single pass, so a "%1" or "%2" inside
    // the declarations would stay as text and not be replaced by the body.
    return QStringLiteral("procedure Transform_X(var S: string);\n%1\nbegin\n%2\nend;\n").arg(decls, body);
}

// One row of the table: decls is either empty or a whole var section with its own semicolons, body
// holds the statements without the enclosing begin and end, and input is the value S has on entry.
struct RunCase
{
    const char* decls;
    const char* body;
    const char* input;
    const char* expected;
};

class ScriptRuns : public ::testing::TestWithParam<RunCase> {};

// Runs once per row of kRuns. The status check does not stop the test, so a failed row also shows
// the value it left beside the script's error text.
TEST_P(ScriptRuns, GiveTheirResult)
{
    const RunCase& c = GetParam();
    const TScriptResult r = RunStringProcedure(Proc(c.decls, c.body), "Transform_X", c.input);
    EXPECT_EQ(r.Status, TScriptStatus::Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Value.toStdString(), c.expected) << c.body;
}

// The rows also fix the edge rules of the routines. UpperCase leaves é as it is. Positions count
// from 1: Copy(S, 0, 2) of "abcdef" still gives the first two characters, a count beyond the end
// is cut to "ef", and a start beyond the end gives nothing. Pos gives 3 for 'cd' and 0 for a
// missing text, joined as "30". Delete with a start of 0 or beyond the end changes nothing, while
// Insert beyond the end appends. A for loop whose start is already past its end never runs its
// body, and identifiers match in any case.
const RunCase kRuns[] = {
    {"", "S := UpperCase(S)", "abc-é", "ABC-é"},
    {"", "S := LowerCase(S) + 'x'", "AbC", "abcx"},
    {"", "S := '[' + Trim(S) + ']' + '[' + TrimLeft(S) + ']' + '[' + TrimRight(S) + ']'", " a ", "[a][a ][ a]"},
    {"", "S := 'It''s ' + S", "ok", "It's ok"},
    {"", "S := IntToStr(Length(S))", "hello", "5"},
    {"", "S := Copy(S, 2, 3)", "abcdef", "bcd"},
    {"", "S := Copy(S, 0, 2) + '|' + Copy(S, 5, 10) + '|' + Copy(S, 9, 1)", "abcdef", "ab|ef|"},
    {"", "S := IntToStr(Pos('cd', S)) + IntToStr(Pos('x', S))", "abcdef", "30"},
    {"", "S := IntToStr(StrToInt(S) * 2 + 1)", "21", "43"},
    {"", "S := IntToStr(StrToIntDef(S, -1))", "12a", "-1"},
    {"", "S := IntToStr(17 div 5) + ',' + IntToStr(17 mod 5) + ',' + IntToStr(-(2 - 9))", "", "3,2,7"},
    {"", "S := IntToStr(2 + 3 * 4) + IntToStr((2 + 3) * 4)", "", "1420"},
    {"", "S := StringReplace(S, 'a', 'x', [rfReplaceAll])", "banana", "bxnxnx"},
    {"", "S := StringReplace(S, 'A', 'x', [])", "banana", "banana"},
    {"", "S := StringReplace(S, 'A', 'x', [rfIgnoreCase])", "banana", "bxnana"},
    {"", "S := StringReplace(S, 'A', 'x', [rfReplaceAll, rfIgnoreCase])", "bAnana", "bxnxnx"},
    {"", "Delete(S, 2, 2)", "abcdef", "adef"},
    {"", "Delete(S, 9, 2); Delete(S, 0, 1)", "abc", "abc"},
    {"", "Insert('XY', S, 3)", "abcd", "abXYcd"},
    {"", "Insert('!', S, 99)", "abc", "abc!"},
    {"", "if Length(S) > 3 then S := 'long' else S := 'short'", "abcd", "long"},
    {"", "if Length(S) > 3 then S := 'long' else S := 'short'", "abc", "short"},
    {"", "if (S = 'a') or (S = 'b') then S := 'ab'", "b", "ab"},
    {"", "if not (S <> 'a') and (Length(S) = 1) then S := 'yes'", "a", "yes"},
    {"var i: integer;", "for i := 1 to 3 do S := S + IntToStr(i)", "n", "n123"},
    {"var i: integer;", "for i := 3 downto 1 do S := S + IntToStr(i)", "n", "n321"},
    {"var i: integer;", "for i := 3 to 1 do S := 'never'", "n", "n"},
    {"var i: integer; t: string;",
     "i := Length(S); t := ''; while i > 0 do begin t := t + Copy(S, i, 1); i := i - 1; end; S := t", "abc", "cba"},
    {"var b: boolean;", "b := S < 'b'; if b then S := 'less'", "abc", "less"},
    {"var T: String; N: Integer;", "t := s; n := LENGTH(t); S := t + intToStr(N)", "ab", "ab2"},
    {"", "{ braces } (* stars *) S := S + 'z'; // line comment", "a", "az"},
    {"", "begin end;; ", "same", "same"},
};

// The test names end in the row's zero-based index in kRuns, so inserting a row in the middle
// renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Table, ScriptRuns, ::testing::ValuesIn(kRuns));

TEST(TransformScript, GlobalsOtherProceduresAndTheMainBlockAreAccepted)
{
    // The procedure's name differs in case from the one asked for, so this also covers the lookup
    // ignoring case. The result "A2" shows that the global Count can be written and read inside
    // the procedure, and that Other, which would have set S to 'other', was not run on the value.
    const QString src = "program P;\nvar Count: integer;\n"
                        "procedure Other(var S: string); begin S := 'other' end;\n"
                        "procedure transform_asset_id(var S: string); begin Count := 2; S := S + IntToStr(Count) end;\n"
                        "begin\n  Count := 1;\nend.\n";
    const TScriptResult r = RunStringProcedure(src, "Transform_ASSET_ID", "A");
    ASSERT_EQ(r.Status, TScriptStatus::Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Value, "A2");
}

TEST(TransformScript, CompileErrorsLeaveTheValue)
{
    const char* bad[] = {
        "procedure Transform_X(var S: string); begin S := 'a' end",        // no ';' at the end
        "procedure Transform_X(var S: string); begin S := 'abc end;",      // open string
        "procedure Transform_X(var S: string); begin S := 1 end;",         // type mismatch
        "procedure Transform_X(var S: string); begin S := S + 1 end;",
        "procedure Transform_X(var S: string); begin T := S end;",         // unknown variable
        "procedure Transform_X(var S: string); begin S := Foo(S) end;",    // unknown routine
        "procedure Transform_X(var S: string); begin ShowMessage(S) end;",
        "procedure Transform_X(var S: string); begin Delete('abc', 1, 1) end;",
        "procedure Transform_X(var S: string); var x: real; begin end;",   // no such type
        "procedure Transform_X(var S: string); begin if S then S := '' end;",
        "procedure Transform_X(var S: string); begin S := Length end;",
        "procedure Transform_X(var S: string); begin Length(S) end;",
        "function Transform_X(S: string): string; begin end;",
        "this is not a script",
    };
    for (const char* src : bad) {
        QString error;
        EXPECT_FALSE(CompileScript(src, &error)) << src;
        EXPECT_TRUE(error.startsWith("line 1: ")) << error.toStdString();
        // The same source goes through the running entry point too, which must report the compile
        // error as its status and hand back the input.
        const TScriptResult r = RunStringProcedure(src, "Transform_X", "keep");
        EXPECT_EQ(r.Status, TScriptStatus::CompileError) << src;
        EXPECT_EQ(r.Value, "keep");
    }
    QString error;
    EXPECT_FALSE(CompileScript("procedure Transform_X(var S: string);\nbegin\n  S := S +\nend;", &error));
    EXPECT_EQ(error.left(8), "line 4: ");
}

TEST(TransformScript, MissingOrWrongProcedureChangesNothing)
{
    // These report NoProcedure, not CompileError. To be found, a procedure must have the requested
    // name and exactly one parameter, a var string; here the name differs, the parameter is by
    // value, is an integer, or is one of two. The last source has only a main block, whose
    // assignment to its own S must not reach the value.
    const char* srcs[] = {
        "procedure Transform_Y(var S: string); begin S := 'x' end;",
        "procedure Transform_X(S: string); begin S := 'x' end;",
        "procedure Transform_X(var S: integer); begin S := 1 end;",
        "procedure Transform_X(var S, T: string); begin S := 'x' end;",
        "var S: string; begin S := 'x' end.",
    };
    for (const char* src : srcs) {
        const TScriptResult r = RunStringProcedure(src, "Transform_X", "keep");
        EXPECT_EQ(r.Status, TScriptStatus::NoProcedure) << src;
        EXPECT_EQ(r.Value, "keep");
    }
}

TEST(TransformScript, RunTimeErrorsLeaveTheValue)
{
    // The first body assigns S before StrToInt fails on 'changed', so getting "keep" back proves
    // that a partial change is dropped. In the second the divisor is zero only because "keep" has
    // four characters. The third has constant operands and is still reported at run time, not by
    // the compiler.
    const char* bodies[] = {
        "S := 'changed'; S := IntToStr(StrToInt(S))",
        "S := IntToStr(1 div (Length(S) - 4))",
        "S := IntToStr(1 mod 0)",
    };
    for (const char* body : bodies) {
        const TScriptResult r = RunStringProcedure(Proc("", body), "Transform_X", "keep");
        EXPECT_EQ(r.Status, TScriptStatus::RuntimeError) << body;
        EXPECT_EQ(r.Value, "keep");
        EXPECT_FALSE(r.Error.isEmpty());
    }
}

TEST(TransformScript, EndlessLoopsStopAtTheStepLimit)
{
    // The second loop has an empty body, so evaluating the condition alone must use up steps.
    const char* bodies[] = {
        "while true do S := 'x'",
        "while S <> '' do ;",
        "while true do S := S + S",   // stopped by the longest string first
    };
    for (const char* body : bodies) {
        const TScriptResult r = RunStringProcedure(Proc("", body), "Transform_X", "keep", 10000);
        // Only "not Ok" is asked here because the doubling body ends at the string length bound,
        // not at the step limit of 10000. The check after the loop pins the exact status for a
        // plain endless loop.
        EXPECT_NE(r.Status, TScriptStatus::Ok) << body;
        EXPECT_EQ(r.Value, "keep");
    }
    EXPECT_EQ(RunStringProcedure(Proc("", "while true do S := 'x'"), "Transform_X", "k", 10000).Status,
              TScriptStatus::StepLimit);
    // A loop within the limit finishes.
    const TScriptResult ok =
        RunStringProcedure(Proc("var i: integer;", "for i := 1 to 1000 do S := Copy(S + 'a', 1, 5)"), "Transform_X",
                           "", 10000);
    EXPECT_EQ(ok.Status, TScriptStatus::Ok);
    // Copy keeps S at five characters: it grows from "" to "aaaaa" in five rounds, and the other
    // 995 leave it unchanged.
    EXPECT_EQ(ok.Value, "aaaaa");
}

} // namespace

// Scripts are stored in company files and run for every imported row: one nested or
// chained beyond reason is a compile error on its line, never a crash.
TEST(TransformScript, HostileNestingIsACompileErrorNamingItsLine)
{
    // Deep enough that a recursive parser without a depth bound could run out of stack, which
    // would end the whole test program instead of failing one check.
    const int n = 100000;
    const QString head = "procedure Transform_X(var S: string);\nvar b: boolean; i: integer;\nbegin\n";
    // Apart from their size the sources are well formed, so the size is what gets them refused.
    // The plus and string chains are long without being nested, and the last literal is one
    // character over kMaxStringLength.
    const struct
    {
        const char* name;
        QString source;
    } cases[] = {
        {"parentheses", head + "i := " + QString(n, '(') + "1" + QString(n, ')') + ";\nend;\n"},
        {"plus terms", head + "i := 1" + QString(" + 1").repeated(n) + ";\nend;\n"},
        {"string terms", head + "S := S" + QString(" + 'a'").repeated(n) + ";\nend;\n"},
        {"not", head + "b := " + QString("not ").repeated(n) + "true;\nend;\n"},
        {"minus", head + "i := " + QString("-(").repeated(n) + "1" + QString(n, ')') + ";\nend;\n"},
        {"begin end", head + QString("begin ").repeated(n) + QString(" end").repeated(n) + ";\nend;\n"},
        {"if", head + QString("if b then ").repeated(n) + "S := '';\nend;\n"},
        {"while", head + QString("while b do ").repeated(n) + "S := '';\nend;\n"},
        {"calls", head + "S := " + QString("Trim(").repeated(n) + "S" + QString(n, ')') + ";\nend;\n"},
        {"long literal", head + "S := '" + QString(kMaxStringLength + 1, 'x') + "';\nend;\n"},
    };
    for (const auto& c : cases) {
        // The name identifies the failing case, since the sources are far too long to print.
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(CompileScript(c.source, &error));
        EXPECT_TRUE(error.startsWith("line 4: ")) << error.left(200).toStdString();
        const TScriptResult r = RunStringProcedure(c.source, "Transform_X", "keep");
        EXPECT_EQ(r.Status, TScriptStatus::CompileError);
        EXPECT_EQ(r.Value, "keep");
    }
    // What a real script nests stays well inside the bounds.
    const QString fine = head + "i := " + QString(50, '(') + "1" + QString(50, ')') + QString(" + 1").repeated(200) +
                         ";\n" + QString("if i > 0 then ").repeated(50) + "S := S + IntToStr(i);\nend;\n";
    // The parentheses yield 1 and the 200 additions make i 201. All 50 nested conditions hold, so
    // "201" is appended to "v".
    const TScriptResult r = RunStringProcedure(fine, "Transform_X", "v");
    EXPECT_EQ(r.Status, TScriptStatus::Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Value, "v201");
}
