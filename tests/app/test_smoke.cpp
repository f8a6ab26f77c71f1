/*
 * Checks that the environment variable and the folder exist during a TestHome's life and that its
 * end restores the old value.
 */
#include "support/TestHome.h"
#include <QDir>
#include <gtest/gtest.h>

TEST(TestHome, SetsAndRestoresTheHomeFolder)
{
    const QByteArray before = qgetenv("TESVARIN_HOME");
    {
        TestHome home;
        EXPECT_EQ(qEnvironmentVariable("TESVARIN_HOME"), home.path());
        EXPECT_TRUE(QDir(home.path()).exists());
    }
    EXPECT_EQ(qgetenv("TESVARIN_HOME"), before);
}
