#pragma once
// A forked helper process for tests that need a second user of a file. The child
// runs body(child) and ends with its result (0 for a body without one, 3 when it
// throws); the two sides talk by single bytes over pipes.
#include <csignal>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <type_traits>
#include <unistd.h>

class ForkedChild
{
public:
    // CloseDescriptors leaves every descriptor of the parent behind in the child (its
    // lock files above all), so only what the child opens itself holds locks there.
    enum Inherit { KeepDescriptors, CloseDescriptors };

    template <class Body>
    explicit ForkedChild(Body body, Inherit inherit = KeepDescriptors)
    {
        // A write to a child that has ended must fail, not end the test program.
        signal(SIGPIPE, SIG_IGN);
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0 || pipe(toParent) != 0)
            throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            if (inherit == CloseDescriptors) {
                for (int fd = 3; fd < 1024; ++fd)
                    if (fd != toChild[0] && fd != toParent[1])
                        close(fd);
            } else {
                close(toChild[1]);
                close(toParent[0]);
            }
            m_in = toChild[0];
            m_out = toParent[1];
            int rc = 0;
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Body, ForkedChild&>>)
                    body(*this);
                else
                    rc = body(*this);
            } catch (...) {
                rc = 3;
            }
            _exit(rc);
        }
        close(toChild[0]);
        close(toParent[1]);
        m_in = toParent[0];
        m_out = toChild[1];
    }
    ~ForkedChild()
    {
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_in);
        close(m_out);
    }
    ForkedChild(const ForkedChild&) = delete;
    ForkedChild& operator=(const ForkedChild&) = delete;

    void send(char c) { (void)!write(m_out, &c, 1); }
    // Waits (at most 30 s) for one byte; 0 when the other side is gone or silent.
    char receive()
    {
        pollfd p{m_in, POLLIN, 0};
        if (poll(&p, 1, 30000) <= 0)
            return 0;
        char c = 0;
        return read(m_in, &c, 1) == 1 ? c : 0;
    }
    void killHard()
    {
        kill(m_pid, SIGKILL);
        wait();
    }
    // The child's exit code (-1 when it did not exit normally).
    int wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    bool m_reaped = false;
};
