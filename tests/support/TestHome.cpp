/*
 * Points TESVARIN_HOME at a temporary folder while a TestHome lives, then restores the earlier
 * state.
 */
#include "TestHome.h"
#include "uTestPaths.h"

#include <QDir>

TestHome::TestHome()
{
    // Noted separately because qgetenv alone cannot tell an unset variable from an empty one.
    m_hadPrevious = qEnvironmentVariableIsSet("TESVARIN_HOME");
    m_previous = qgetenv("TESVARIN_HOME");
    qputenv("TESVARIN_HOME", m_dir.path().toUtf8());
}

TestHome::~TestHome()
{
    if (m_hadPrevious)
        qputenv("TESVARIN_HOME", m_previous);
    else
        qunsetenv("TESVARIN_HOME");
}

QString TestHome::outputDir()
{
    QString dir = qEnvironmentVariable("TESVARIN_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::temp().filePath("tesvarin-test-output");
    QDir().mkpath(dir);
    return dir;
}

QString TestDataFolder()
{
    return QStringLiteral(TESVARIN_TEST_DATA_DIR);
}
