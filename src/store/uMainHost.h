#pragma once
#include "store/BaseClassForStringsD7.h"

#include <QString>

// The services of the main window that the data store and the engine call. The main
// window implements them; until it exists (and in headless runs) the null host does
// nothing; tests install a scripted host. All calls are synchronous.
class TMainHost
{
public:
    virtual ~TMainHost() = default;

    // False for the null host: callers that drive the window skip their work then.
    virtual bool Exists() const { return true; }

    // Status line and progress.
    virtual void DisplayStatus(const QString& text) = 0;   // sets and repaints at once
    virtual void SetText(const QString& text) = 0;          // sets, then lets pending events run
    virtual void SetProgress(int percent) = 0;              // 0..100 shows the bar, anything else hides it
    // The progress bar driven directly (parts-based range or a percentage).
    virtual void SetProgressVisible(bool visible) = 0;
    virtual void SetProgressPercent(int percent) = 0;
    virtual void SetProgressTotalParts(int parts) = 0;
    virtual void SetProgressPartsComplete(int parts) = 0;
    virtual void IncProgressPartsByOne() = 0;

    virtual void UpdateButtons() = 0;
    virtual void SaveAppSettings() = 0;

    // The asset grid.
    virtual QString SelectedAssetID() const = 0;
    virtual void SetSelectedAssetID(const QString& assetID) = 0;
    virtual void cxFilterChanged() = 0;

    // The asset pages.
    virtual int ActivePageIndex() const = 0;                // pcMain
    virtual void SetActivePageIndex(int index) = 0;
    virtual bool IsSaveEnabled() const = 0;                 // btnSave: an asset edit is pending
    virtual void PressSave() = 0;
    virtual void PressCancel() = 0;
    virtual void LoadUserLabels() = 0;
    virtual void FixGLText() = 0;
    virtual void CheckLock(bool isCleared) = 0;
    // Empties and refills the pick-list combo box bound to this asset field.
    virtual void dbcbFill(const QString& dataField) = 0;
    // Texts and states of the asset editors, by component name ("btnEditTaxMethod",
    // "dbcboTaxConv", "RzDBCBSect179LimSUV" ...), and focusing one of them.
    virtual QString EditorText(const QString& editorName) const = 0;
    virtual bool EditorChecked(const QString& editorName) const = 0;
    virtual void FocusEditor(const QString& editorName) = 0;
    // The column name behind an importable column's caption (rzTblTransFormUpdate); empty when unknown.
    virtual QString TransformColumnForCaption(const QString& caption) const = 0;

    // The main window's string utilities, kept for the whole run.
    virtual TBaseClassForStringsQiv& WorkWithStr() = 0;
};

class TNullHost : public TMainHost
{
public:
    bool Exists() const override { return false; }
    void DisplayStatus(const QString&) override {}
    void SetText(const QString&) override {}
    void SetProgress(int) override {}
    void SetProgressVisible(bool) override {}
    void SetProgressPercent(int) override {}
    void SetProgressTotalParts(int) override {}
    void SetProgressPartsComplete(int) override {}
    void IncProgressPartsByOne() override {}
    void UpdateButtons() override {}
    void SaveAppSettings() override {}
    QString SelectedAssetID() const override { return QString(); }
    void SetSelectedAssetID(const QString&) override {}
    void cxFilterChanged() override {}
    int ActivePageIndex() const override { return 0; }
    void SetActivePageIndex(int) override {}
    bool IsSaveEnabled() const override { return false; }
    void PressSave() override {}
    void PressCancel() override {}
    void LoadUserLabels() override {}
    void FixGLText() override {}
    void CheckLock(bool) override {}
    void dbcbFill(const QString&) override {}
    QString EditorText(const QString&) const override { return QString(); }
    bool EditorChecked(const QString&) const override { return false; }
    void FocusEditor(const QString&) override {}
    QString TransformColumnForCaption(const QString&) const override { return QString(); }
    TBaseClassForStringsQiv& WorkWithStr() override { return m_strings; }

private:
    TBaseClassForStringsQiv m_strings;
};

// The host in use; never null.
TMainHost& Host();
// Installs a host (null puts the null host back); returns the previous one.
TMainHost* SetHost(TMainHost* host);
