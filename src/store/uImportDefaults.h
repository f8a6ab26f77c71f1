#pragma once
// What an imported asset gets where its file gave nothing, as a new asset entered by hand
// gets it: the codes a new asset starts with, the Tax cost, business use and investment use
// in every kept book, and the book defaults of its class and Tax method.
class QString;
class TZelqData;

// On the asset row being inserted (the import's post of one staged row).
void CompleteImportedAsset(TZelqData& data);

// Whether a method code from a file may be stored: empty, or one of the method table's codes.
bool IsImportableMethod(const QString& code);
