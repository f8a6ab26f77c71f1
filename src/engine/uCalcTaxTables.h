#pragma once
// The tax tables a calculation reads its rates from.
class TZelqData;

// Opens the tax tables file (when it is not open) and reads its rate table into memory
// (when it is not there yet). Without the rates every figure of a table method would be
// wrong, so a file that is missing or cannot be read ends the run: ECalcRunError, whose
// text names the file (it belongs to no asset). The engine's own words go to the trace
// log. Returns whether this call opened the file.
bool OpenCalcTaxTables(TZelqData& data);
