#include "mainwindow/uApplication.h"

#include "app/uConstants.h"
#include "app/uErrors.h"
#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uMiscUtils.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A signal handler may only write to a descriptor: the event loop reads the other end.
int g_endSignalPipe[2] = {-1, -1};

void onEndSignal(int)
{
    const char c = 1;
    (void)!::write(g_endSignalPipe[1], &c, 1);
}
} // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void TApplication::HandleEndSignals(std::function<void()> onEnd)
{
    m_onEnd = std::move(onEnd);
    if (m_endNotifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_endSignalPipe) != 0)
        return;
    m_endNotifier = new QSocketNotifier(g_endSignalPipe[0], QSocketNotifier::Read, this);
    connect(m_endNotifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        while (::read(g_endSignalPipe[0], buf, sizeof buf) > 0) {
        }
        endSignalArrived();
    });
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

void TApplication::endSignalArrived()
{
    if (m_ending)
        return;
    // A modal window runs its own event loop: it is closed first, and the ending waits
    // until that loop has returned to its caller.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(50, this, [this] { endSignalArrived(); });
        return;
    }
    m_ending = true;
    try {
        WriteLog(QStringLiteral("TApplication : ended by a signal"));
    } catch (...) {
    }
    if (m_onEnd)
        m_onEnd();
    QCoreApplication::quit();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowTopLevelError(std::current_exception());
    }
    return false;
}

void ShowTopLevelError(const std::exception_ptr& error)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const tdb::AbortError&) {
        // An abort ends an operation whose reason the user has been told already.
        return;
    } catch (const EAppError& e) {
        text = e.Message();
    } catch (const tdb::EngineError& e) {
        text = e.ErrorMessage();
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("An unexpected error occurred.");
    }
    try {
        WriteLog(QStringLiteral("TApplication ERROR : ") + text);
    } catch (...) {
    }
    try {
        ShowAppMessage(text, MB_ICONERROR, true);
    } catch (...) {
    }
}
