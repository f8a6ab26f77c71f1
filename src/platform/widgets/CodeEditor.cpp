/*
 * Builds a Pascal script editor on QScintilla and a variant bound to a data field. TCodeEditor
 * turns its callers' 1-based lines into QScintilla's 0-based ones and keeps gutter glyphs and the
 * marked line as Scintilla markers. In TDBCodeEditor, DataChange loads the field into the text, a
 * key or ReplaceText asks for edit mode before changing it, and UpdateRecord writes it back. The
 * m_loading flag tells loaded text from the user's changes.
 */
#include "CodeEditor.h"

#include "platform/data/Field.h"

#include <Qsci/qscilexerpascal.h>

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Marker numbers: the glyphs take 0..4, the line background the next.
constexpr int kBackgroundMarker = TCodeEditor::kGlyphCount;
constexpr int kMarkMargin = 1;
constexpr int kLineMargin = 0;

// Paste, cut, undo and redo go through matches(), as their shortcuts differ between platforms. A
// key missing here would change the text without the dataset being put into edit.
bool ChangesCode(const QKeyEvent* e)
{
    return IsTextKey(e) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->key() == Qt::Key_Return ||
           e->key() == Qt::Key_Enter || e->key() == Qt::Key_Tab || e->matches(QKeySequence::Paste) ||
           e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo);
}

} // namespace

QPixmap TCodeEditor::Glyph(int glyph)
{
    // 0 executable line, 1 current line, 2 current line on a breakpoint, 3 breakpoint on an
    // executable line, 4 breakpoint on a line that is not executable.
    QPixmap pm(kGlyphHeight, kGlyphHeight);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Runs from 1.5 to 12.5, centred on 7, so the one-pixel outline fits the picture. The arrow,
    // tick and cross use fixed coordinates and do not follow kGlyphHeight.
    const QRectF box(1.5, 1.5, kGlyphHeight - 3, kGlyphHeight - 3);
    auto arrow = [&](const QColor& fill) {
        QPainterPath path;
        path.moveTo(2, 4);
        path.lineTo(7, 4);
        path.lineTo(7, 1);
        path.lineTo(12.5, 7);
        path.lineTo(7, 13);
        path.lineTo(7, 10);
        path.lineTo(2, 10);
        path.closeSubpath();
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(fill);
        p.drawPath(path);
    };
    switch (glyph) {
    case 0:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
        break;
    case 1:
        arrow(QColor(0, 160, 0));
        break;
    case 2:
        p.setPen(QPen(QColor(128, 0, 0), 1));
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(box);
        arrow(QColor(0, 200, 0));
        break;
    case 3:
        p.setPen(QPen(QColor(128, 0, 0), 1));
        p.setBrush(QColor(220, 0, 0));
        p.drawEllipse(box);
        p.setPen(QPen(Qt::white, 1.5));
        p.drawLine(QPointF(4.5, 7), QPointF(6.5, 9.5));
        p.drawLine(QPointF(6.5, 9.5), QPointF(10, 4.5));
        break;
    default:
        p.setPen(QPen(QColor(128, 0, 0), 1));
        p.setBrush(QColor(160, 160, 160));
        p.drawEllipse(box);
        p.setPen(QPen(QColor(128, 0, 0), 1.5));
        p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
        break;
    }
    return pm;
}

TCodeEditor::TCodeEditor(QWidget* parent) : QsciScintilla(parent)
{
    m_lexer = new QsciLexerPascal(this);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    m_lexer->setDefaultFont(font);
    m_lexer->setFont(font);
    setLexer(m_lexer);
    setUtf8(true);
    setAutoIndent(true);
    setTabWidth(2);

    // The gutter: line numbers, then the column of marks 14 pixels wide plus a margin.
    setMarginsFont(font);
    setMarginType(kLineMargin, NumberMargin);
    setMarginWidth(kLineMargin, QStringLiteral("0000"));
    setMarginType(kMarkMargin, SymbolMargin);
    setMarginWidth(kMarkMargin, kGlyphHeight + 4);
    setMarginMarkerMask(kLineMargin, 0);
    // (1 << 5) - 1 is 31, the bits of glyphs 0 to 4. The background marker, number 5, is in
    // neither of these masks, so Scintilla colours the whole line with it.
    setMarginMarkerMask(kMarkMargin, (1 << kGlyphCount) - 1);
    setMarginSensitivity(kLineMargin, true);
    setMarginSensitivity(kMarkMargin, true);
    for (int g = 0; g < kGlyphCount; ++g)
        markerDefine(Glyph(g), g);
    markerDefine(Background, kBackgroundMarker);
    setMarkerBackgroundColor(QColor(0, 0, 160), kBackgroundMarker);
    setMarkerForegroundColor(Qt::white, kBackgroundMarker);

    // Escape belongs to the window (pause a run, or close), not to the editor.
    SendScintilla(SCI_CLEARCMDKEY, SCK_ESCAPE);

    connect(this, &QsciScintilla::marginClicked, this, [this](int, int line, Qt::KeyboardModifiers) {
        emit gutterClicked(line + 1);
    });
    connect(this, &QsciScintillaBase::SCN_PAINTED, this, &TCodeEditor::painted);
}

