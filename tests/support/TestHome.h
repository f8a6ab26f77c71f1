#pragma once
#include <QString>
#include <QTemporaryDir>

// A throw-away home for one test: TESVARIN_HOME points into a fresh temporary
// folder for the test's lifetime, so no test touches the real user's files.
// The tests' own fixture folder in the source tree (approved images, sample files).
QString TestDataFolder();

class TestHome
{
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Folder for files a test leaves behind on purpose (screenshots, exports).
    static QString outputDir();

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};
