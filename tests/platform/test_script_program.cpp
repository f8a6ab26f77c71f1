// The interpreter as the script editor drives it: the main block, compiler messages with
// their line and column, and run-time errors with their procedure and position.
#include "platform/script/uTransformScript.h"

#include <gtest/gtest.h>

using namespace tscript;

namespace {

// What the editor's "New Code" writes for a column.
QString NewCode(const QString& column)
{
    // The Transform_ name lands on the program header, so the text declares no procedure at all.
    // The CRLF line ends, the blank line in the block and the upper-case END are part of what the
    // compiler has to accept.
    return QStringLiteral("Program Transform_%1; \r\nbegin \r\n\r\nEND.").arg(column);
}

TEST(ScriptProgram, NewCodeCompilesRunsAndLeavesTheImportValueAlone)
{
    for (const char* column : {"ASSET_ID", "DESCRIPT", "COST_TAX", "USERDEFTEXT1"}) {
        TScriptProgram p;
        ASSERT_TRUE(p.Compile(NewCode(column))) << column;
        EXPECT_TRUE(p.Messages().isEmpty());
        EXPECT_TRUE(p.Execute());
        // The lookup goes by procedure, and Transform_ASSET_ID is here the name of the program, so
        // the answer is no although the script compiled.
        EXPECT_FALSE(p.HasStringProcedure(QStringLiteral("Transform_") + column));
        // The import finds no procedure in it and keeps the value as it was.
        const TScriptResult r = RunStringProcedure(NewCode(column), QStringLiteral("Transform_") + column, "a b");
        EXPECT_EQ(r.Status, TScriptStatus::NoProcedure);
        EXPECT_EQ(r.Value, "a b");
    }
}

TEST(ScriptProgram, TheMainBlockRunsAndItsGlobalsReachTheProcedure)
{
    // Prefix and Count get their values in the main block alone, so the result shows whether it
    // ran: Count becomes 3 * 4 = 12, and "7" turns into "A-" + "7" + "12".
    const QString src = "program P;\nvar Prefix: string; Count: integer;\n"
                        "procedure Transform_X(var S: string);\nbegin\n  S := Prefix + S + IntToStr(Count);\nend;\n"
                        "begin\n  Prefix := 'A-';\n  Count := 3 * 4;\nend.\n";
    TScriptProgram p;
    ASSERT_TRUE(p.Compile(src));
    ASSERT_TRUE(p.Execute());
    QString v = "7";
    // The lower-case name finds Transform_X, as case does not count in the lookup. v is argument
    // and result in one, like the script's var parameter.
    ASSERT_TRUE(p.RunStringProcedure("transform_x", v));
    EXPECT_EQ(v, "A-712");
    // A second run starts the procedure afresh and keeps the globals.
    v = "8";
    ASSERT_TRUE(p.RunStringProcedure("Transform_X", v));
    EXPECT_EQ(v, "A-812");
    // The import runs the procedure alone: the globals are empty there.
    EXPECT_EQ(RunStringProcedure(src, "Transform_X", "7").Value, "70");
}

// A script that does not compile, with the place and bare text of its error. Line and column count
// from 1, and the text lacks the [Error] prefix that MessageToString adds.
struct CompileCase
{
    const char* src;
    int line;
    int col;
    const char* text;
};

TEST(ScriptProgram, ACompileErrorIsPlacedOnItsLineAndColumn)
{
    // The column is that of the offending token, not of its statement: in "  S := 1;" the 1 stands
    // in column 8. The fourth script reports the open string, not the undeclared x before it. In
    // the last, the missing '.' is placed just past the final "end", at offset 21, which is the
    // length of the text.
    const CompileCase cases[] = {
        {"procedure Transform_X(var S: string);\nbegin\n  S := 1;\nend;", 3, 8, "type mismatch"},
        {"procedure Transform_X(var S: string);\nbegin\n  S := T;\nend;", 3, 8, "unknown identifier 't'"},
        {"program P;\nbegin\n   Foo(1)\nend.", 3, 4, "unknown identifier 'foo'"},
        {"program P;\nbegin\n  x := 'open\nend.", 3, 8, "unterminated string"},
        {"program P;\n\nbegin\nend", 4, 4, "'.' expected"},
    };
    for (const CompileCase& c : cases) {
        TScriptProgram p;
        EXPECT_FALSE(p.Compile(c.src)) << c.src;
        ASSERT_EQ(p.Messages().size(), 1);
        const TCompilerMessage& m = p.Messages().first();
        EXPECT_TRUE(m.IsError());
        EXPECT_EQ(m.Line, c.line) << c.src;
        EXPECT_EQ(m.Col, c.col) << c.src;
        EXPECT_EQ(m.Text.toStdString(), c.text);
        EXPECT_EQ(m.MessageToString(), QStringLiteral("[Error] (%1:%2): %3").arg(c.line).arg(c.col).arg(c.text));
        // The offset points at the same place.
        const QString src = QString::fromUtf8(c.src);
        int line = 1, start = 0;
        for (int i = 0; i < m.Offset; ++i)
            if (src[i] == u'\n') { ++line; start = i + 1; }
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(m.Offset - start + 1, c.col);
        EXPECT_FALSE(p.Execute());
    }
}

TEST(ScriptProgram, UnusedVariablesGiveHintsAndTheScriptStillRuns)
{
    TScriptProgram p;
    ASSERT_TRUE(p.Compile("var g: integer;\nprocedure Transform_X(var S: string);\nvar i, j: integer;\n"
                          "begin\n  j := 1;\nend;\nbegin end."));
    // The hints come in source order. j is assigned but never read and still gets none, so an
    // assignment counts as use; the untouched parameter S is not reported either.
    ASSERT_EQ(p.Messages().size(), 2);
    EXPECT_EQ(p.Messages()[0].MessageToString(), "[Hint] (1:5): Variable 'g' never used");
    EXPECT_EQ(p.Messages()[1].MessageToString(), "[Hint] (3:5): Variable 'i' never used");
    EXPECT_FALSE(p.Messages()[0].IsError());
    EXPECT_TRUE(p.Execute());
}

TEST(ScriptProgram, RunTimeErrorsNameTheProcedureAndThePosition)
{
    const QString src = "procedure Other(var S: string);\nbegin S := S end;\n"
                        "procedure Transform_X(var S: string);\nvar n: integer;\n"
                        "begin\n  n := Length(S);\n  S := IntToStr(10 div (n - 2));\nend;\n"
                        "var k: integer;\nbegin\n  k := StrToInt('12x');\nend.";
    TScriptProgram p;
    ASSERT_TRUE(p.Compile(src)) << p.Messages().value(0).MessageToString().toStdString();

    // The main block is procedure 0.
    EXPECT_FALSE(p.Execute());
    TRunError e = p.LastError();
    EXPECT_EQ(e.Text, "'12x' is not a valid integer value");
    EXPECT_EQ(e.Proc, 0);
    EXPECT_EQ(e.Line, 11);
    EXPECT_EQ(e.Col, 8);
    EXPECT_EQ(e.Offset, src.indexOf("StrToInt('12x')"));
    // Position counts from 0 at the main block's own "begin", the last one in the text, which puts
    // StrToInt at 13.
    EXPECT_EQ(e.Position, e.Offset - src.lastIndexOf("begin"));

    // The second declared procedure is procedure 2; the failing "div" is the position.
    QString v = "ab";
    EXPECT_FALSE(p.RunStringProcedure("Transform_X", v));
    // The division fails before S is assigned, so the caller's value stays as it was.
    EXPECT_EQ(v, "ab");
    e = p.LastError();
    EXPECT_EQ(e.Text, "division by zero");
    EXPECT_EQ(e.Proc, 2);
    EXPECT_EQ(e.Line, 7);
    EXPECT_EQ(e.Col, src.indexOf("div") - src.lastIndexOf('\n', src.indexOf("div")));
    // For a declared procedure the count starts at its "procedure" keyword, not at its begin: 97
    // here, so PositionText gives "2.97".
    EXPECT_EQ(e.Position, src.indexOf("div") - src.indexOf("procedure Transform_X"));
    EXPECT_EQ(e.PositionText(), QStringLiteral("2.%1").arg(e.Position));

    v = "abc";
    EXPECT_TRUE(p.RunStringProcedure("Transform_X", v));
    EXPECT_EQ(v, "10");
    // The var section after the procedures shares no storage with their locals.
    EXPECT_EQ(RunStringProcedure(src, "Transform_X", "abc").Value, "10");
}

TEST(ScriptProgram, AnEndlessMainBlockStopsAtTheStepLimit)
{
    TScriptProgram p;
    ASSERT_TRUE(p.Compile("var i: integer;\nbegin\n  i := 0;\n  while true do\n    i := i + 1;\nend."));
    EXPECT_FALSE(p.Execute(5000));
    EXPECT_TRUE(p.LastError().StepLimit);
    EXPECT_EQ(p.LastError().Proc, 0);
    // The steps may run out on the while line or in its body, so the exact line is left open.
    EXPECT_GE(p.LastError().Line, 4);
}

TEST(ScriptProgram, WithoutACompiledScriptNothingRuns)
{
    TScriptProgram p;
    EXPECT_FALSE(p.Compiled());
    EXPECT_FALSE(p.Execute());
    QString v = "x";
    EXPECT_FALSE(p.RunStringProcedure("Transform_X", v));
    EXPECT_EQ(v, "x");
}

} // namespace
