/*
 * Compiles a small Pascal-like script to a syntax tree and runs it under a step limit. Tokenize
 * turns the text into tokens, Parser checks names and types while it builds a Program, and
 * Executor walks that tree, keeping values in numbered slots. Because types are settled at compile
 * time, the executor carries no type tags. Errors travel as two private exception types, which the
 * public functions at the end turn into results, messages or error records. TStringProcedure
 * starts with blank globals on each run, while TScriptProgram keeps one executor so that
 * procedures see what the main block left.
 */
#include "uTransformScript.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tscript {

namespace {

// ---- errors -------------------------------------------------------------------------

// Where a token, expression or statement starts: line and column (1-based) and the
// character offset in the script text.
struct Loc
{
    int line = 1;
    int col = 1;
    int offset = 0;
};

// Thrown by the tokenizer and the parser. Every entry point that compiles catches it, so it does
// not leave this namespace.
struct CompileFailure
{
    QString text;
    Loc loc;
};
// Thrown while a script runs. stepLimit separates an exhausted step budget from a real run-time
// error, because callers report the two differently.
struct RunFailure
{
    QString text;
    bool stepLimit = false;
    Loc loc;
};

// ---- tokens -------------------------------------------------------------------------

enum class Tok { End, Ident, Int, Str, Sym };

struct Token
{
    Tok kind = Tok::End;
    QString text;   // identifiers lower-cased; symbols as written; string contents
    long long num = 0;
    Loc loc;
};

// Cuts the whole text into tokens before parsing starts. Blanks and comments yield no token, and
// the list is closed by one End token, so it is never empty and the parser can look at the current
// token without a bounds check.
std::vector<Token> Tokenize(const QString& src)
{
    std::vector<Token> out;
    int line = 1;
    int lineStart = 0;
    const int n = int(src.size());
    int at = 0;   // where the token being read starts
    // Reports the start of the token being read, not the character where reading stopped, so an
    // unterminated comment or string is shown where it opens.
    auto fail = [&](const QString& what) { throw CompileFailure{what, Loc{line, at - lineStart + 1, at}}; };
    for (int i = 0; i < n;) {
        const QChar c = src[i];
        at = i;
        if (c == u'\n') { ++line; ++i; lineStart = i; continue; }
        if (c.isSpace()) { ++i; continue; }
        if (c == u'/' && i + 1 < n && src[i + 1] == u'/') {
            while (i < n && src[i] != u'\n') ++i;
            continue;
        }
        if (c == u'{' || (c == u'(' && i + 1 < n && src[i + 1] == u'*')) {
            const QString close = c == u'{' ? QStringLiteral("}") : QStringLiteral("*)");
            const int e = int(src.indexOf(close, i + 1));
            if (e < 0) fail(QStringLiteral("unterminated comment"));
            for (int k = i; k < e; ++k)
                if (src[k] == u'\n') { ++line; lineStart = k + 1; }
            i = e + int(close.size());
            continue;
        }
        Token t;
        t.loc = Loc{line, i - lineStart + 1, i};
        if (c.isLetter() || c == u'_') {
            int j = i;
            while (j < n && (src[j].isLetterOrNumber() || src[j] == u'_')) ++j;
            t.kind = Tok::Ident;
            t.text = src.mid(i, j - i).toLower();
            i = j;
        } else if (c.isDigit()) {
            int j = i;
            while (j < n && src[j].isDigit()) ++j;
            bool ok = false;
            t.kind = Tok::Int;
            t.num = src.mid(i, j - i).toLongLong(&ok);
            // A minus sign is a token of its own, so a literal is never negative here and only the
            // upper bound needs checking. ok is false when the digits do not even fit 64 bits.
            if (!ok || t.num > 2147483647LL) fail(QStringLiteral("number too large"));
            i = j;
        } else if (c == u'\'') {
            t.kind = Tok::Str;
            ++i;
            for (;;) {
                if (i >= n || src[i] == u'\n') fail(QStringLiteral("unterminated string"));
                if (src[i] == u'\'') {
                    // A doubled quote inside a string stands for one quote: 'it''s' becomes it's.
                    // A single quote ends the string.
                    if (i + 1 < n && src[i + 1] == u'\'') { t.text += u'\''; i += 2; continue; }
                    ++i;
                    break;
                }
                t.text += src[i++];
            }
        } else {
            // Pairs are tried before single characters; otherwise := would be read as a colon
            // followed by an equals sign.
            static const QStringList two = {":=", "<>", "<=", ">="};
            const QString pair = src.mid(i, 2);
            t.kind = Tok::Sym;
            if (two.contains(pair)) { t.text = pair; i += 2; }
            else if (QStringLiteral("+-*=<>();:,.[]").contains(c)) { t.text = c; ++i; }
            else fail(QStringLiteral("unexpected character '%1'").arg(c));
        }
        out.push_back(t);
    }
    // The end token lies just past the last character, so an error about text that stops too early
    // points there.
    Token end;
    end.loc = Loc{line, n - lineStart + 1, n};
    out.push_back(end);
    return out;
}

// ---- values and tree ----------------------------------------------------------------

enum class Ty { Str, Int, Bool, Flags };

// Holds any script value without saying which type it has. The parser has already checked types,
// so the code that reads a value knows whether s or i counts. A fresh one is an empty string, 0
// and false at once.
struct Value
{
    QString s;
    long long i = 0;   // integers, booleans (0/1) and replace flags
};

enum class Bi {
    Length, Copy, Pos, UpperCase, LowerCase, Trim, TrimLeft, TrimRight, IntToStr, StrToInt, StrToIntDef,
    StringReplace, Delete, Insert
};

// The signature the parser checks a call against. For a procedure the result type has no use,
// since a procedure call is accepted only as a statement.
struct BuiltinDef
{
    Bi id;
    std::vector<Ty> params;
    int varParam;   // index of the argument passed by reference, -1 when none
    bool isProc;
    Ty result;
};

// Table of the routines a script can call. The keys are lower case because Tokenize lower-cases
// identifiers. Call nodes keep pointers to these entries, so the table must stay unchanged after
// it is built.
const QHash<QString, BuiltinDef>& Builtins()
{
    static const QHash<QString, BuiltinDef> b = {
        {"length", {Bi::Length, {Ty::Str}, -1, false, Ty::Int}},
        {"copy", {Bi::Copy, {Ty::Str, Ty::Int, Ty::Int}, -1, false, Ty::Str}},
        {"pos", {Bi::Pos, {Ty::Str, Ty::Str}, -1, false, Ty::Int}},
        {"uppercase", {Bi::UpperCase, {Ty::Str}, -1, false, Ty::Str}},
        {"lowercase", {Bi::LowerCase, {Ty::Str}, -1, false, Ty::Str}},
        {"trim", {Bi::Trim, {Ty::Str}, -1, false, Ty::Str}},
        {"trimleft", {Bi::TrimLeft, {Ty::Str}, -1, false, Ty::Str}},
        {"trimright", {Bi::TrimRight, {Ty::Str}, -1, false, Ty::Str}},
        {"inttostr", {Bi::IntToStr, {Ty::Int}, -1, false, Ty::Str}},
        {"strtoint", {Bi::StrToInt, {Ty::Str}, -1, false, Ty::Int}},
        {"strtointdef", {Bi::StrToIntDef, {Ty::Str, Ty::Int}, -1, false, Ty::Int}},
        {"stringreplace", {Bi::StringReplace, {Ty::Str, Ty::Str, Ty::Str, Ty::Flags}, -1, false, Ty::Str}},
        {"delete", {Bi::Delete, {Ty::Str, Ty::Int, Ty::Int}, 0, true, Ty::Str}},
        {"insert", {Bi::Insert, {Ty::Str, Ty::Str, Ty::Int}, 1, true, Ty::Str}},
    };
    return b;
}

// Bits that are or-ed together: both options give 3.
constexpr long long kReplaceAll = 1, kIgnoreCase = 2;

// One node for all kinds of expression; kind tells which fields count: lit for Lit, slot for Var,
// op for Bin, fn for Call. The operands are in args, in source order.
struct Expr
{
    enum Kind { Lit, Var, Neg, Not, Bin, Call } kind = Lit;
    Loc loc;
    Ty ty = Ty::Int;
    Value lit;
    // Meaningful for Var only. The default -1 is also the number of the first global, so it cannot
    // serve as a test for "no variable".
    int slot = -1;
    QString op;
    const BuiltinDef* fn = nullptr;
    std::vector<std::unique_ptr<Expr>> args;
    int height = 1;   // nodes on the longest path down: evaluating and freeing recurse that deep
};
using ExprP = std::unique_ptr<Expr>;

// One node for all kinds of statement. An If has one or two entries in body, the second being the
// else branch, while the loops have exactly one.
struct Stmt
{
    enum Kind { Empty, Assign, Call, Block, If, While, For } kind = Empty;
    Loc loc;
    int slot = -1;
    bool downto = false;
    ExprP a, b;   // value / condition / call; for: start and end
    std::vector<std::unique_ptr<Stmt>> body;   // block; if: then, else; while/for: body
};
using StmtP = std::unique_ptr<Stmt>;

// A compiled procedure. Its parameters fill the first frame slots in order, so a single parameter
// is slot 0, which the string procedure runs depend on.
struct Proc
{
    QString name;
    std::vector<bool> paramIsVar;
    std::vector<Ty> paramTypes;
    // The number of slots in the frame, parameters and locals together. The executor sizes the
    // frame from it.
    int slotTypes = 0;
    StmtP body;
    int start = 0;   // offset of its first token: positions of run-time errors count from it
};

// A variable of a var section, for the hint on one that is never used.
struct VarDecl
{
    QString name;
    Loc loc;
    bool used = false;
};

// The result of a parse. It owns all the trees, and pointers to its procedures stay valid only
// while procs is neither changed nor destroyed.
struct Program
{
    std::vector<Ty> globals;
    std::vector<Proc> procs;
    StmtP main;          // the main block; null when the script has none
    int mainStart = 0;
    std::vector<VarDecl> decls;
};

// ---- parser (checks names and types as it goes) -------------------------------------

// The parser, the evaluation and the freeing of the tree recurse as deep as the script
// nests: a script (stored in a company file and run for every imported row) nested deeper
// than any sensible one is refused at compile, where the stack cannot run out.
constexpr int kMaxNesting = 1000;
// Needed besides the nesting limit because a chain such as 1+1+1 nests nothing in the text, yet
// each operator puts one more level on top of the tree. A sum of 1000 literals has height 1000 and
// passes; one more literal is refused.
constexpr int kMaxExprHeight = 1000;

// Recursive descent parser with one token of lookahead. It serves for one parse: after an
// exception its scope pointer and position are not restored, so callers use a temporary.
class Parser
{
public:
    // Tokenizing happens here, so the constructor itself can throw CompileFailure and must be
    // inside the caller's try block.
    explicit Parser(const QString& src) : m_t(Tokenize(src)) {}

