#pragma once
// A small interpreter for the import's transform scripts: a Pascal-like language with
// string, integer and boolean variables, the usual statements and a few string routines.
// A script declares procedures; the caller runs one of them on one string passed by
// reference. Names, keywords and routines compare without regard to letter case.
//
//   procedure Transform_Descript(var S: string);
//   var i: integer;
//   begin
//     S := UpperCase(Trim(S));
//     for i := 1 to 3 do S := S + '!';
//   end;
#include <QString>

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

// Checks that Source compiles; the error text (with its line) when it does not.
bool CompileScript(const QString& Source, QString* Error = nullptr);

} // namespace tscript
