#pragma once
// Calendar files of tasks: one event per file, written through libical so that texts are
// escaped and long lines folded as calendar programs expect.
#include <QDateTime>
#include <QString>

// The organizer every calendar file names: the program's own fixed address.
constexpr const char* kICSOrganizer = "mailto:tasks@tesvarin";

class TICSGenerator
{
public:
    // Writes the calendar file (replacing it) and returns true on success. AUid identifies
    // the event: calendar programs merge events that share one, so each task passes its own.
    // A failure to write shows "Error creating ICS file: " with the system message.
    static bool GenerateICSFile(const QString& AFileName, const QString& ASummary, bool AIsEventAlarm, bool AIsEvent,
                                const QDateTime& AEndTime, const QDateTime& AStartTime, const QString& ADescription,
                                const QString& AUid);
    // The calendar text GenerateICSFile writes (CR LF line ends, UTF-8).
    static QByteArray ICSText(const QString& ASummary, bool AIsEventAlarm, bool AIsEvent, const QDateTime& AEndTime,
                              const QDateTime& AStartTime, const QString& ADescription, const QString& AUid);
};

// The file-name stem for a task's calendar file in `folder`: the title with the characters a
// file name cannot hold replaced; when "<stem>.ics" exists, the stem followed by the highest
// number (three digits or more) among the existing "<stem>NNN.ics" files plus one, at least
// three digits wide, so that no existing file is ever overwritten.
QString TaskFileName(const QString& folder, const QString& title);
// The folder of the task calendar files: AppPath/Application Data/Tasks.
QString TaskFolder();