    // Reads an optional program header, then var sections and procedures in any order, then an
    // optional main block. A global must be declared before the procedure that uses it, because
    // each procedure sees only the names known so far.
    Program parseProgram()
    {
        Program p;
        if (isWord("program")) { next(); ident(); sym(";"); }
        // These point into the local p while its parts are parsed and must not be used once this
        // function has returned.
        m_globals = &p.globals;
        m_decls = &p.decls;
        for (;;) {
            if (isWord("var")) {
                next();
                varSection(m_globalScope, p.globals);
            } else if (isWord("procedure")) {
                p.procs.push_back(procedure(p));
            } else {
                break;
            }
        }
        if (isWord("begin")) {
            // The main block sees the globals alone, so all its slots are negative and it runs
            // without a frame.
            m_scope = &m_globalScope;
            p.mainStart = cur().loc.offset;
            p.main = block();
            sym(".");
        }
        // Catches both text after the final full stop and a section the loop above does not know.
        if (cur().kind != Tok::End) fail(QStringLiteral("unexpected '%1'").arg(cur().text));
        return p;
    }

private:
    // What a name stands for. decl is the index in Program::decls, or -1 for a parameter, which
    // has no entry there and so gets no hint about being unused.
    struct VarInfo { int slot; Ty ty; int decl = -1; };
    using Scope = QHash<QString, VarInfo>;

