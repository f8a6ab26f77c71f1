#pragma once
// The faces reports print in: the program's own Liberation Sans, Serif and Mono, loaded from
// their files at start, so the same layout gives the same page on every machine whatever
// fonts (and font preferences) the machine has.
//
//   rep::LoadReportFaces();                       // once, after the QGuiApplication exists
//   QFont f = rep::ReportFont(component.Font);    // the face to measure and draw with
//
// Every face a layout, template, the designer or a device names maps to one of the three:
// Courier-like and monospaced names to Mono, Times-like and serif names to Serif, everything
// else (Arial, Helvetica, MS Sans Serif, Tahoma ...) to Sans.
#include <QFont>
#include <QString>
#include <QStringList>

namespace rep {

enum class FaceKind { Sans, Serif, Mono };

// Loads the face files (idempotent). True when all three families were loaded; otherwise the
// families are asked for by name and the machine's font set decides.
bool LoadReportFaces();
// The folder the face files are read from.
QString ReportFacesFolder();

// Which of the three a named face maps to.
FaceKind FaceKindOf(const QString& family);
// The family name the loaded file registers for a kind ("Liberation Sans" ...).
QString ReportFamily(FaceKind kind);
QString ReportFamily(const QString& namedFamily);
// The three families, Sans first (what the designer offers).
QStringList ReportFamilies();

// The font with its family resolved to the program's face; size, weight and style kept.
QFont ReportFont(const QFont& font);

} // namespace rep
