#pragma once
#include <functional>

// The dialogs of the data store and the engine, which core opens without knowing the
// widgets: the program fills these at start-up (the upgrade progress, calculate-full-
// years, manual-deduction, recent-files menu and date-picker dialogs join as they are
// built, each as a std::function member here). An empty member means no dialog:
// callers then go on as when the user cancelled.
struct TDialogRegistry
{
    // The upgrade progress window: shown without blocking (true), closed (false).
    std::function<void(bool show)> UpgradeProgress;
    // The Calculate Full Year dialog, shown modally and released.
    std::function<void()> CalcFullYears;
};

TDialogRegistry& Dialogs();