    const Token& cur() const { return m_t[m_pos]; }
    // Stays on the End token instead of running past it, which keeps cur() valid.
    void next() { if (m_pos + 1 < m_t.size()) ++m_pos; }
    // Reports the current token. Code that has already moved past the offending name throws
    // CompileFailure itself with the position it saved.
    [[noreturn]] void fail(const QString& what) const { throw CompileFailure{what, cur().loc}; }
    // One level of statements or expressions nested in another, for as long as it is parsed.
    struct Nested
    {
        Parser& p;
        explicit Nested(Parser& parser) : p(parser)
        {
            // A constructor that throws gets no destructor call, so the count is taken back by
            // hand before failing.
            if (++p.m_nesting > kMaxNesting) {
                --p.m_nesting;
                p.fail(QStringLiteral("nested too deeply (more than %1 levels)").arg(kMaxNesting));
            }
        }
        ~Nested() { --p.m_nesting; }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
    };
    // Sets a node's height to one more than its tallest operand and refuses it above the limit. It
    // must be called after args is filled. As each new operator or call node is checked when it is
    // built, no taller tree can grow on top of it.
    void grown(Expr& e, const Loc& at) const
    {
        for (const ExprP& a : e.args)
            e.height = std::max(e.height, a->height + 1);
        if (e.height > kMaxExprHeight)
            throw CompileFailure{QStringLiteral("expression too long (more than %1 operations in a chain)").arg(kMaxExprHeight), at};
    }
    // Keywords are ordinary identifier tokens, already lower-cased, so w has to be given in lower
    // case.
    bool isWord(const char* w) const { return cur().kind == Tok::Ident && cur().text == QLatin1String(w); }
    bool isSym(const char* s) const { return cur().kind == Tok::Sym && cur().text == QLatin1String(s); }
    void word(const char* w) { if (!isWord(w)) fail(QStringLiteral("'%1' expected").arg(w)); next(); }
    void sym(const char* s) { if (!isSym(s)) fail(QStringLiteral("'%1' expected").arg(s)); next(); }
    // Takes a name and moves on. The reserved list also holds words the parser has no rule for,
    // such as repeat and function, so that they cannot become variable names.
    QString ident()
    {
        static const QStringList reserved = {"begin", "end", "if", "then", "else", "while", "do", "for", "to",
                                             "downto", "var", "procedure", "function", "and", "or", "not",
                                             "div", "mod", "program", "const", "type", "repeat", "until"};
        if (cur().kind != Tok::Ident || reserved.contains(cur().text)) fail(QStringLiteral("identifier expected"));
        QString s = cur().text;
        next();
        return s;
    }
    Ty typeName()
    {
        const QString t = ident();
        if (t == u"string") return Ty::Str;
        if (t == u"integer") return Ty::Int;
        if (t == u"boolean") return Ty::Bool;
        fail(QStringLiteral("unknown type '%1'").arg(t));
    }
    // Locals take slots 0, 1, ... of their procedure's frame; globals are numbered -1, -2, ...
    // so a var section between procedures never shares a slot with a procedure's locals.
    void declare(Scope& scope, std::vector<Ty>& slotTypes, const QString& name, Ty ty, int decl = -1)
    {
        // Looks only in the given scope, so a local may carry the name of a global but not that of
        // another local or parameter.
        if (scope.contains(name)) fail(QStringLiteral("duplicate identifier '%1'").arg(name));
        // The address of the type list tells globals from locals. With two globals present, the
        // next gets n = 2 and slot -3, which Executor::var turns back into index 2.
        const bool global = &slotTypes == m_globals;
        const int n = int(slotTypes.size());
        scope.insert(name, {global ? -(n + 1) : n, ty, decl});
        slotTypes.push_back(ty);
    }
    // Reads one or more declaration lines and stops at begin, var, procedure or anything that is
    // not an identifier. At least one line is required after the word var.
    void varSection(Scope& scope, std::vector<Ty>& slotTypes)
    {
        do {
            QStringList names;
            std::vector<Loc> locs;
            locs.push_back(cur().loc);
            names << ident();
            while (isSym(",")) { next(); locs.push_back(cur().loc); names << ident(); }
            sym(":");
            const Ty ty = typeName();
            sym(";");
            for (int k = 0; k < names.size(); ++k) {
                // The declaration is referred to by index, not by pointer, because the vector
                // moves its elements as it grows.
                m_decls->push_back({names[k], locs[size_t(k)], false});
                declare(scope, slotTypes, names[k], ty, int(m_decls->size()) - 1);
            }
        } while (cur().kind == Tok::Ident && !isWord("begin") && !isWord("var") && !isWord("procedure"));
    }

