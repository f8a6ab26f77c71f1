// The platform's own message box, used while no message routine is installed above it:
// the application title as caption, system-modal, a beep and the arrow cursor around it.
#include "platform/shell/uMessageService.h"
#include "support/ScriptedMessages.h"

#include <gtest/gtest.h>

namespace {

int answerNo(const QString&, int)
{
    return IDNO;
}

// Takes the installed routine out for a test and puts it back afterwards.
class PlatformMessages : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = SetAppMessageRoutine(nullptr); }
    void TearDown() override { SetAppMessageRoutine(m_previous); }

    ScriptedMessages messages;

private:
    TAppMessageRoutine m_previous = nullptr;
};

} // namespace

TEST_F(PlatformMessages, WithoutARoutineItIsAMessageBoxWithTheTitle)
{
    messages.Answer(IDYES);
    EXPECT_EQ(ShowPlatformMessage("Keep it?", MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(messages.Shown().size(), 1u);
    const auto& m = messages.Shown()[0];
    EXPECT_FALSE(m.dialog);
    EXPECT_EQ(m.text, "Keep it?");
    EXPECT_EQ(m.caption, "Tesvarin");
    EXPECT_EQ(m.flags, MB_YESNO | MB_ICONQUESTION | MB_SYSTEMMODAL);
    EXPECT_EQ(messages.Beeps(), 1);
    EXPECT_EQ(messages.CursorChanges(),
              (std::vector<TCursorShape>{TCursorShape::crArrow, TCursorShape::crDefault}));
}

TEST_F(PlatformMessages, AnInstalledRoutineTakesEveryMessage)
{
    EXPECT_EQ(SetAppMessageRoutine(&answerNo), nullptr);
    EXPECT_EQ(ShowPlatformMessage("Keep it?", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_EQ(SetAppMessageRoutine(nullptr), &answerNo);
    EXPECT_EQ(ShowPlatformMessage("Keep it?", MB_YESNO | MB_ICONQUESTION), IDOK);
    EXPECT_EQ(messages.Shown().size(), 1u);
}
