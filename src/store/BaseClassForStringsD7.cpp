#include "store/BaseClassForStringsD7.h"

#include "store/uFormatFloat.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {
// Position of the first occurrence at or after from; -1 when none (or a texts is empty).
qsizetype find(const QString& S, const QString& Sub, qsizetype from = 0)
{
    if (S.isEmpty() || Sub.isEmpty() || Sub.size() > S.size())
        return -1;
    return S.indexOf(Sub, from, Qt::CaseSensitive);
}

qsizetype findLast(const QString& S, const QString& Sub)
{
    if (S.isEmpty() || Sub.isEmpty() || Sub.size() > S.size())
        return -1;
    return S.lastIndexOf(Sub, -1, Qt::CaseSensitive);
}

QString spaces(qsizetype n)
{
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}
} // namespace

int TBaseClassForStringsQiv::SearchStr(const QString& S, const QString& Sub) const
{
    return int(find(S, Sub));
}

QString TBaseClassForStringsQiv::Delete_Str(const QString& S, const QString& Sub) const
{
    if (S.isEmpty())
        return QString();
    const qsizetype p = find(S, Sub);
    return p < 0 ? S : QString(S).remove(p, Sub.size());
}

QString TBaseClassForStringsQiv::Delete_Right_Str(const QString& S, const QString& Sub) const
{
    if (S.isEmpty())
        return QString();
    if (Sub.isEmpty() || Sub.size() > S.size())
        return S;
    if (Sub.size() == S.size())
        return S == Sub ? QString() : S;
    const qsizetype p = findLast(S, Sub);
    return p < 0 ? S : QString(S).remove(p, Sub.size());
}

QString TBaseClassForStringsQiv::DeleteAllStr(const QString& S, const QString& Sub) const
{
    if (S.isEmpty() || S == Sub)
        return QString();
    if (Sub.isEmpty() || Sub.size() > S.size())
        return S;
    return QString(S).remove(Sub, Qt::CaseSensitive);
}

QString TBaseClassForStringsQiv::SearchAndReplaceAllStr(const QString& S, const QString& Find,
                                                        const QString& Replace) const
{
    if (S.isEmpty())
        return QString();
    if (Find.isEmpty() || Find.size() > S.size() || Replace.isEmpty())
        return S;
    if (S == Find)
        return Replace;
    return QString(S).replace(Find, Replace, Qt::CaseSensitive);
}

QString TBaseClassForStringsQiv::GetUpToNotStr(const QString& S, const QString& Marker) const
{
    if (S.size() == Marker.size())
        return QString();
    const qsizetype p = find(S, Marker);
    return p < 0 ? QString() : S.left(p);
}

QString TBaseClassForStringsQiv::AddSymbolsInStr(const QString& S, QChar symbol, int count) const
{
    return S + CreateStrSymbols(symbol, count);
}

QString TBaseClassForStringsQiv::SearchSubStr(const QString& S, const QString& Start, const QString& Stop) const
{
    if (S.size() < Start.size() + Stop.size())
        return QString();
    qsizetype begin = 0;
    if (!Start.isEmpty()) {
        const qsizetype p = find(S, Start);
        if (p < 0)
            return QString();
        begin = p + Start.size();
    }
    if (Stop.isEmpty())
        return QString();
    const qsizetype end = S.indexOf(Stop, begin, Qt::CaseSensitive);
    return end < 0 ? QString() : S.mid(begin, end - begin);
}

QString TBaseClassForStringsQiv::DeleteAllSubStrWithoutSearchStrings(const QString& S, const QString& Start,
                                                                     const QString& Stop) const
{
    if (Start.isEmpty() || Stop.isEmpty())
        return S;
    QString result = S;
    qsizetype from = 0;
    for (;;) {
        const qsizetype a = result.indexOf(Start, from, Qt::CaseSensitive);
        if (a < 0)
            break;
        const qsizetype inner = a + Start.size();
        const qsizetype b = result.indexOf(Stop, inner, Qt::CaseSensitive);
        if (b < 0)
            break;
        result.remove(inner, b - inner);
        from = inner + Stop.size();
    }
    return result;
}

QString TBaseClassForStringsQiv::DeleteAllSubStrWithSearchStrings(const QString& S, const QString& Start,
                                                                  const QString& Stop) const
{
    if (Start.isEmpty() || Stop.isEmpty())
        return S;
    QString result = S;
    qsizetype from = 0;
    for (;;) {
        const qsizetype a = result.indexOf(Start, from, Qt::CaseSensitive);
        if (a < 0)
            break;
        const qsizetype inner = a + Start.size();
        const qsizetype b = result.indexOf(Stop, inner, Qt::CaseSensitive);
        if (b < 0)
            break;
        if (b == inner) { // nothing between: the pair stays
            from = b + Stop.size();
            continue;
        }
        result.remove(a, b + Stop.size() - a);
        from = a;
    }
    return result;
}

QStringList TBaseClassForStringsQiv::GetAllStringSearchWithRadius(const QString& S, const QString& Sub,
                                                                  int countRight, int countLeft) const
{
    QStringList result;
    if (S.isEmpty() || Sub.isEmpty() || Sub.size() > S.size())
        return result;
    for (qsizetype p = S.indexOf(Sub, 0); p >= 0; p = S.indexOf(Sub, p + 1)) {
        const qsizetype begin = std::max<qsizetype>(0, p - std::max(0, countLeft));
        const qsizetype end = std::min<qsizetype>(S.size(), p + Sub.size() + std::max(0, countRight));
        result.append(S.mid(begin, end - begin));
    }
    return result;
}