    // Parses one procedure; the caller adds it to the program afterwards. Procedures can be run
    // only from outside: call() knows just the built-in routines, so no script procedure can call
    // another or itself.
    Proc procedure(const Program& p)
    {
        Proc pr;
        pr.start = cur().loc.offset;
        word("procedure");
        pr.name = ident();
        for (const Proc& o : p.procs)
            if (o.name == pr.name) fail(QStringLiteral("duplicate procedure '%1'").arg(pr.name));
        Scope local;
        std::vector<Ty> slotTypes;   // the procedure's parameters, then its locals
        if (isSym("(")) {
            next();
            for (;;) {
                const bool byRef = isWord("var");
                // Only var is recorded; the word const is read and leaves no trace in the result.
                if (byRef || isWord("const")) next();
                QStringList names{ident()};
                while (isSym(",")) { next(); names << ident(); }
                sym(":");
                const Ty ty = typeName();
                for (const QString& n : names) {
                    // Parameters are declared before any local, which gives them the lowest slots,
                    // and without a declaration index.
                    declare(local, slotTypes, n, ty);
                    pr.paramIsVar.push_back(byRef);
                    pr.paramTypes.push_back(ty);
                }
                if (!isSym(";")) break;
                next();
            }
            sym(")");
        }
        sym(";");
        if (isWord("var")) { next(); varSection(local, slotTypes); }
        // Starts from a copy of the globals and lays the locals over it, so a local hides a global
        // of the same name while m_globalScope stays as it was.
        Scope scope = m_globalScope;
        for (auto it = local.begin(); it != local.end(); ++it) scope.insert(it.key(), it.value());
        m_scope = &scope;
        pr.body = block();
        sym(";");
        // Counted after the var section, so that locals get room in the frame too.
        pr.slotTypes = int(slotTypes.size());
        // The scope is a local object about to be destroyed, so the pointer is dropped first.
        m_scope = nullptr;
        return pr;
    }

    // Semicolons separate statements rather than end them. "begin end" therefore holds one Empty
    // statement, and "begin a := 1; end" holds the assignment and an Empty one.
    StmtP block()
    {
        Nested level(*this);
        auto s = std::make_unique<Stmt>();
        s->loc = cur().loc;
        word("begin");
        s->kind = Stmt::Block;
        s->body.push_back(statement());
        while (isSym(";")) { next(); s->body.push_back(statement()); }
        word("end");
        return s;
    }

    // Looks a name up and marks its declaration as used. Any mention counts, so a variable that is
    // only assigned to gets no hint.
    VarInfo variable(const QString& name, const Loc& at)
    {
        const auto it = m_scope->find(name);
        if (it == m_scope->end()) throw CompileFailure{QStringLiteral("unknown identifier '%1'").arg(name), at};
        if (it->decl >= 0) (*m_decls)[size_t(it->decl)].used = true;
        return it.value();
    }

    // When the current token starts no statement, nothing is consumed and an Empty statement comes
    // back. The caller then finds whatever stands there and decides whether it may follow.
    StmtP statement()
    {
        Nested level(*this);
        auto s = std::make_unique<Stmt>();
        s->loc = cur().loc;
        if (isWord("begin")) return block();
        if (isWord("if")) {
            next();
            s->kind = Stmt::If;
            s->a = expect(expression(), Ty::Bool);
            word("then");
            s->body.push_back(statement());
            // The innermost if sees the else first and takes it, so in "if a then if b then x else
            // y" the else belongs to b.
            if (isWord("else")) { next(); s->body.push_back(statement()); }
        } else if (isWord("while")) {
            next();
            s->kind = Stmt::While;
            s->a = expect(expression(), Ty::Bool);
            word("do");
            s->body.push_back(statement());
        } else if (isWord("for")) {
            next();
            s->kind = Stmt::For;
            const Loc at = cur().loc;
            const VarInfo v = variable(ident(), at);
            if (v.ty != Ty::Int) fail(QStringLiteral("for needs an integer variable"));
            s->slot = v.slot;
            sym(":=");
            s->a = expect(expression(), Ty::Int);
            if (isWord("downto")) s->downto = true;
            else if (!isWord("to")) fail(QStringLiteral("'to' expected"));
            next();
            s->b = expect(expression(), Ty::Int);
            word("do");
            s->body.push_back(statement());
        } else if (cur().kind == Tok::Ident && !isWord("end") && !isWord("else") && !isWord("until")) {
            // An assignment and a call both begin with a name, so the name and its place are kept
            // until the next token shows which one it is.
            const Loc at = cur().loc;
            const QString name = ident();
            if (isSym(":=")) {
                next();
                const VarInfo v = variable(name, at);
                s->kind = Stmt::Assign;
                s->slot = v.slot;
                s->a = expect(expression(), v.ty);
            } else {
                s->kind = Stmt::Call;
                s->a = call(name, true, at);
            }
        }
        return s;
    }

    // Passes the expression through when its type fits. A binary node's position is its operator,
    // so that is where a mismatch in one is reported.
    ExprP expect(ExprP e, Ty ty)
    {
        if (e->ty != ty) throw CompileFailure{QStringLiteral("type mismatch"), e->loc};
        return e;
    }

    // Parses the arguments of a built-in routine, the name having been read already. The table
    // fixes their number: a comma is demanded between them and a closing parenthesis after the
    // last.
    ExprP call(const QString& name, bool asStatement, const Loc& at)
    {
        const auto it = Builtins().find(name);
        if (it == Builtins().end()) throw CompileFailure{QStringLiteral("unknown identifier '%1'").arg(name), at};
        const BuiltinDef& def = it.value();
        if (def.isProc != asStatement)
            fail(def.isProc ? QStringLiteral("'%1' has no value").arg(name) : QStringLiteral("statement expected"));
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Call;
        e->loc = at;
        e->fn = &def;
        e->ty = def.result;
        sym("(");
        for (size_t i = 0; i < def.params.size(); ++i) {
            if (i) sym(",");
            // A set of replace flags has its own syntax, which expression() does not read, so it
            // is parsed only where the signature asks for it.
            ExprP a = def.params[i] == Ty::Flags ? flags() : expression();
            // The executor changes the variable through this node's slot, so the argument must be
            // a plain variable. Parentheses create no node, so (s) is accepted as well.
            if (int(i) == def.varParam && a->kind != Expr::Var) fail(QStringLiteral("variable expected"));
            e->args.push_back(expect(std::move(a), def.params[i]));
        }
        sym(")");
        grown(*e, at);
        return e;
    }

