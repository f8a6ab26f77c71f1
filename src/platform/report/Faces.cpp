/*
 * Turns any font name into one of three families, so text is measured and drawn in the same faces.
 * ReportFont sorts the name into a kind by the words found in it, then asks ReportFamily for that
 * kind's family, and the first such request loads the font files. One shared FaceSet remembers the
 * load result and the names already sorted. Loading needs a QGuiApplication; until there is one,
 * the default family names are handed out.
 */
#include "Faces.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QStandardPaths>

namespace rep {

namespace {

struct FaceSet
{
    bool tried = false;
    bool complete = false;
    // the family each kind's files registered; the face names until they are loaded
    QString family[3] = {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono")};
    QHash<QString, FaceKind> kinds;   // named family -> kind, filled as names are met
};

FaceSet& faces()
{
    static FaceSet s;
    return s;
}

const char* const kFiles[3] = {"LiberationSans", "LiberationSerif", "LiberationMono"};
const char* const kStyles[4] = {"Regular", "Bold", "Italic", "BoldItalic"};

bool canLoad()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

void ensureLoaded()
{
    if (!faces().tried && canLoad())
        LoadReportFaces();
}

} // namespace

QString ReportFacesFolder()
{
    const QString sub = QStringLiteral("fonts/truetype/liberation2");
    const QString found = QStandardPaths::locate(QStandardPaths::GenericDataLocation, sub, QStandardPaths::LocateDirectory);
    return found.isEmpty() ? QStringLiteral("/usr/share/") + sub : found;
}

bool LoadReportFaces()
{
    FaceSet& s = faces();
    // A failed first attempt is final too: files added later are not picked up while the program
    // runs.
    if (s.tried)
        return s.complete;
    // Leaves before tried is set, so a call made too early does not use up the only attempt.
    if (!canLoad())
        return false;
    s.tried = true;
    const QDir dir(ReportFacesFolder());
    bool all = true;
    for (int k = 0; k < 3; ++k) {
        QString registered;
        for (const char* style : kStyles) {
            const QString file = dir.filePath(QStringLiteral("%1-%2.ttf").arg(QLatin1String(kFiles[k]), QLatin1String(style)));
            const int id = QFileInfo::exists(file) ? QFontDatabase::addApplicationFont(file) : -1;
            const QStringList fams = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            // A missing style does not stop the loop: with only Bold absent the family still
            // registers from Regular, but the result is false.
            if (fams.isEmpty()) {
                all = false;
                continue;
            }
            if (registered.isEmpty())
                registered = fams.front();
        }
        if (!registered.isEmpty())
            s.family[k] = registered;
    }
    s.complete = all;
    if (!all)
        qWarning("Report faces missing from %s: reports print in the machine's nearest fonts.", qPrintable(dir.path()));
    return all;
}

FaceKind FaceKindOf(const QString& family)
{
    FaceSet& s = faces();
    const auto hit = s.kinds.constFind(family);
    if (hit != s.kinds.constEnd())
        return *hit;
    const QString n = family.toLower();
    auto any = [&n](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (n.contains(QLatin1String(w)))
                return true;
        return false;
    };
    FaceKind kind = FaceKind::Sans;
    // The order of the tests decides names that fit several: "DejaVu Sans Mono" holds both sans
    // and mono and goes to Mono, "MS Sans Serif" holds sans and serif and goes to Sans. A name
    // with none of the words stays Sans.
    if (any({"mono", "courier", "consol", "lucida console", "fixedsys", "terminal", "typewriter"}))
        kind = FaceKind::Mono;
    else if (any({"sans", "arial", "helvetica", "tahoma", "verdana"}))
        kind = FaceKind::Sans;
    else if (any({"serif", "times", "roman", "georgia", "garamond", "palatino", "antiqua", "century", "cambria", "bookman", "baskerville"}))
        kind = FaceKind::Serif;
    s.kinds.insert(family, kind);
    return kind;
}

QString ReportFamily(FaceKind kind)
{
    ensureLoaded();
    return faces().family[int(kind)];
}

QString ReportFamily(const QString& namedFamily)
{
    return ReportFamily(FaceKindOf(namedFamily));
}

QStringList ReportFamilies()
{
    return {ReportFamily(FaceKind::Sans), ReportFamily(FaceKind::Serif), ReportFamily(FaceKind::Mono)};
}

QFont ReportFont(const QFont& font)
{
    const FaceKind kind = FaceKindOf(font.family());
    const QString family = ReportFamily(kind);
    // An already resolved font comes back as it is; one with fallback families goes on, so that
    // setFamilies drops them.
    if (font.family() == family && font.families().size() <= 1)
        return font;
    QFont f = font;
    f.setFamilies({family});
    f.setStyleHint(kind == FaceKind::Mono ? QFont::Monospace : kind == FaceKind::Serif ? QFont::Serif : QFont::SansSerif);
    return f;
}

} // namespace rep
