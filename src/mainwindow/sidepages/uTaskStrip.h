#pragma once
// The task strip of the asset pages, the CIP page and the project window: "Tasks:", a
// combo of the tasks related to the asset or project shown, "Open" and "New".
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace tdb {
class Database;
}

class TTaskStrip : public QWidget
{
    Q_OBJECT
public:
    // number: the strip's place (1..5 the asset pages, 7 the CIP page); it names the
    // controls cb_tasks<number>, btnOpen<number> and btnNew<number>.
    explicit TTaskStrip(int number, QWidget* parent = nullptr);

    int Number() const { return m_number; }
    // Fills the combo with the asset's tasks (description order) and selects the first.
    void LoadForAsset(const QString& assetID);
    // The same for a construction project.
    void LoadForCIP(qint64 cipAid);
    void Clear();

    // The related asset or project of the last load (empty / 0 when none).
    QString AssetID() const { return m_assetID; }
    qint64 CipAid() const { return m_cipAid; }
    // The AID of the selected task; 0 when the combo is empty.
    int SelectedTaskAid() const;

    QComboBox* Combo() const { return m_combo; }
    QPushButton* OpenButton() const { return m_open; }
    QPushButton* NewButton() const { return m_new; }

signals:
    // "Open" with a task chosen.
    void openTask(int aid);
    // "New": a task related to what the strip shows.
    void newTask();

private:
    void load(const QString& sql, const QVariant& value);
    void showHint();

    int m_number;
    QString m_assetID;
    qint64 m_cipAid = 0;
    QComboBox* m_combo = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_new = nullptr;
};

// The company file's connection when a company file is open, else null.
tdb::Database* SidePageDatabase();
