#pragma once
// What the asset pages do around the windows that change an asset's amounts.
class TZelqData;

// Recomputes the basis of all six books of the asset being edited from its stored
// method, Section 179, cost, investment and business percentages; nothing when the
// asset is not in edit or insert.
void UpDateAllBasisOf(TZelqData& data);

// After a partial disposals or adjustments window closed with OK: puts the asset into
// edit, recomputes its six bases and posts it (the record rules then bring the totals up
// to date and mark the company for recalculation), and reads the asset's partial
// disposals and adjustments again. False, with the asset left as it was, when the post
// fails (its error has been told).
bool AfterAmountWindow(TZelqData& data);

// True when the company file and the tables the windows need are open and there is an asset.
bool AmountWindowsReady(TZelqData& data);
