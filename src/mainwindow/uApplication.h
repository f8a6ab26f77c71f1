#pragma once
// The program's application object: an error that no handler caught on its way out of
// an event reaches one top-level display (the trace and an error message) instead of
// ending the program or being lost.
#include <QApplication>

class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Traces and shows an error that reached the top level (also used where a caller
// catches on the application's behalf).
void ShowTopLevelError(const std::exception_ptr& error);