    // Folds a set such as [rfReplaceAll, rfIgnoreCase] into one literal, here 3; an empty set
    // gives 0. The literal's string, unused otherwise, marks that an entry has been read and a
    // comma must come before the next.
    ExprP flags()
    {
        auto e = std::make_unique<Expr>();
        e->ty = Ty::Flags;
        sym("[");
        while (!isSym("]")) {
            if (!e->lit.s.isNull()) sym(",");
            e->lit.s = QStringLiteral("set");
            const QString f = ident();
            if (f == u"rfreplaceall") e->lit.i |= kReplaceAll;
            else if (f == u"rfignorecase") e->lit.i |= kIgnoreCase;
            else fail(QStringLiteral("unknown identifier '%1'").arg(f));
        }
        next();
        return e;
    }

    // Both sides must have the same type. Comparisons give a boolean, + also joins strings, and
    // and/or keep the operand type: logical on booleans, bitwise on integers. The remaining
    // operators need integers.
    ExprP binary(QString op, ExprP l, ExprP r, const Loc& at)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Bin;
        e->loc = at;
        e->op = op;
        const Ty t = l->ty;
        if (t != r->ty) fail(QStringLiteral("type mismatch"));
        if (op == u"=" || op == u"<>" || op == u"<" || op == u">" || op == u"<=" || op == u">=") e->ty = Ty::Bool;
        else if (op == u"+" && t == Ty::Str) e->ty = Ty::Str;
        else if ((op == u"and" || op == u"or") && (t == Ty::Bool || t == Ty::Int)) e->ty = t;
        else if (t == Ty::Int && op != u"and" && op != u"or") e->ty = Ty::Int;
        else fail(QStringLiteral("type mismatch"));
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        grown(*e, at);
        return e;
    }

    // The loosest level, with at most one comparison. As and binds tighter than a comparison, "a >
    // 0 and b > 0" does not read as two tests; each needs its own parentheses.
    ExprP expression()
    {
        Nested level(*this);
        ExprP l = simple();
        static const QStringList rel = {"=", "<>", "<", ">", "<=", ">="};
        if (cur().kind == Tok::Sym && rel.contains(cur().text)) {
            const QString op = cur().text;
            const Loc at = cur().loc;
            next();
            l = binary(op, std::move(l), simple(), at);
        }
        return l;
    }
    // A leading minus covers the whole first term but no more: -2*3+10 is (-(2*3))+10, which is 4.
    ExprP simple()
    {
        ExprP l;
        if (isSym("-")) {
            l = std::make_unique<Expr>();
            l->loc = cur().loc;
            next();
            l->kind = Expr::Neg;
            l->args.push_back(expect(term(), Ty::Int));
            grown(*l, l->loc);
        } else {
            if (isSym("+")) next();
            l = term();
        }
        while (isSym("+") || isSym("-") || isWord("or")) {
            const QString op = cur().text;
            const Loc at = cur().loc;
            next();
            l = binary(op, std::move(l), term(), at);
        }
        return l;
    }
    // The loop puts the tree so far on the left, so operators of one level group from the left: 20
    // div 4 * 2 is 10.
    ExprP term()
    {
        ExprP l = factor();
        while (isSym("*") || isWord("div") || isWord("mod") || isWord("and")) {
            const QString op = cur().text;
            const Loc at = cur().loc;
            next();
            l = binary(op, std::move(l), factor(), at);
        }
        return l;
    }
    ExprP factor()
    {
        auto e = std::make_unique<Expr>();
        // A copy, since its position is still needed after the parser has moved on.
        const Token t = cur();
        e->loc = t.loc;
        if (t.kind == Tok::Int) { next(); e->lit.i = t.num; return e; }
        if (t.kind == Tok::Str) {
            // No run may hold a longer string, so no script may start with one.
            if (t.text.size() > kMaxStringLength)
                fail(QStringLiteral("string literal too long (more than %1 characters)").arg(kMaxStringLength));
            next();
            e->ty = Ty::Str;
            e->lit.s = t.text;
            return e;
        }
        if (isSym("(")) { next(); e = expression(); sym(")"); return e; }
        if (isWord("not")) {
            // A run of nots calls factor() directly and never passes through expression(), so it
            // has to count its own levels.
            Nested level(*this);
            next();
            e->kind = Expr::Not;
            e->args.push_back(factor());
            grown(*e, t.loc);
            if (e->args[0]->ty != Ty::Bool && e->args[0]->ty != Ty::Int) fail(QStringLiteral("type mismatch"));
            e->ty = e->args[0]->ty;
            return e;
        }
        if (isWord("true") || isWord("false")) { e->ty = Ty::Bool; e->lit.i = isWord("true"); next(); return e; }
        const QString name = ident();
        if (isSym("(")) return call(name, false, t.loc);
        // A routine name without parentheses gets a more telling message than "unknown
        // identifier", unless a variable of that name is in scope.
        if (!m_scope->contains(name) && Builtins().contains(name)) fail(QStringLiteral("'(' expected"));
        const VarInfo v = variable(name, t.loc);
        e->kind = Expr::Var;
        e->slot = v.slot;
        e->ty = v.ty;
        return e;
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    Scope m_globalScope;
    std::vector<Ty>* m_globals = nullptr;
    std::vector<VarDecl>* m_decls = nullptr;
    // The names visible to the body being parsed. It is set before each body, since variable() and
    // factor() use it without a null check.
    Scope* m_scope = nullptr;
    int m_nesting = 0;
};

// ---- the string routines, as the language defines them -----------------------------

bool IsBlank(QChar c) { return c.unicode() <= 32; }
// Anything up to code 32 counts as blank, control characters included, while a no-break space
// (160) is kept.
QString TrimLeftOf(const QString& s) { int i = 0; while (i < s.size() && IsBlank(s[i])) ++i; return s.mid(i); }
QString TrimRightOf(const QString& s) { int e = int(s.size()); while (e > 0 && IsBlank(s[e - 1])) --e; return s.left(e); }
// Changes only A to Z and a to z, whose codes lie 32 apart; accented and other letters stay as
// they are.
QString AsciiCase(QString s, bool upper)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (upper && u >= 'a' && u <= 'z') c = QChar(u - 32);
        else if (!upper && u >= 'A' && u <= 'Z') c = QChar(u + 32);
    }
    return s;
}
// Accepts blanks in front but not behind: " 12" is 12, while "12 " fails. A leading $ means
// hexadecimal, so $FF is 255. out may already be overwritten when the result is false, so callers
// must not rely on its old value.
bool ParseInt(const QString& text, long long& out)
{
    const QString s = TrimLeftOf(text);
    bool ok = false;
    if (s.startsWith(u'$')) out = s.mid(1).toLongLong(&ok, 16);
    else {
        // Checked by hand because Qt's conversion would let blanks after the number pass. An empty
        // string gets through the loop and is refused by the conversion.
        for (int i = 0; i < s.size(); ++i)
            if (!(s[i].isDigit() && s[i].unicode() < 128) && !(i == 0 && (s[i] == u'-' || s[i] == u'+'))) return false;
        out = s.toLongLong(&ok, 10);
    }
    return ok && out >= -2147483648LL && out <= 2147483647LL;
}
// Applied to results that can grow: joining, replacing and inserting. It runs after the string has
// been built, so it limits what a script can go on with.
void CheckLength(const QString& s, const Loc& at)
{
    if (s.size() > kMaxStringLength) throw RunFailure{QStringLiteral("string too long"), false, at};
}

