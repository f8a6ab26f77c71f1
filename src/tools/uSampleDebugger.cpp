/*
 * Simulates a debugger by moving an index through a fixed instruction table, with no script behind
 * it. Run loops on the calling thread, sleeping in each Step, and returns only once the state has
 * left running; the idle event is the caller's regular chance to call Pause or Stop meanwhile.
 * State changes go through a wanted state that ApplyWantedState makes current and reports. Pause
 * and a hit breakpoint only set the wanted state, which Run applies after the step, while Stop
 * applies it at once.
 */
#include "uSampleDebugger.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <iterator>

namespace {

struct TSampleInstruction
{
    int Line;
    int Delta;   // to the next instruction
};

// 11, 12, 13, then the loop 4, 5, 6 back to 12; 14 and the end are never reached.
constexpr TSampleInstruction SampleSource[] = {
    {11, 1}, {12, 1}, {13, 1}, {4, 1}, {5, 1}, {6, -4}, {14, 1}, {-1, 0},
};
constexpr int kInstructionCount = int(std::size(SampleSource));

constexpr int ExecutableLines[] = {4, 5, 6, 11, 12, 13, 14};

} // namespace

TSampleDebugger::TSampleDebugger() : fBreakpoints(new QList<int>) {}

TSampleDebugger::~TSampleDebugger()
{
    delete fBreakpoints;
}

bool TSampleDebugger::CanGotoCursor(int ALine) const
{
    return fDebuggerState != TDebuggerState::dsRunning && IsExecutableLine(ALine);
}

bool TSampleDebugger::CanPause() const
{
    return fDebuggerState == TDebuggerState::dsRunning;
}

bool TSampleDebugger::CanRun() const
{
    return fDebuggerState != TDebuggerState::dsRunning;
}

bool TSampleDebugger::CanStep() const
{
    return fDebuggerState != TDebuggerState::dsRunning;
}

bool TSampleDebugger::CanStop() const
{
    return fDebuggerState != TDebuggerState::dsStopped;
}

void TSampleDebugger::ClearAllBreakpoints()
{
    if (fBreakpoints->isEmpty())
        return;
    fBreakpoints->clear();
    // -1 stands for no single line, so a listener must refresh them all.
    NotifyBreakpointChange(-1);
}

int TSampleDebugger::GetLineInfos(int ALine) const
{
    if (ALine < 1)
        return 0;
    int infos = 0;
    if (ALine == fCurrentLine)
        infos |= dlCurrentLine;
    if (IsBreakpointLine(ALine))
        infos |= dlBreakpointLine;
    if (IsExecutableLine(ALine))
        infos |= dlExecutableLine;
    return infos;
}

void TSampleDebugger::GotoCursor(int ALine)
{
    // Must be set before Run, which keeps it through the change to running; the next pause or stop
    // resets it to -1.
    fLineToStop = ALine;
    Run();
}

bool TSampleDebugger::HasBreakpoints() const
{
    return !fBreakpoints->isEmpty();
}

bool TSampleDebugger::IsBreakpointLine(int ALine) const
{
    // The binary search relies on the ascending order that ToggleBreakpoint keeps.
    return std::binary_search(fBreakpoints->cbegin(), fBreakpoints->cend(), ALine);
}

bool TSampleDebugger::IsExecutableLine(int ALine) const
{
    return std::find(std::begin(ExecutableLines), std::end(ExecutableLines), ALine) != std::end(ExecutableLines);
}

bool TSampleDebugger::IsRunning() const
{
    return fDebuggerState == TDebuggerState::dsRunning;
}

void TSampleDebugger::Pause()
{
    if (fDebuggerState == TDebuggerState::dsRunning)
        fWantedState = TDebuggerState::dsPaused;
}

void TSampleDebugger::StartAtFirstInstruction()
{
    fNextInstruction = 0;
    fCurrentLine = SampleSource[0].Line;
}

