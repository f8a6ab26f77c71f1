#pragma once
#include "store/BaseClassForStringsD7.h"
#include "store/uMainHost.h"

#include <QMainWindow>

class QProgressBar;
class QTimer;

// The program's main window. For now it carries the services the data store and the
// engine call (status line, progress bar, settings save); the grid, the asset pages
// and the menus join it later.
class TNewMain : public QMainWindow, public TMainHost
{
    Q_OBJECT
public:
    // Loads the settings and writes the start banner; throws EAppError("Could not
    // instantiate data module.") when the data module does not exist yet.
    explicit TNewMain(QWidget* parent = nullptr);
    // Writes the close banner.
    ~TNewMain() override;

    // Restores the window when minimised and brings it to the front (a second start).
    void BringToFront();

    // ---- TMainHost
    void DisplayStatus(const QString& text) override;
    void SetText(const QString& text) override;
    void SetProgress(int percent) override;
    void SetProgressVisible(bool visible) override;
    void SetProgressPercent(int percent) override;
    void SetProgressTotalParts(int parts) override;
    void SetProgressPartsComplete(int parts) override;
    void IncProgressPartsByOne() override;
    void UpdateButtons() override;
    void SaveAppSettings() override;
    QString SelectedAssetID() const override { return m_selectedAssetID; }
    void SetSelectedAssetID(const QString& assetID) override { m_selectedAssetID = assetID; }
    void cxFilterChanged() override {}
    int ActivePageIndex() const override { return m_pageIndex; }
    void SetActivePageIndex(int index) override { m_pageIndex = index; }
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
    TBaseClassForStringsQiv& WorkWithStr() override { return m_workWithStr; }

    // The status line's text and the progress bar, for callers and tests.
    QString StatusText() const;
    QProgressBar* RzProgressBar1() const { return m_progressBar; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void FormDestroy();

    TBaseClassForStringsQiv m_workWithStr;
    QProgressBar* m_progressBar = nullptr;
    QTimer* m_progressTimer = nullptr;
    int m_progressPercent = 0;
    QString m_selectedAssetID;
    int m_pageIndex = 0;
};