// ---- the executor -------------------------------------------------------------------

class Executor
{
public:
    // Takes the number of global slots, the number of frame slots and the step budget. All
    // variables start blank.
    Executor(int globals, int locals, long long limit) : m_globals(size_t(globals)), m_vars(size_t(locals)), m_left(limit) {}
    std::vector<Value> m_globals;
    std::vector<Value> m_vars;   // the frame of the procedure that runs
    // Maps slots to storage: -1 is the first global, -2 the second, and 0 upwards lie in the
    // frame. The slot is not range-checked; the vectors must have the sizes the parser counted.
    Value& var(int slot) { return slot < 0 ? m_globals[size_t(-slot - 1)] : m_vars[size_t(slot)]; }

    void run(const Stmt& s)
    {
        step(s.loc);
        switch (s.kind) {
        case Stmt::Empty: break;
        case Stmt::Assign: var(s.slot) = eval(*s.a); break;
        case Stmt::Call: eval(*s.a); break;
        case Stmt::Block: for (const StmtP& b : s.body) run(*b); break;
        case Stmt::If:
            if (eval(*s.a).i) run(*s.body[0]);
            else if (s.body.size() > 1) run(*s.body[1]);
            break;
        case Stmt::While:
            // Each round costs a step of its own besides those of the body, so "while true do"
            // with an empty body uses two per round and still meets the limit.
            while (eval(*s.a).i) { step(s.loc); run(*s.body[0]); }
            break;
        case Stmt::For: {
            // Both bounds are evaluated once, before the first round, so changing their variables
            // in the body does not alter the number of rounds. The counter is wider than a script
            // integer, so a loop up to 2147483647 can step past its end and stop.
            const long long from = eval(*s.a).i, to = eval(*s.b).i;
            for (long long i = from; s.downto ? i >= to : i <= to; s.downto ? --i : ++i) {
                step(s.loc);
                // The variable gets a copy of the counter, so assigning to it in the body does not
                // steer the loop. Afterwards it holds the last value, or its old one if there was
                // no round.
                var(s.slot).i = i;
                run(*s.body[0]);
            }
            break;
        }
        }
    }

    // Steps left in the current run. It is public because TScriptProgram renews it for each run on
    // the same executor.
    long long m_left;

private:
    void step(const Loc& at)
    {
        // A limit of 3 lets three steps through and fails on the fourth; with a limit of 0 the
        // first statement already fails.
        if (--m_left < 0) throw RunFailure{QStringLiteral("step limit reached"), true, at};
    }

