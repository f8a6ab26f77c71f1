// The transform editor's sample debugger: its fixed instruction table stepped and run,
// breakpoints, the line to run to, pausing and stopping, and the events it sends.
#include "tools/uSampleDebugger.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using S = TDebuggerState;

struct Recorder
{
    std::vector<int> lines;                        // current line at each line event
    std::vector<std::pair<S, S>> states;           // old, new
    std::vector<int> breakpoints;                  // lines of breakpoint events
    int yields = 0;
    std::function<void(TSampleDebugger&)> onYield;

    explicit Recorder(TSampleDebugger& d)
    {
        d.OnCurrentLineChange = [this](TSampleDebugger& s) { lines.push_back(s.CurrentLine()); };
        d.OnStateChange = [this](TSampleDebugger&, S o, S n) { states.emplace_back(o, n); };
        d.OnBreakpointChange = [this](TSampleDebugger&, int line) { breakpoints.push_back(line); };
        d.OnYield = [this](TSampleDebugger& s) {
            ++yields;
            if (onYield)
                onYield(s);
        };
    }
};

TEST(SampleDebugger, StepsThroughTheTableAndLoopsBackToLine12)
{
    TSampleDebugger d;
    Recorder r(d);
    EXPECT_EQ(d.State(), S::dsStopped);
    EXPECT_EQ(d.CurrentLine(), -1);
    d.Step();
    EXPECT_EQ(d.State(), S::dsPaused);
    EXPECT_EQ(d.CurrentLine(), 11);
    std::vector<int> seen{d.CurrentLine()};
    for (int i = 0; i < 6; ++i) {
        d.Step();
        seen.push_back(d.CurrentLine());
        EXPECT_EQ(d.State(), S::dsPaused);
    }
    EXPECT_EQ(seen, (std::vector<int>{11, 12, 13, 4, 5, 6, 12}));
    // Every step outside a run tells the window where it is.
    EXPECT_EQ(r.lines, seen);
    EXPECT_EQ(r.states, (std::vector<std::pair<S, S>>{{S::dsStopped, S::dsPaused}}));
    EXPECT_EQ(d.GetLineInfos(12), dlCurrentLine | dlExecutableLine);

    d.Stop();
    EXPECT_EQ(d.State(), S::dsStopped);
    EXPECT_EQ(d.CurrentLine(), -1);
    EXPECT_EQ(r.lines.back(), -1);
    // Stepping again starts over at line 11.
    d.Step();
    EXPECT_EQ(d.CurrentLine(), 11);
}

TEST(SampleDebugger, ABreakpointOnLine5StopsEveryPass)
{
    TSampleDebugger d;
    Recorder r(d);
    d.ToggleBreakpoint(5);
    for (int pass = 0; pass < 3; ++pass) {
        d.Run();
        EXPECT_EQ(d.State(), S::dsPaused) << pass;
        EXPECT_EQ(d.CurrentLine(), 5) << pass;
        EXPECT_EQ(d.GetLineInfos(5), dlCurrentLine | dlBreakpointLine | dlExecutableLine);
    }
    EXPECT_EQ(r.states, (std::vector<std::pair<S, S>>{{S::dsStopped, S::dsRunning},
                                                        {S::dsRunning, S::dsPaused},
                                                        {S::dsPaused, S::dsRunning},
                                                        {S::dsRunning, S::dsPaused},
                                                        {S::dsPaused, S::dsRunning},
                                                        {S::dsRunning, S::dsPaused}}));
    // One step from there goes on to 6; the next run comes round to 5 again.
    d.Step();
    EXPECT_EQ(d.CurrentLine(), 6);
    d.Run();
    EXPECT_EQ(d.CurrentLine(), 5);
}

TEST(SampleDebugger, ARunFromStoppedBeginsOnLine11)
{
    {
        TSampleDebugger d;
        Recorder r(d);
        d.ToggleBreakpoint(11);
        d.Run();
        EXPECT_EQ(d.State(), S::dsPaused);
        EXPECT_EQ(d.CurrentLine(), 11);
    }
    {
        // Run to line 12 from the start passes 11 and stops on 12 at once.
        TSampleDebugger d;
        Recorder r(d);
        EXPECT_TRUE(d.CanGotoCursor(12));
        d.GotoCursor(12);
        EXPECT_EQ(d.State(), S::dsPaused);
        EXPECT_EQ(d.CurrentLine(), 12);
        // The line to run to is forgotten: a further run goes round the loop to a breakpoint.
        d.ToggleBreakpoint(4);
        d.Run();
        EXPECT_EQ(d.CurrentLine(), 4);
        d.Run();
        EXPECT_EQ(d.CurrentLine(), 4);
    }
}

