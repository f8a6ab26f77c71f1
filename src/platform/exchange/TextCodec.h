#pragma once
// Text decoding for files we read: UTF-16 (little or big end first, what a spreadsheet's
// "Unicode Text" writes, with or without a byte-order mark), UTF-8 (with or without a
// byte-order mark), else an 8-bit code page; and the 8-bit code pages dBase files carry.
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace exchange {

enum class CodePage { Utf8, Windows1252, Dos437, Dos850, Windows1250, Windows1251, Dos852, Dos866, Utf16Le, Utf16Be };

// UTF-16 when the bytes start with its byte-order mark or, without one, have the zero bytes
// of UTF-16 text in every other place; else UTF-8 when the bytes are valid UTF-8 (a leading
// byte-order mark is dropped), else Windows-1252.
QString DecodeText(const QByteArray& bytes, CodePage* found = nullptr);

// The text of a device decoded as DecodeText decodes all of its bytes, handed out a piece at
// a time: Open settles the code page with one pass over the bytes (a mark, UTF-16's zero
// bytes, UTF-8 that is valid throughout, else Windows-1252), Read gives the text in pieces
// of about a quarter of a megabyte. Memory stays that of one piece, whatever the file's size.
class TextPieces
{
public:
    bool Open(QIODevice* device);
    // The next piece; empty at the end (or when the device fails: Failed says so).
    QString Read();
    bool Failed() const { return m_failed; }
    CodePage Page() const { return m_page; }

private:
    QByteArray readBytes();
    QIODevice* m_device = nullptr;
    CodePage m_page = CodePage::Utf8;
    QByteArray m_carry;
    bool m_failed = false;
};
QString Decode(const QByteArray& bytes, CodePage page);
// Characters the code page lacks become '?'; *lossless tells whether any did.
QByteArray Encode(const QString& text, CodePage page, bool* lossless = nullptr);
QString CodePageName(CodePage page);

// Formats a value as text the way our text exports write it: numbers with a '.' point
// (decimals >= 0 fixes the digits), dates with dateFormat, booleans "True"/"False".
QString ValueToText(const QVariant& value, int decimals, const QString& dateFormat);

} // namespace exchange
