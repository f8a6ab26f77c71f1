#pragma once
// The checked-files tests' common ground: the data module with its log written, the log's text,
// a file's modification time taken and put back, and whether a file's sound close is on record.
#include "AppDataFixture.h"

#include "store/Logs.h"
#include "store/uCheckedFiles.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

inline QString logText()
{
    QFile log(LogFileName());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

inline struct timespec mtimeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

inline void putBackTime(const QString& path, const struct timespec& mtime)
{
    const struct timespec times[2] = {mtime, mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class CheckedFilesFixture : public AppDataTest
{
protected:
    void SetUp() override
    {
        AppDataTest::SetUp();
        InitLogFolder();
        data->vEnableLog = true;
    }
    void TearDown() override
    {
        data->vEnableLog = false;
        AppDataTest::TearDown();
    }
    bool recorded(const QString& path)
    {
        checked::FileState st;
        return checked::StateOf(path, st) && !checked::RecordedDigest(st).isEmpty();
    }
};
