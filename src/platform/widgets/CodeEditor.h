#pragma once
// The code editor of the script windows: a QScintilla editor with the Pascal lexer, a
// gutter in a fixed-pitch font with line numbers and a column of marks (small glyphs
// the owner sets per line), a background mark for one line, and a data-aware variant
// that edits one text field of a data source's current row.
//
// Lines are counted from 1 here, as the script language's messages count them.
#include "platform/widgets/DBEditors.h"

#include <Qsci/qsciscintilla.h>

class QsciLexerPascal;

class TCodeEditor : public QsciScintilla
{
    Q_OBJECT
public:
    explicit TCodeEditor(QWidget* parent = nullptr);

    static constexpr int kGlyphCount = 5;   // glyphs 0..4 of the mark column
    static constexpr int kGlyphHeight = 14;

    QsciLexerPascal* PascalLexer() const { return m_lexer; }

    int CaretLine() const;                   // 1-based
    int CaretCol() const;                    // 1-based
    void SetCaretXY(int line, int col);      // moves the caret there and shows it
    int LineCount() const { return lines(); }
    int TopLine() const;                     // first line shown, 1-based
    int BottomLine() const;                  // last line shown (at most LineCount())

    // The glyph of a line's mark column (-1: none); changing it repaints that line.
    int GutterGlyph(int line) const;
    void SetGutterGlyph(int line, int glyph);
    // The line drawn with the current-line background (-1: none).
    int MarkedLine() const { return m_markedLine; }
    void SetMarkedLine(int line);
    // Repaints a line's gutter and text, or everything for -1.
    void InvalidateLine(int line);

    // The glyph pictures, for tests and screenshots.
    static QPixmap Glyph(int glyph);

signals:
    void gutterClicked(int line);   // a click in the gutter, on that line (1-based)
    void painted();                 // after each paint of the editor

private:
    QsciLexerPascal* m_lexer = nullptr;
    int m_markedLine = -1;
};

// The editor bound to a field: a typed change puts the dataset into edit; the text is
// written to the field when the dataset posts.
class TDBCodeEditor : public TCodeEditor, public TDBFieldEditor
{
    Q_OBJECT
public:
    explicit TDBCodeEditor(QWidget* parent = nullptr);

    void UpdateRecord();
    // Replaces the text as a user's change: the dataset goes into edit first. False when
    // the field cannot take a change.
    bool ReplaceText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DataChange();
    bool m_loading = false;
};
