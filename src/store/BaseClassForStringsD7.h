#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

// Search, delete, replace, cut and pad routines on plain texts. Comparisons are exact
// (case matters, nothing is trimmed); positions are 0-based. "An occurrence" is a
// stretch of S equal to Sub lying wholly inside S. The class holds no state: callers
// keep an instance or share one.
class TBaseClassForStringsQiv
{
public:
    // 0-based position of the first occurrence; -1 for an empty S or Sub, a longer Sub, or none.
    int SearchStr(const QString& S, const QString& Sub) const;
    QString Delete_Str(const QString& S, const QString& Sub) const;
    QString Delete_Right_Str(const QString& S, const QString& Sub) const;
    QString DeleteAllStr(const QString& S, const QString& Sub) const;
    QString SearchAndReplaceAllStr(const QString& S, const QString& Find, const QString& Replace) const;
    QString GetUpToNotStr(const QString& S, const QString& Marker) const;
    QString AddSymbolsInStr(const QString& S, QChar symbol, int count) const;

    QString SearchSubStr(const QString& S, const QString& Start, const QString& Stop) const;
    QString DeleteAllSubStrWithoutSearchStrings(const QString& S, const QString& Start, const QString& Stop) const;
    QString DeleteAllSubStrWithSearchStrings(const QString& S, const QString& Start, const QString& Stop) const;
    QStringList GetAllStringSearchWithRadius(const QString& S, const QString& Sub, int countRight, int countLeft) const;
    int GetKolStr(const QString& S, const QString& Sub) const;
    bool CheckSymbolToString(const QString& S, QChar symbol) const;
    QString GetUpRightToNotStr(const QString& S, const QString& Marker) const;
    QString GetDownToNotStr(const QString& S, const QString& Marker) const;
    QString GetDownRightToNotStr(const QString& S, const QString& Marker) const;
    QString DeleteUpToNotStr(const QString& S, const QString& Marker) const;
    QString DeleteUpToStr(const QString& S, const QString& Marker) const;
    QString DeleteUpRightToStr(const QString& S, const QString& Marker) const;
    bool CheckStrSymbol(const QString& S, const QString& symbols) const;
    QString InsertStr(const QString& S, const QString& Sub, int position) const;
    QString InfillStr(const QString& S, QChar symbol, int count) const;
    QString LeftStr(const QString& S, int length) const;
    QString RightStr(const QString& S, int length) const;
    QString CenterStr(const QString& S, int length) const;
    QString LeftRightStr(const QString& left, const QString& right, int length) const;
    QString LeftCenterRightStr(const QString& left, const QString& centre, int length, const QString& right) const;
    QString CreateStrSymbols(QChar symbol, int length) const;
    QString AddToStrZeroLeft(const QString& S, int length) const;
    QString InvertStr(const QString& S) const;
    // The value in the number picture when it is not 0, else the zero text.
    QString DoubleToStrFormat(const QString& format, const QString& zeroText, double value) const;
};