int TCodeEditor::CaretLine() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return line + 1;
}

int TCodeEditor::CaretCol() const
{
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    return index + 1;
}

void TCodeEditor::SetCaretXY(int line, int col)
{
    const int l = std::clamp(line, 1, std::max(1, lines())) - 1;
    setCursorPosition(l, std::max(0, col - 1));
    ensureLineVisible(l);
    ensureCursorVisible();
}

int TCodeEditor::TopLine() const
{
    return firstVisibleLine() + 1;
}

int TCodeEditor::BottomLine() const
{
    const long shown = const_cast<TCodeEditor*>(this)->SendScintilla(SCI_LINESONSCREEN);
    return std::min(lines(), TopLine() + int(shown));
}

int TCodeEditor::GutterGlyph(int line) const
{
    if (line < 1 || line > lines())
        return -1;
    // One bit per marker: glyph 2 on the marked line gives 4 + 32 = 36, and the loop returns 2,
    // since it stops before the background's bit.
    const unsigned marks = markersAtLine(line - 1);
    for (int g = 0; g < kGlyphCount; ++g)
        if (marks & (1u << g))
            return g;
    return -1;
}

void TCodeEditor::SetGutterGlyph(int line, int glyph)
{
    if (line < 1 || line > lines() || GutterGlyph(line) == glyph)
        return;
    // Scintilla lets markers pile up on a line, so the old glyph goes first. A number outside 0 to
    // 4, such as -1, just clears the column.
    for (int g = 0; g < kGlyphCount; ++g)
        markerDelete(line - 1, g);
    if (glyph >= 0 && glyph < kGlyphCount)
        markerAdd(line - 1, glyph);
}

void TCodeEditor::SetMarkedLine(int line)
{
    if (line == m_markedLine)
        return;
    markerDeleteAll(kBackgroundMarker);
    m_markedLine = line;
    if (line >= 1 && line <= lines())
        markerAdd(line - 1, kBackgroundMarker);
}

void TCodeEditor::InvalidateLine(int line)
{
    (void)line;   // the editor repaints what changed; a full repaint costs little here
    viewport()->update();
    update();
}

// ---------------------------------------------------------------- data-aware

TDBCodeEditor::TDBCodeEditor(QWidget* parent) : TCodeEditor(parent), TDBFieldEditor(this)
{
    Link.OnDataChange = [this] { DataChange(); };
    Link.OnUpdateData = [this] { UpdateRecord(); };
    Link.OnStateChange = [this] { setReadOnly(!Link.CanModify()); };
    connect(this, &QsciScintilla::textChanged, this, [this] {
        // setText in DataChange also emits textChanged; without this check a loaded row would
        // count as edited.
        if (m_loading)
            return;
        Link.Modified = true;
        FireChange();
    });
}

void TDBCodeEditor::DataChange()
{
    const tdb::Field* f = Field();
    const QString value = f && !f->IsNull() ? f->AsString() : QString();
    // An equal text is not set again, as that would move the caret back to the start.
    const bool differs = value != text();
    m_loading = true;
    if (differs)
        setText(value);
    setReadOnly(!Link.CanModify());
    Link.Modified = false;
    m_loading = false;
    // Sent by hand because the textChanged handler was muted during the load, and after Modified
    // is reset.
    if (differs)
        FireChange();
}

void TDBCodeEditor::UpdateRecord()
{
    tdb::Field* f = Link.PendingField();
    if (!f)
        return;
    const QString value = text();
    Link.Modified = false;
    // Empty text is stored as null, matching DataChange, which shows a null field as empty text.
    if (value.isEmpty())
        f->Clear();
    else
        f->SetAsString(value);
}

bool TDBCodeEditor::ReplaceText(const QString& value)
{
    // Asked first, so a refusal returns before the text is replaced. Without a field the text is
    // replaced freely.
    if (Field() && !Link.EnsureEditing())
        return false;
    setText(value);
    Link.Modified = true;
    return true;
}

void TDBCodeEditor::keyPressEvent(QKeyEvent* event)
{
    // The key test comes first, since EnsureEditing would otherwise put the dataset into edit for
    // a mere caret move. A refused key is accepted so that it does not travel on to the parent
    // widget.
    if (ChangesCode(event) && Field() && !Link.EnsureEditing()) {
        event->accept();
        return;
    }
    TCodeEditor::keyPressEvent(event);
}