    // Cuts a result to 32 bits with wrap-around: 2147483647 + 1 becomes -2147483648. Working in 64
    // bits first means that a sum or product of two 32-bit operands cannot overflow before the
    // cut.
    static long long wrap(long long v) { return static_cast<long long>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))); }

    Value eval(const Expr& e)
    {
        switch (e.kind) {
        case Expr::Lit: return e.lit;
        case Expr::Var: return var(e.slot);
        case Expr::Neg: { Value v = eval(*e.args[0]); v.i = wrap(-v.i); return v; }
        // Logical on a boolean, bitwise on an integer: not 5 is -6.
        case Expr::Not: { Value v = eval(*e.args[0]); v.i = e.ty == Ty::Bool ? !v.i : wrap(~v.i); return v; }
        case Expr::Bin: return binary(e);
        case Expr::Call: return builtin(e);
        }
        return {};
    }

    // Evaluates the left side before the right, which matters for errors and for short-circuiting.
    // The operand type picks the branch, as both sides were checked to match.
    Value binary(const Expr& e)
    {
        const QString& op = e.op;
        const Ty t = e.args[0]->ty;
        Value l = eval(*e.args[0]);
        if (t == Ty::Bool && (op == u"and" || op == u"or")) {   // short-circuit
            // True when the left side already decides: false for and, true for or. The right side
            // is then not evaluated, so a division by zero there does not happen.
            if ((op == u"and") != bool(l.i)) return l;
            return eval(*e.args[1]);
        }
        const Value r = eval(*e.args[1]);
        Value v;
        if (op != u"and" && op != u"or" && e.ty == Ty::Bool) {   // a comparison
            const int c = t == Ty::Str ? QString::compare(l.s, r.s, Qt::CaseSensitive)
                                       : (l.i < r.i ? -1 : l.i > r.i ? 1 : 0);
            v.i = op == u"=" ? c == 0 : op == u"<>" ? c != 0 : op == u"<" ? c < 0 : op == u">" ? c > 0
                : op == u"<=" ? c <= 0 : c >= 0;
            return v;
        }
        if (t == Ty::Str) { v.s = l.s + r.s; CheckLength(v.s, e.loc); return v; }
        if (op == u"+") v.i = wrap(l.i + r.i);
        else if (op == u"-") v.i = wrap(l.i - r.i);
        else if (op == u"*") v.i = wrap(l.i * r.i);
        else if (op == u"and") v.i = l.i & r.i;
        else if (op == u"or") v.i = l.i | r.i;
        else {
            if (r.i == 0) throw RunFailure{QStringLiteral("division by zero"), false, e.loc};
            // Rounds towards zero and the remainder takes the sign of the dividend: with a = -7, a
            // div 2 is -3 and a mod 2 is -1.
            v.i = wrap(op == u"div" ? l.i / r.i : l.i % r.i);
        }
        return v;
    }

    // Evaluates all arguments first, into copies. Delete and Insert then reach past the copy to
    // the variable itself; the others only fill the returned value.
    Value builtin(const Expr& e)
    {
        std::vector<Value> a;
        for (const ExprP& x : e.args) a.push_back(eval(*x));
        Value v;
        const QString& s = a.empty() ? v.s : a[0].s;
        switch (e.fn->id) {
        case Bi::Length: v.i = s.size(); break;
        case Bi::Copy: {
            const long long from = std::max(1LL, a[1].i);
            // Script positions count from 1 and Qt's from 0: Copy('abcdef', 3, 2) is mid(2, 2),
            // which gives 'cd'. A start below 1 is taken as 1, one past the end gives an empty
            // string, and the count is capped before it is narrowed to int.
            if (a[2].i > 0 && from <= s.size()) v.s = s.mid(int(from - 1), int(std::min<long long>(a[2].i, s.size())));
            break;
        }
        // indexOf gives -1 when nothing is found, so adding 1 yields the script's 0. An empty
        // search text is handled apart, since Qt would find it at the start.
        case Bi::Pos: v.i = a[0].s.isEmpty() ? 0 : a[1].s.indexOf(a[0].s) + 1; break;
        case Bi::UpperCase: v.s = AsciiCase(s, true); break;
        case Bi::LowerCase: v.s = AsciiCase(s, false); break;
        case Bi::Trim: v.s = TrimRightOf(TrimLeftOf(s)); break;
        case Bi::TrimLeft: v.s = TrimLeftOf(s); break;
        case Bi::TrimRight: v.s = TrimRightOf(s); break;
        case Bi::IntToStr: v.s = QString::number(a[0].i); break;
        case Bi::StrToInt:
            if (!ParseInt(s, v.i))
                throw RunFailure{QStringLiteral("'%1' is not a valid integer value").arg(s), false, e.loc};
            break;
        case Bi::StrToIntDef: if (!ParseInt(s, v.i)) v.i = a[1].i; break;
        case Bi::StringReplace: {
            const Qt::CaseSensitivity cs = (a[3].i & kIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            v.s = s;
            // An empty search text leaves the string unchanged; Qt's replace would put the new
            // text between all characters.
            if (!a[1].s.isEmpty()) {
                if (a[3].i & kReplaceAll) v.s.replace(a[1].s, a[2].s, cs);
                else if (const qsizetype at = s.indexOf(a[1].s, 0, cs); at >= 0) v.s.replace(at, a[1].s.size(), a[2].s);
            }
            CheckLength(v.s, e.loc);
            break;
        }
        case Bi::Delete: {
            QString& target = var(e.args[0]->slot).s;
            // A start outside the string or a count below 1 changes nothing. Delete of 3
            // characters from position 2 turns 'abcdef' into 'aef'; a count beyond the end removes
            // the rest.
            if (a[1].i >= 1 && a[1].i <= target.size() && a[2].i > 0)
                target.remove(int(a[1].i - 1), int(std::min<long long>(a[2].i, target.size())));
            break;
        }
        case Bi::Insert: {
            QString& target = var(e.args[1]->slot).s;
            // Unlike in Delete, a position out of range is moved to the nearest end: 0 inserts in
            // front, and anything past the end appends.
            const long long at = std::clamp<long long>(a[2].i, 1, target.size() + 1);
            target.insert(int(at - 1), a[0].s);
            CheckLength(target, e.loc);
            break;
        }
        }
        return v;
    }
};

} // namespace

namespace {

// The one-line form with the line number only; TCompilerMessage gives the column as well.
QString OldStyle(const CompileFailure& f)
{
    return QStringLiteral("line %1: %2").arg(f.loc.line).arg(f.text);
}

// The procedure of that name with one "var" string parameter, or null.
const Proc* StringProcedure(const Program& p, const QString& name)
{
    // Procedure names are stored in lower case, so the wanted name is lowered to match in any
    // spelling.
    const QString wanted = name.toLower();
    for (const Proc& pr : p.procs)
        if (pr.name == wanted)
            return pr.paramTypes.size() == 1 && pr.paramIsVar[0] && pr.paramTypes[0] == Ty::Str ? &pr : nullptr;
    return nullptr;
}

} // namespace

// Checks a script by parsing it and dropping the result; nothing is run. Error may be null and is
// left untouched on success.
bool CompileScript(const QString& Source, QString* Error)
{
    try {
        Parser(Source).parseProgram();
        return true;
    } catch (const CompileFailure& f) {
        if (Error) *Error = OldStyle(f);
        return false;
    }
}

// proc points into program.procs, so program must not be replaced once proc is set.
struct TStringProcedure::Impl
{
    Program program;
    const Proc* proc = nullptr;
    TScriptResult failure;   // why it cannot run, when proc is null
};

// Compiles once for many runs. A bad script or an unsuitable procedure does not throw; the reason
// is kept and handed back by each Run.
TStringProcedure::TStringProcedure(const QString& Source, const QString& ProcName) : m_impl(std::make_unique<Impl>())
{
    try {
        m_impl->program = Parser(Source).parseProgram();
    } catch (const CompileFailure& f) {
        m_impl->failure.Status = TScriptStatus::CompileError;
        m_impl->failure.Error = OldStyle(f);
        return;
    }
    m_impl->proc = StringProcedure(m_impl->program, ProcName);
    if (!m_impl->proc) {
        m_impl->failure.Status = TScriptStatus::NoProcedure;
        m_impl->failure.Error = QStringLiteral("no procedure %1(var S: string)").arg(ProcName);
    }
}

