#pragma once
// A message service for tests: records every message and answers from a script.
// Install it for a test's lifetime:
//     ScriptedMessages messages;            // installs itself, puts the old one back at the end
//     messages.Answer(IDYES);               // next message box answers Yes
//     messages.AnswerDlg(mrYesToAll);       // next message dialog answers Yes to All
//     ... ShowAppMessage(...) ...
//     EXPECT_EQ(messages.Shown().size(), 1);
// Without a scripted answer a box answers OK (or the first of Yes/No/Cancel given by
// DefaultBoxAnswer) and a dialog answers DefaultDlgAnswer.
#include "app/uConstants.h"
#include "store/uMessageService.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class ScriptedMessages : public TMessageService
{
public:
    struct Message
    {
        bool dialog = false;        // message dialog (true) or message box (false)
        QString text;
        QString caption;            // boxes and input questions
        int flags = 0;              // boxes only
        TMsgDlgType type = TMsgDlgType::mtCustom; // dialogs only
        TMsgDlgButtons buttons = 0; // dialogs only
    };

    ScriptedMessages() : m_previous(SetMessageService(this)) {}
    ~ScriptedMessages() override { SetMessageService(m_previous); }
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    void Answer(int boxResult) { m_boxAnswers.push_back(boxResult); }
    void AnswerDlg(int dlgResult) { m_dlgAnswers.push_back(dlgResult); }
    void AnswerInput(const QString& value, bool ok = true) { m_inputs.push_back({value, ok}); }

    int DefaultBoxAnswer = IDOK;
    int DefaultDlgAnswer = mrOk;

    const std::vector<Message>& Shown() const { return m_shown; }
    QStringList Texts() const
    {
        QStringList texts;
        for (const Message& m : m_shown)
            texts << m.text;
        return texts;
    }
    void Clear() { m_shown.clear(); }
    int Beeps() const { return m_beeps; }
    const std::vector<TCursorShape>& CursorChanges() const { return m_cursorChanges; }

    int MessageBox(const QString& text, const QString& caption, int flags) override
    {
        m_shown.push_back({false, text, caption, flags, TMsgDlgType::mtCustom, 0});
        if (!m_boxAnswers.empty()) {
            const int a = m_boxAnswers.front();
            m_boxAnswers.pop_front();
            return a;
        }
        return DefaultBoxAnswer;
    }
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons, int) override
    {
        m_shown.push_back({true, text, QString(), 0, type, buttons});
        if (!m_dlgAnswers.empty()) {
            const int a = m_dlgAnswers.front();
            m_dlgAnswers.pop_front();
            return a;
        }
        return DefaultDlgAnswer;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString& value, bool) override
    {
        m_shown.push_back({true, prompt, caption, 0, TMsgDlgType::mtCustom, 0});
        if (m_inputs.empty())
            return false;
        auto [text, ok] = m_inputs.front();
        m_inputs.pop_front();
        if (ok)
            value = text;
        return ok;
    }
    void Beep() override { ++m_beeps; }
    TCursorShape Cursor() const override { return m_cursor; }
    void SetCursor(TCursorShape shape) override
    {
        m_cursor = shape;
        m_cursorChanges.push_back(shape);
    }
    void ProcessMessages() override {}

private:
    TMessageService* m_previous;
    std::deque<int> m_boxAnswers;
    std::deque<int> m_dlgAnswers;
    std::deque<std::pair<QString, bool>> m_inputs;
    std::vector<Message> m_shown;
    std::vector<TCursorShape> m_cursorChanges;
    TCursorShape m_cursor = TCursorShape::crDefault;
    int m_beeps = 0;
};
