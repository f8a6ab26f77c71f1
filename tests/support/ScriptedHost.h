/*
 * Swaps itself in as the current main host when built and puts the former host back when
 * destroyed, so hosts that overlap must end in the reverse order of their creation. Calls that
 * report something are appended to public lists or overwrite public state; questions are answered
 * from that same state without being logged. Nothing is cleared during the host's lifetime, so a
 * test that checks one step among several must compare sizes or clear the lists itself.
 */
#pragma once
// A main-window host for tests: records status texts, progress values and calls, and
// answers the editor and grid questions from plain members the test sets.
//     ScriptedHost host;                       // installs itself for the test's lifetime
//     host.Editors["btnEditTaxMethod"] = "SL";
//     ... code under test ...
//     EXPECT_EQ(host.Statuses.back(), "Done");
#include "store/uMainHost.h"

#include <QMap>
#include <QStringList>
#include <vector>

class ScriptedHost : public TMainHost
{
public:
    ScriptedHost() : m_previous(SetHost(this)) {}
    ~ScriptedHost() override { SetHost(m_previous); }
    // A copy would restore the same former host a second time.
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    void DisplayStatus(const QString& text) override { Statuses << text; }
    // Shares one list with DisplayStatus, so a test sees the order of the texts but not which call
    // sent them.
    void SetText(const QString& text) override { Statuses << text; }
    void SetProgress(int percent) override { ProgressValues.push_back(percent); }
    void SetProgressVisible(bool visible) override { ProgressVisible = visible; }
    void SetProgressPercent(int percent) override { ProgressValues.push_back(percent); }
    // A new total starts the count again: after 3 of 5 parts, a call with 8 leaves 0 of 8.
    void SetProgressTotalParts(int parts) override { TotalParts = parts; PartsComplete = 0; }
    void SetProgressPartsComplete(int parts) override { PartsComplete = parts; }
    void IncProgressPartsByOne() override { ++PartsComplete; }
    void UpdateButtons() override { Calls << "UpdateButtons"; }
    void SaveAppSettings() override { Calls << "SaveAppSettings"; }
    QString SelectedAssetID() const override { return SelectedAsset; }
    void SetSelectedAssetID(const QString& assetID) override { SelectedAsset = assetID; }
    void cxFilterChanged() override { Calls << "cxFilterChanged"; }
    int ActivePageIndex() const override { return PageIndex; }
    // PageIndex keeps the latest page, while Pages keeps the whole sequence, repeats included.
    void SetActivePageIndex(int index) override { PageIndex = index; Pages.push_back(index); }
    bool IsSaveEnabled() const override { return SaveEnabled; }
    void PressSave() override { Calls << "PressSave"; }
    void PressCancel() override { Calls << "PressCancel"; }
    void LoadUserLabels() override { Calls << "LoadUserLabels"; }
    void FixGLText() override { Calls << "FixGLText"; }
    void CheckLock(bool isCleared) override { Calls << (isCleared ? "CheckLock(true)" : "CheckLock(false)"); }
    void dbcbFill(const QString& dataField) override { Calls << "dbcbFill(" + dataField + ")"; }
    // A name the test never set gives an empty text, and an unchecked box in EditorChecked.
    QString EditorText(const QString& editorName) const override { return Editors.value(editorName); }
    bool EditorChecked(const QString& editorName) const override { return Checked.value(editorName); }
    void FocusEditor(const QString& editorName) override { Calls << "FocusEditor(" + editorName + ")"; }
    QString TransformColumnForCaption(const QString& caption) const override { return TransformColumns.value(caption); }
    TBaseClassForStringsQiv& WorkWithStr() override { return Strings; }

    QStringList Statuses;
    std::vector<int> ProgressValues;
    bool ProgressVisible = false;
    int TotalParts = 0;
    int PartsComplete = 0;
    QStringList Calls;
    QString SelectedAsset;
    int PageIndex = 0;
    std::vector<int> Pages;
    bool SaveEnabled = false;
    QMap<QString, QString> Editors;
    QMap<QString, bool> Checked;
    QMap<QString, QString> TransformColumns;
    TBaseClassForStringsQiv Strings;

private:
    // Initialised last, so the recording members already exist when SetHost receives this object.
    TMainHost* m_previous;
};