TStringProcedure::~TStringProcedure() = default;

// Each call gets its own executor, so nothing carries over between runs: the globals start blank
// and the main block is not executed. On any failure the result holds the value passed in, not a
// half-changed one.
TScriptResult TStringProcedure::Run(const QString& Value, long long StepLimit) const
{
    TScriptResult r;
    r.Value = Value;
    const Proc* proc = m_impl->proc;
    if (!proc) {
        r.Status = m_impl->failure.Status;
        r.Error = m_impl->failure.Error;
        return r;
    }
    Executor ex(int(m_impl->program.globals.size()), proc->slotTypes, StepLimit);
    // Slot 0 exists because StringProcedure accepts only a procedure with exactly one parameter.
    ex.m_vars[0].s = Value;
    try {
        ex.run(*proc->body);
    } catch (const RunFailure& f) {
        r.Status = f.stepLimit ? TScriptStatus::StepLimit : TScriptStatus::RuntimeError;
        r.Error = f.text;
        return r;
    }
    r.Value = ex.m_vars[0].s;
    return r;
}

// Compiles the script anew on each call; for many values, one TStringProcedure saves that work.
TScriptResult RunStringProcedure(const QString& Source, const QString& ProcName, const QString& Value,
                                 long long StepLimit)
{
    return TStringProcedure(Source, ProcName).Run(Value, StepLimit);
}

// ---- TCompilerMessage, TScriptProgram ------------------------------------------------

QString TCompilerMessage::MessageToString() const
{
    // The message text is filled in last, so a percent sequence inside it is not taken for a
    // placeholder.
    return QStringLiteral("[%1] (%2:%3): %4")
        .arg(Kind == TMessageKind::Error ? QStringLiteral("Error") : QStringLiteral("Hint"))
        .arg(Line)
        .arg(Col)
        .arg(Text);
}

struct TScriptProgram::Impl
{
    std::unique_ptr<Program> program;
    std::unique_ptr<Executor> executor;

    // Runs one body with a fresh step budget and turns a failure into an error record. Position
    // counts from start: a failure at offset 130 in a body starting at 100 gives 30, while Offset
    // keeps the 130.
    bool run(int procNo, const Stmt& body, int start, long long StepLimit, TRunError& error)
    {
        executor->m_left = StepLimit;
        try {
            executor->run(body);
            return true;
        } catch (const RunFailure& f) {
            error.Text = f.text;
            error.StepLimit = f.stepLimit;
            error.Proc = procNo;
            error.Position = f.loc.offset - start;
            error.Line = f.loc.line;
            error.Col = f.loc.col;
            error.Offset = f.loc.offset;
            return false;
        }
    }
};

TScriptProgram::TScriptProgram() : m_impl(std::make_unique<Impl>()) {}
TScriptProgram::~TScriptProgram() = default;

bool TScriptProgram::Compile(const QString& Source)
{
    // The old program and its variables go first, so after a failed compile there is nothing left
    // to run.
    m_impl->program.reset();
    m_impl->executor.reset();
    m_messages.clear();
    m_error = {};
    try {
        // Hints are gathered only after the whole parse has succeeded, so a failed compile reports
        // its one error and no hints.
        auto p = std::make_unique<Program>(Parser(Source).parseProgram());
        for (const VarDecl& d : p->decls)
            if (!d.used)
                m_messages.push_back({TMessageKind::Hint, d.loc.line, d.loc.col, d.loc.offset,
                                      QStringLiteral("Variable '%1' never used").arg(d.name)});
        std::sort(m_messages.begin(), m_messages.end(),
                  [](const TCompilerMessage& a, const TCompilerMessage& b) { return a.Offset < b.Offset; });
        m_impl->program = std::move(p);
        return true;
    } catch (const CompileFailure& f) {
        m_messages.push_back({TMessageKind::Error, f.loc.line, f.loc.col, f.loc.offset, f.text});
        return false;
    }
}

bool TScriptProgram::Compiled() const
{
    return m_impl->program != nullptr;
}

bool TScriptProgram::HasStringProcedure(const QString& Name) const
{
    return m_impl->program && StringProcedure(*m_impl->program, Name);
}

// Runs the main block on a new executor, so the globals start blank each time. A script without a
// main block succeeds at once. Without a compiled program it returns false with the error record
// empty.
bool TScriptProgram::Execute(long long StepLimit)
{
    m_error = {};
    if (!m_impl->program)
        return false;
    const Program& p = *m_impl->program;
    m_impl->executor = std::make_unique<Executor>(int(p.globals.size()), 0, StepLimit);
    if (!p.main)
        return true;
    return m_impl->run(0, *p.main, p.mainStart, StepLimit, m_error);
}

// Runs a procedure on the executor that Execute left behind, or on a new one with blank globals if
// there is none. Value is changed only on success, but globals written before a failure keep their
// new contents.
bool TScriptProgram::RunStringProcedure(const QString& Name, QString& Value, long long StepLimit)
{
    m_error = {};
    if (!m_impl->program)
        return false;
    const Program& p = *m_impl->program;
    const Proc* proc = StringProcedure(p, Name);
    if (!proc) {
        m_error.Text = QStringLiteral("no procedure %1(var S: string)").arg(Name);
        return false;
    }
    if (!m_impl->executor)
        m_impl->executor = std::make_unique<Executor>(int(p.globals.size()), 0, StepLimit);
    // The globals keep what the main block left in them; the procedure's frame starts afresh.
    Executor& ex = *m_impl->executor;
    ex.m_vars.assign(size_t(proc->slotTypes), {});
    ex.m_vars[0].s = Value;
    // Procedures are numbered from 1 in source order, as 0 in an error record stands for the main
    // block.
    const int procNo = int(proc - p.procs.data()) + 1;
    if (!m_impl->run(procNo, *proc->body, proc->start, StepLimit, m_error))
        return false;
    Value = ex.m_vars[0].s;
    return true;
}

} // namespace tscript
