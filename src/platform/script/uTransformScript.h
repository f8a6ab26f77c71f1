#pragma once
// A small interpreter for the import's transform scripts: a Pascal-like language with
// string, integer and boolean variables, the usual statements and a few string routines.
// A script declares procedures and may end in a main block; the import runs one procedure
// on one string passed by reference, the script editor runs the main block and then that
// procedure on a test value. Names, keywords and routines compare without regard to
// letter case.
//
//   procedure Transform_Descript(var S: string);
//   var i: integer;
//   begin
//     S := UpperCase(Trim(S));
//     for i := 1 to 3 do S := S + '!';
//   end;
#include <QList>
#include <QString>

#include <memory>

namespace tscript {

enum class TScriptStatus {
    Ok,
    CompileError,  // the text is not a valid script
    NoProcedure,   // no procedure of that name with one "var" string parameter
    RuntimeError,  // a routine failed while running (bad number, division by zero ...)
    StepLimit,     // the run took more steps than allowed (an endless loop)
};

struct TScriptResult
{
    TScriptStatus Status = TScriptStatus::Ok;
    QString Value;     // the parameter after the run; the value passed in unless Ok
    QString Error;     // what went wrong, with the line for compile errors
};

// Statements and loop rounds one run may take before it is stopped.
inline constexpr long long kDefaultStepLimit = 1000000;
// Longest string a run may build.
inline constexpr int kMaxStringLength = 1 << 20;

// Compiles Source and runs its procedure ProcName (one "var" string parameter) on Value.
TScriptResult RunStringProcedure(const QString& Source, const QString& ProcName, const QString& Value,
                                 long long StepLimit = kDefaultStepLimit);

// The same procedure compiled once and run on value after value (an import runs a column's
// transform on every row): each run is what RunStringProcedure gives for that value.
class TStringProcedure
{
public:
    TStringProcedure(const QString& Source, const QString& ProcName);
    ~TStringProcedure();
    TStringProcedure(const TStringProcedure&) = delete;
    TStringProcedure& operator=(const TStringProcedure&) = delete;
    TScriptResult Run(const QString& Value, long long StepLimit = kDefaultStepLimit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Checks that Source compiles; the error text (with its line) when it does not.
bool CompileScript(const QString& Source, QString* Error = nullptr);

enum class TMessageKind { Hint, Error };

// One message of the compiler, placed by line and column (1-based) and by the character
// offset in the script text.
struct TCompilerMessage
{
    TMessageKind Kind = TMessageKind::Error;
    int Line = 1;
    int Col = 1;
    int Offset = 0;
    QString Text;
    bool IsError() const { return Kind == TMessageKind::Error; }
    // "[Error] (3:7): type mismatch", "[Hint] (2:5): Variable 'i' never used".
    QString MessageToString() const;
};

// Where a run stopped: the procedure by number (0 the main block, then the script's
// procedures in the order they are declared) and the position within it (characters
// from its first word), and the same place by line, column and offset in the text.
struct TRunError
{
    QString Text;
    bool StepLimit = false;
    int Proc = 0;
    int Position = 0;
    int Line = 0;
    int Col = 0;
    int Offset = 0;
    // "1.57": the procedure number, "." and the position.
    QString PositionText() const { return QStringLiteral("%1.%2").arg(Proc).arg(Position); }
};

// One script compiled once and run as the editor runs it: the main block, then (with
// the globals the main block left) a transform procedure on a value.
class TScriptProgram
{
public:
    TScriptProgram();
    ~TScriptProgram();
    TScriptProgram(const TScriptProgram&) = delete;
    TScriptProgram& operator=(const TScriptProgram&) = delete;

    // False on a compile error; the messages (hints, and the error) in text order.
    bool Compile(const QString& Source);
    bool Compiled() const;
    const QList<TCompilerMessage>& Messages() const { return m_messages; }

    // Runs the main block (a script without one succeeds at once). False on a run-time
    // error, described by LastError().
    bool Execute(long long StepLimit = kDefaultStepLimit);
    bool HasStringProcedure(const QString& Name) const;
    // Runs the procedure Name (one "var" string parameter) on Value; Value changes only
    // when the run succeeds.
    bool RunStringProcedure(const QString& Name, QString& Value, long long StepLimit = kDefaultStepLimit);
    const TRunError& LastError() const { return m_error; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    QList<TCompilerMessage> m_messages;
    TRunError m_error;
};

} // namespace tscript
