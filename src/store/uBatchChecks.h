#pragma once
// What a batch check over stored assets needs to learn from the record rules and the
// message routine beyond their messages.

// Counts the save checks that refused an asset, also while messages are collected (when
// the save goes on), so a batch check can tell the assets that failed them.
int& EntryCheckRefusals();

// Whether the last SaveCalcWarnings that wrote a file could also open it for the user.
bool LastCalcWarningsOpened();
