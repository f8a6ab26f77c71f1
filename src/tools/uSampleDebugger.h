#pragma once
// TSampleDebugger: the step debugger of the transform editor. It does not step through the
// script: it walks a fixed table of instructions over the lines 4 to 6 and 11 to 14, with
// breakpoints, a line to run to, and the states stopped, running and paused. The window
// follows it through its four events.
#include <QList>

#include <functional>

enum class TDebuggerState { dsStopped, dsRunning, dsPaused };

// Bits of GetLineInfos.
inline constexpr int dlCurrentLine = 1;
inline constexpr int dlBreakpointLine = 2;
inline constexpr int dlExecutableLine = 4;

class TSampleDebugger
{
public:
    using TBreakpointChangeEvent = std::function<void(TSampleDebugger& Sender, int ALine)>;
    using TNotifyEvent = std::function<void(TSampleDebugger& Sender)>;
    using TDebuggerStateChangeEvent =
        std::function<void(TSampleDebugger& Sender, TDebuggerState OldState, TDebuggerState NewState)>;

    TSampleDebugger();
    ~TSampleDebugger();
    TSampleDebugger(const TSampleDebugger&) = delete;
    TSampleDebugger& operator=(const TSampleDebugger&) = delete;

    bool CanGotoCursor(int ALine) const;
    bool CanPause() const;
    bool CanRun() const;
    bool CanStep() const;
    bool CanStop() const;
    void ClearAllBreakpoints();
    int GetLineInfos(int ALine) const;
    void GotoCursor(int ALine);
    bool HasBreakpoints() const;
    bool IsBreakpointLine(int ALine) const;
    bool IsExecutableLine(int ALine) const;
    bool IsRunning() const;
    void Pause();
    void Run();
    void Step();
    void Stop();
    void ToggleBreakpoint(int ALine);

    int CurrentLine() const { return fCurrentLine; }
    TDebuggerState State() const { return fDebuggerState; }
    const QList<int>& Breakpoints() const { return *fBreakpoints; }

    TBreakpointChangeEvent OnBreakpointChange;
    TNotifyEvent OnCurrentLineChange;
    TDebuggerStateChangeEvent OnStateChange;
    TNotifyEvent OnYield;

    // The wait of each step and the interval of the idle event while running.
    static constexpr int kStepWaitMs = 50;
    static constexpr int kYieldIntervalMs = 100;

private:
    void ApplyWantedState();
    bool ShouldPauseHere(int ALine) const;
    void NotifyBreakpointChange(int ALine);
    void NotifyCurrentLine();
    void NotifyIdle();
    void StartAtFirstInstruction();

    QList<int>* fBreakpoints;
    int fCurrentLine = -1;
    TDebuggerState fDebuggerState = TDebuggerState::dsStopped;
    TDebuggerState fWantedState = TDebuggerState::dsStopped;
    int fLineToStop = -1;
    int fNextInstruction = 0;
};