int TBaseClassForStringsQiv::GetKolStr(const QString& S, const QString& Sub) const
{
    if (S.isEmpty() || Sub.isEmpty() || Sub.size() > S.size())
        return 0;
    int count = 0;
    for (qsizetype p = S.indexOf(Sub, 0); p >= 0; p = S.indexOf(Sub, p + 1))
        ++count;
    return count;
}

bool TBaseClassForStringsQiv::CheckSymbolToString(const QString& S, QChar symbol) const
{
    if (S.isEmpty())
        return false;
    return std::all_of(S.begin(), S.end(), [symbol](QChar c) { return c == symbol; });
}

QString TBaseClassForStringsQiv::GetUpRightToNotStr(const QString& S, const QString& Marker) const
{
    if (S.size() == Marker.size())
        return QString();
    const qsizetype p = findLast(S, Marker);
    return p < 0 ? QString() : S.mid(p + Marker.size());
}

QString TBaseClassForStringsQiv::GetDownToNotStr(const QString& S, const QString& Marker) const
{
    const qsizetype p = find(S, Marker);
    return p < 0 ? QString() : S.mid(p + Marker.size());
}

QString TBaseClassForStringsQiv::GetDownRightToNotStr(const QString& S, const QString& Marker) const
{
    const qsizetype p = findLast(S, Marker);
    return p < 0 ? QString() : S.left(p);
}

QString TBaseClassForStringsQiv::DeleteUpToNotStr(const QString& S, const QString& Marker) const
{
    const qsizetype p = find(S, Marker);
    return p < 0 ? S : S.mid(p);
}

QString TBaseClassForStringsQiv::DeleteUpToStr(const QString& S, const QString& Marker) const
{
    const qsizetype p = find(S, Marker);
    return p < 0 ? S : S.mid(p + Marker.size());
}

QString TBaseClassForStringsQiv::DeleteUpRightToStr(const QString& S, const QString& Marker) const
{
    const qsizetype p = findLast(S, Marker);
    return p < 0 ? S : S.left(p);
}

bool TBaseClassForStringsQiv::CheckStrSymbol(const QString& S, const QString& symbols) const
{
    return std::any_of(S.begin(), S.end(), [&symbols](QChar c) { return !symbols.contains(c); });
}

QString TBaseClassForStringsQiv::InsertStr(const QString& S, const QString& Sub, int position) const
{
    const qsizetype at = std::clamp<qsizetype>(position, 0, S.size());
    return QString(S).insert(at, Sub);
}

QString TBaseClassForStringsQiv::InfillStr(const QString& S, QChar symbol, int count) const
{
    QString result = S;
    const qsizetype n = std::clamp<qsizetype>(count, 0, S.size());
    for (qsizetype i = 0; i < n; ++i)
        result[i] = symbol;
    return result;
}

QString TBaseClassForStringsQiv::LeftStr(const QString& S, int length) const
{
    if (length <= 0)
        return QString();
    return S.size() >= length ? S.left(length) : S + spaces(length - S.size());
}

QString TBaseClassForStringsQiv::RightStr(const QString& S, int length) const
{
    if (length <= 0)
        return QString();
    return S.size() >= length ? S.left(length) : spaces(length - S.size()) + S;
}

QString TBaseClassForStringsQiv::CenterStr(const QString& S, int length) const
{
    const qsizetype missing = length - S.size();
    const qsizetype pad = missing > 0 ? missing / 2 : 0;
    return LeftStr(spaces(pad) + S, length);
}

QString TBaseClassForStringsQiv::LeftRightStr(const QString& left, const QString& right, int length) const
{
    if (length <= 0)
        return QString();
    QString result = spaces(length);
    for (qsizetype i = 0; i < left.size() && i < length; ++i)
        result[i] = left[i];
    const qsizetype offset = length - right.size();
    for (qsizetype i = 0; i < right.size(); ++i)
        if (offset + i >= 0)
            result[offset + i] = right[i];
    return result;
}

QString TBaseClassForStringsQiv::LeftCenterRightStr(const QString& left, const QString& centre, int length,
                                                    const QString& right) const
{
    if (length <= 0)
        return QString();
    QString result = LeftRightStr(left, right, length);
    const QString centred = CenterStr(centre, length);
    qsizetype first = 0;
    while (first < centred.size() && centred[first] == QLatin1Char(' '))
        ++first;
    qsizetype last = centred.size() - 1;
    while (last >= first && centred[last] == QLatin1Char(' '))
        --last;
    for (qsizetype i = first; i <= last; ++i)
        result[i] = centred[i];
    return result;
}

QString TBaseClassForStringsQiv::CreateStrSymbols(QChar symbol, int length) const
{
    return length > 0 ? QString(length, symbol) : QString();
}

QString TBaseClassForStringsQiv::AddToStrZeroLeft(const QString& S, int length) const
{
    if (length <= 0)
        return QString();
    return S.size() >= length ? S.left(length) : QString(length - S.size(), QLatin1Char('0')) + S;
}

QString TBaseClassForStringsQiv::InvertStr(const QString& S) const
{
    QString result = S;
    std::reverse(result.begin(), result.end());
    return result;
}

QString TBaseClassForStringsQiv::DoubleToStrFormat(const QString& format, const QString& zeroText, double value) const
{
    return value != 0.0 ? FormatFloat(format, value) : zeroText;
}