TEST(SampleDebugger, GotoCursorOnALineThatIsNotExecutedRunsUntilPausedOrStopped)
{
    for (const bool stop : {false, true}) {
        TSampleDebugger d;
        Recorder r(d);
        EXPECT_FALSE(d.CanGotoCursor(8));
        bool runningInside = false;
        r.onYield = [&](TSampleDebugger& s) {
            runningInside = s.IsRunning() && !s.CanRun() && !s.CanStep() && s.CanPause() && s.CanStop();
            if (r.yields == 3)
                stop ? s.Stop() : s.Pause();
        };
        d.GotoCursor(8);
        EXPECT_TRUE(runningInside);
        EXPECT_EQ(r.yields, 3);
        if (stop) {
            // Stopped means stopped: the run does not start the program again.
            EXPECT_EQ(d.State(), S::dsStopped);
            EXPECT_EQ(d.CurrentLine(), -1);
            EXPECT_EQ(r.states.back(), std::make_pair(S::dsRunning, S::dsStopped));
        } else {
            EXPECT_EQ(d.State(), S::dsPaused);
            EXPECT_TRUE(d.IsExecutableLine(d.CurrentLine()));
            EXPECT_NE(d.CurrentLine(), 8);
        }
        // Line 8 is not kept as a place to stop.
        if (!stop) {
            d.ToggleBreakpoint(6);
            d.Run();
            EXPECT_EQ(d.CurrentLine(), 6);
        }
    }
}

TEST(SampleDebugger, BreakpointsStayInOrder)
{
    TSampleDebugger d;
    Recorder r(d);
    EXPECT_FALSE(d.HasBreakpoints());
    for (int line : {9, 3, 6})
        d.ToggleBreakpoint(line);
    EXPECT_EQ(d.Breakpoints(), (QList<int>{3, 6, 9}));
    d.ToggleBreakpoint(0);
    d.ToggleBreakpoint(-4);
    d.ToggleBreakpoint(6);
    EXPECT_EQ(d.Breakpoints(), (QList<int>{3, 9}));
    d.ToggleBreakpoint(12);
    d.ToggleBreakpoint(1);
    EXPECT_EQ(d.Breakpoints(), (QList<int>{1, 3, 9, 12}));
    EXPECT_EQ(r.breakpoints, (std::vector<int>{9, 3, 6, 6, 12, 1}));
    EXPECT_TRUE(d.HasBreakpoints());
    d.ClearAllBreakpoints();
    d.ClearAllBreakpoints();
    EXPECT_FALSE(d.HasBreakpoints());
    EXPECT_EQ(r.breakpoints.back(), -1);
    EXPECT_EQ(r.breakpoints.size(), 7u);
}

TEST(SampleDebugger, LineInfosAndPermissions)
{
    TSampleDebugger d;
    d.ToggleBreakpoint(3);
    d.ToggleBreakpoint(13);
    const struct { int line; int infos; } cases[] = {
        {-1, 0}, {0, 0}, {1, 0}, {3, dlBreakpointLine}, {4, dlExecutableLine}, {5, dlExecutableLine},
        {6, dlExecutableLine}, {7, 0}, {10, 0}, {11, dlExecutableLine}, {13, dlBreakpointLine | dlExecutableLine},
        {14, dlExecutableLine}, {15, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(d.GetLineInfos(c.line), c.infos) << c.line;
    EXPECT_TRUE(d.CanRun());
    EXPECT_TRUE(d.CanStep());
    EXPECT_FALSE(d.CanPause());
    EXPECT_FALSE(d.CanStop());
    EXPECT_TRUE(d.CanGotoCursor(14));
    EXPECT_FALSE(d.CanGotoCursor(7));
    d.Pause();   // nothing to pause
    EXPECT_EQ(d.State(), S::dsStopped);
    d.Step();
    EXPECT_TRUE(d.CanStop());
    EXPECT_TRUE(d.CanRun());
    EXPECT_EQ(d.GetLineInfos(11), dlCurrentLine | dlExecutableLine);
}

} // namespace
