#pragma once
#include <QString>
#include <stdexcept>

// An error with a message meant for the user; handlers catch it, trace it and show
// its text through the message routine.
class EAppError : public std::runtime_error
{
public:
    explicit EAppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};