void TSampleDebugger::Run()
{
    // A run from the stopped state begins with the first instruction, on line 11, and
    // stops there when that line is a breakpoint or the line to run to.
    const bool fromStopped = fDebuggerState == TDebuggerState::dsStopped;
    if (fromStopped)
        StartAtFirstInstruction();
    fWantedState = TDebuggerState::dsRunning;
    ApplyWantedState();
    // Only a fresh start tests the line it stands on. Resuming from a pause skips the test, or a
    // run could never leave its breakpoint.
    if (fromStopped && ShouldPauseHere(fCurrentLine)) {
        fWantedState = TDebuggerState::dsPaused;
        ApplyWantedState();
    }

    QElapsedTimer ticks;
    ticks.start();
    qint64 nextYield = kYieldIntervalMs;
    while (fDebuggerState == TDebuggerState::dsRunning) {
        if (ticks.elapsed() >= nextYield) {
            NotifyIdle();
            // Counted from the end of the handler, so a slow one does not trigger the next idle
            // event at once. With 50 ms steps it comes about every second step.
            nextYield = ticks.elapsed() + kYieldIntervalMs;
            // Stop (or a close of the window) during the idle event ends the run here;
            // one more step would start the program again from the stopped state.
            if (fDebuggerState != TDebuggerState::dsRunning)
                break;
        }
        Step();
        if (fWantedState != fDebuggerState)
            ApplyWantedState();
    }
    fLineToStop = -1;
}

void TSampleDebugger::Step()
{
    if (fDebuggerState == TDebuggerState::dsStopped) {
        StartAtFirstInstruction();
        fWantedState = TDebuggerState::dsPaused;
        ApplyWantedState();
        return;
    }
    QThread::msleep(kStepWaitMs);
    const int next = fNextInstruction + SampleSource[fNextInstruction].Delta;
    fNextInstruction = std::clamp(next, 0, kInstructionCount - 1);
    fCurrentLine = SampleSource[fNextInstruction].Line;
    if (fDebuggerState != TDebuggerState::dsRunning)
        NotifyCurrentLine();
    else if (ShouldPauseHere(fCurrentLine))
        fWantedState = TDebuggerState::dsPaused;
}

void TSampleDebugger::Stop()
{
    fWantedState = TDebuggerState::dsStopped;
    ApplyWantedState();
}

void TSampleDebugger::ToggleBreakpoint(int ALine)
{
    if (ALine < 1)
        return;
    // Inserting at the lower bound keeps the list sorted and free of duplicates.
    const auto at = std::lower_bound(fBreakpoints->begin(), fBreakpoints->end(), ALine);
    if (at != fBreakpoints->end() && *at == ALine)
        fBreakpoints->erase(at);
    else
        fBreakpoints->insert(at, ALine);
    NotifyBreakpointChange(ALine);
}

void TSampleDebugger::ApplyWantedState()
{
    if (fWantedState == fDebuggerState)
        return;
    if (fWantedState == TDebuggerState::dsStopped)
        fCurrentLine = -1;
    const TDebuggerState old = fDebuggerState;
    // Listeners are called while State() still returns the old state, though on a stop the current
    // line is already -1.
    if (OnStateChange)
        OnStateChange(*this, old, fWantedState);
    fDebuggerState = fWantedState;
    if (fWantedState != TDebuggerState::dsRunning)
        fLineToStop = -1;
    NotifyCurrentLine();
}

bool TSampleDebugger::ShouldPauseHere(int ALine) const
{
    // The lower limit matters because -1 is both the unset line to stop at and the line of the
    // table's end entry.
    return ALine >= 1 && (ALine == fLineToStop || IsBreakpointLine(ALine));
}

void TSampleDebugger::NotifyBreakpointChange(int ALine)
{
    if (OnBreakpointChange)
        OnBreakpointChange(*this, ALine);
}

void TSampleDebugger::NotifyCurrentLine()
{
    if (OnCurrentLineChange)
        OnCurrentLineChange(*this);
}

void TSampleDebugger::NotifyIdle()
{
    if (OnYield)
        OnYield(*this);
}
