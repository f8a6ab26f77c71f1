/*
 * Turns one task into iCalendar text with libical and saves it, and works out where such a file
 * goes and what it may be called. ICSText builds a tree of calendar, time zone, event or to-do and
 * optional alarm, then flattens it to bytes, which GenerateICSFile writes, reporting success as a
 * bool. TaskFolder and TaskFileName stand apart from the class and share no state with it; the
 * stem they lead to still needs ".ics" added.
 */
#include "tools/uICSGenerator.h"

#include "app/uAppProps.h"
#include "app/uConstants.h"
#include "store/uMiscUtils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <libical/ical.h>

namespace {

// The epoch seconds already take the QDateTime's own zone into account, so 09:00 in a zone two
// hours ahead of UTC becomes 07:00 UTC.
icaltimetype UtcTime(const QDateTime& local)
{
    // The stored times are local wall-clock times; calendar programs get them in UTC.
    return icaltime_from_timet_with_zone(time_t(local.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// The value is given on creation and the X- name set afterwards, as libical keeps the two apart.
// The component then owns the property.
void AddX(icalcomponent* c, const char* name, const char* value)
{
    icalproperty* p = icalproperty_new_x(value);
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

} // namespace

QByteArray TICSGenerator::ICSText(const QString& ASummary, bool AIsEventAlarm, bool AIsEvent,
                                  const QDateTime& AEndTime, const QDateTime& AStartTime, const QString& ADescription,
                                  const QString& AUid)
{
    // Root of the tree: whatever is added below, directly or through tz, std, ev and alarm,
    // belongs to it, so the single free at the end releases everything.
    icalcomponent* cal = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(cal, icalproperty_new_method(ICAL_METHOD_PUBLISH));
    icalcomponent_add_property(cal, icalproperty_new_prodid("OZRA"));
    icalcomponent_add_property(cal, icalproperty_new_version("2.0"));

    icalcomponent* tz = icalcomponent_new(ICAL_VTIMEZONE_COMPONENT);
    icalcomponent_add_property(tz, icalproperty_new_tzid("tzone://Microsoft/Utc"));
    icalcomponent* std = icalcomponent_new(ICAL_XSTANDARD_COMPONENT);
    icalcomponent_add_property(std, icalproperty_new_dtstart(icaltime_from_string("16010101T000000")));
    icalcomponent_add_property(std, icalproperty_new_tzoffsetfrom(0));
    icalcomponent_add_property(std, icalproperty_new_tzoffsetto(0));
    icalcomponent_add_component(tz, std);
    icalcomponent_add_component(cal, tz);

    icalcomponent* ev = icalcomponent_new(AIsEvent ? ICAL_VEVENT_COMPONENT : ICAL_VTODO_COMPONENT);
    const QByteArray desc = ADescription.toUtf8();
    const QByteArray uid = AUid.toUtf8();
    const QByteArray summary = ASummary.toUtf8();
    icalcomponent_add_property(ev, icalproperty_new_description(desc.constData()));
    icalcomponent_add_property(ev, icalproperty_new_uid(uid.constData()));
    icalcomponent_add_property(ev, icalproperty_new_summary(summary.constData()));
    // A published event names its organizer; the program's own fixed address serves, so
    // calendars that check the method take the file.
    icalproperty* organizer = icalproperty_new_organizer(kICSOrganizer);
    icalproperty_add_parameter(organizer, icalparameter_new_cn("Tesvarin"));
    icalcomponent_add_property(ev, organizer);
    icalcomponent_add_property(ev, icalproperty_new_dtstamp(UtcTime(QDateTime::currentDateTime())));
    icalcomponent_add_property(ev, icalproperty_new_dtstart(UtcTime(AStartTime)));
    // A to-do has no DTEND in the iCalendar standard, so its end time goes into DUE.
    if (AIsEvent)
        icalcomponent_add_property(ev, icalproperty_new_dtend(UtcTime(AEndTime)));
    else
        icalcomponent_add_property(ev, icalproperty_new_due(UtcTime(AEndTime)));
    icalcomponent_add_property(ev, icalproperty_new_class(ICAL_CLASS_PUBLIC));
    icalcomponent_add_property(ev, icalproperty_new_priority(5));
    if (AIsEvent) {
        icalcomponent_add_property(ev, icalproperty_new_transp(ICAL_TRANSP_OPAQUE));
        icalcomponent_add_property(ev, icalproperty_new_status(ICAL_STATUS_CONFIRMED));
        AddX(ev, "X-MICROSOFT-CDO-BUSYSTATUS", "BUSY");
        AddX(ev, "X-MICROSOFT-CDO-INTENDEDSTATUS", "FREE");
        AddX(ev, "X-MICROSOFT-CDO-ALLDAYEVENT", "FALSE");
        AddX(ev, "X-MICROSOFT-CDO-IMPORTANCE", "1");
        AddX(ev, "X-MICROSOFT-CDO-INSTTYPE", "0");
        AddX(ev, "X-MICROSOFT-DONOTFORWARDMEETING", "FALSE");
        AddX(ev, "X-MICROSOFT-DISALLOW-COUNTER", "FALSE");
    }
    if (AIsEventAlarm) {
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icalcomponent_add_property(alarm, icalproperty_new_description(summary.constData()));
        // Seconds relative to the start: -15 * 60 = -900, a quarter of an hour before it.
        icaltriggertype trigger = icaltriggertype_from_int(-15 * 60);
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_component(ev, alarm);
    }
    icalcomponent_add_component(cal, ev);

    // The _r variant hands over a buffer the caller owns, hence the copy before it is freed. A
    // null result becomes an empty array, which GenerateICSFile treats as failure.
    char* text = icalcomponent_as_ical_string_r(cal);
    QByteArray out(text ? text : "");
    icalmemory_free_buffer(text);
    icalcomponent_free(cal);
    return out;
}

bool TICSGenerator::GenerateICSFile(const QString& AFileName, const QString& ASummary, bool AIsEventAlarm,
                                    bool AIsEvent, const QDateTime& AEndTime, const QDateTime& AStartTime,
                                    const QString& ADescription, const QString& AUid)
{
    try {
        const QByteArray text = ICSText(ASummary, AIsEventAlarm, AIsEvent, AEndTime, AStartTime, ADescription, AUid);
        if (text.isEmpty())
            return false;
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves an earlier file as it was.
        QSaveFile f(AFileName);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
            ShowAppMessage(QStringLiteral("Error creating ICS file: ") + QStringLiteral("\n") + f.errorString(),
                           MB_ICONERROR);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

QString TaskFolder()
{
    const QString base = AppProps() ? AppProps()->AppPath : QString();
    return QDir(base).filePath(QStringLiteral("Application Data/Tasks"));
}

QString TaskFileName(const QString& folder, const QString& title)
{
    // Keep the file inside the folder whatever the title holds.
    QString stem = title;
    for (QChar& c : stem)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c.unicode() < 0x20)
            c = u'_';
    stem = stem.trimmed();
    // A title of blanks leaves nothing after trimming, and "." and ".." name directories. Other
    // leading dots are changed below: ".net" gives "_net".
    if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String(".."))
        stem = QStringLiteral("Task");
    if (stem.startsWith(u'.'))
        stem[0] = u'_';

    const QDir dir(folder);
    if (!QFile::exists(dir.filePath(stem + QStringLiteral(".ics"))))
        return stem;
    // The stem is escaped because a title may hold pattern characters, as in "Call (home)".
    const QRegularExpression numbered(QStringLiteral("^") + QRegularExpression::escape(stem) +
                                      QStringLiteral("(\\d{3,})\\.ics$"));
    qulonglong highest = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        const QRegularExpressionMatch m = numbered.match(name);
        if (!m.hasMatch())
            continue;
        bool ok = false;
        // A digit run too long for 64 bits fails to convert and is not counted.
        const qulonglong n = m.captured(1).toULongLong(&ok);
        if (ok && n > highest)
            highest = n;
    }
    // With Tax.ics, Tax001.ics and Tax007.ics present, highest is 7 and the result "Tax008"; gaps
    // are not filled. With Tax.ics alone it is "Tax001".
    return stem + QStringLiteral("%1").arg(highest + 1, 3, 10, QLatin1Char('0'));
}
