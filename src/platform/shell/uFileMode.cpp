/*
 * Derives permissions for companion files from the company file's own mode and applies them
 * through POSIX calls.
 */
#include "platform/shell/uFileMode.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

mode_t ModeBesideCompany(const QString& company)
{
    struct stat st {};
    if (::stat(QFile::encodeName(company).constData(), &st) != 0)
        return 0600;
    // The mask drops file type and execute bits: 0750 gives 0640, and a read-only 0444 gives 0644.
    return (st.st_mode & 0666) | 0600;
}

bool TakeCompanyMode(const QString& company, const QString& file)
{
    return ::chmod(QFile::encodeName(file).constData(), ModeBesideCompany(company)) == 0;
}

bool CreatePrivateFile(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
