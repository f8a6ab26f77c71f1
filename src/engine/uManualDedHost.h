#pragma once
// How the engine asks for a manual ("NONE") deduction. The program registers the
// dialog at start-up; without one (headless runs, tests) nothing is asked and
// ManualDeduction keeps the proposal.

class IManualDeductionDialog
{
public:
    virtual ~IManualDeductionDialog() = default;
    // Shows the question modally; it exchanges its value through ManualDeduction
    // and may clear AskManualDeduction and FinalCalcYear ("Skip All").
    virtual void ShowModal() = 0;
};

extern IManualDeductionDialog* ManualDeductionDialog;
void ShowManualDeductionDialog();
