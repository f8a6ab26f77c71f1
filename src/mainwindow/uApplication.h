#pragma once
// The program's application object: an error that no handler caught on its way out of
// an event reaches one top-level display (the trace and an error message) instead of
// ending the program or being lost.
#include <QApplication>

#include <functional>

class QSocketNotifier;

class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // SIGTERM and SIGHUP (a desktop logging out, a system shutting down) end the program
    // the way Exit does: onEnd runs once, from the event loop, after every modal window
    // has been closed.
    void HandleEndSignals(std::function<void()> onEnd);

private:
    void endSignalArrived();
    std::function<void()> m_onEnd;
    QSocketNotifier* m_endNotifier = nullptr;
    bool m_ending = false;
};

// Traces and shows an error that reached the top level (also used where a caller
// catches on the application's behalf). An abort passes silently: the user has been told.
void ShowTopLevelError(const std::exception_ptr& error);
