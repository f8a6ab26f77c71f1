#pragma once
// "Grid View Configuration": edits one grid view on the company file's current layout
// tables. The user picks columns from the catalogue's data groups, orders them, picks up
// to two sub-total fields, sets the view's two filters and two switches and names it;
// "Save and Run" rewrites the current layout and files it as a view, "Delete View"
// removes the view.
#include <QDialog>
#include <QListWidget>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TCheckCombo;
class TdlgConfGrid;

// A list of the dialog that takes part in its drags: the drop is handed to the dialog.
class TConfGridList : public QListWidget
{
    Q_OBJECT
public:
    TConfGridList(TdlgConfGrid& owner, QWidget* parent);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TdlgConfGrid& m_owner;
};

class TdlgConfGrid : public QDialog
{
    Q_OBJECT
public:
    explicit TdlgConfGrid(QWidget* parent = nullptr);
    ~TdlgConfGrid() override;

    static constexpr int HelpContext = 3002;

    // Set by the caller before showing: "0" the standard view, empty a new view, else
    // the saved view's ID; its name; the sub-total captions and field names, one a line.
    QString ViewID;
    QString ViewName;
    QString GroupNames;
    QString GroupFields;
    // The Filter 1 and Filter 2 choices (caption, field) of the grid's own toolbar, so
    // that every filter of a layout is shown and saved again; empty: the toolbar's
    // standard lists.
    QList<QPair<QString, QString>> RangeItems;
    QList<QPair<QString, QString>> RangeMultiItems;

    QString OldViewName;
    int nViews = 0;
    int ItemsMoved = 0;
    QString OkCap;

    // ---- the Part's handlers, public so that the drags and tests reach them
    void LoadConfiguration(bool full);
    void SetButtons();
    // Moves the selected titles of one list to the other; before is the target row the
    // titles go in front of (-1: at the end).
    void MoveSelected(QListWidget* from, QListWidget* to, int before = -1);
    // The buttons' moves (the selection, or all): the list left keeps a current row near
    // where the items were.
    void MoveAcross(QListWidget* from, QListWidget* to, bool all);
    void IncludeBtnClick();
    void IncAllBtnClick();
    void ExcludeBtnClick();
    void ExAllBtnClick();
    void sbtnUpClick();
    void sbtnDownClick();
    // A drop on a list at a row (-1: below the last title).
    void ListDragDrop(QListWidget* target, QListWidget* source, int row);
    void cbGroupSelEndOk(QComboBox* sender);
    void cbRangeSelEndOk(QObject* sender);
    void cbRangeMultiSelEndOk(QObject* sender);
    void OKBtnClick();
    void btnDeleteClick();

    // The field a title of DstList or SrcList stands for.
    static QString FieldOf(const QListWidgetItem* item);

    QListWidget* GrpList = nullptr;
    QListWidget* SrcList = nullptr;
    QListWidget* DstList = nullptr;
    QToolButton* IncludeBtn = nullptr;
    QToolButton* IncAllBtn = nullptr;
    QToolButton* ExcludeBtn = nullptr;
    QToolButton* ExAllBtn = nullptr;
    QToolButton* sbtnUp = nullptr;
    QToolButton* sbtnDown = nullptr;
    QLineEdit* edTitle = nullptr;
    QComboBox* cbGroup1 = nullptr;
    QComboBox* cbGroup2 = nullptr;
    QComboBox* cbRange = nullptr;
    QLineEdit* edRFrom = nullptr;
    QLineEdit* edRTo = nullptr;
    QDateEdit* edtRFrom = nullptr;
    QDateEdit* edtRTo = nullptr;
    QComboBox* cbRangeMulti = nullptr;
    TCheckCombo* cbMultiSel = nullptr;
    QCheckBox* cbIncDisp = nullptr;
    QCheckBox* cbIncExpensed = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* btnDelete = nullptr;
    QPushButton* HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    void fillGroupCombo(QComboBox* combo, const QString& without, const QString& keep);
    void fillMultiValues(bool withHistory);
    void saveMultiHistory();
    void setRangeEditors(int pos);
    void emptyRangeEditors();
    void moveTitle(int from, int to);
    int titleRow(const QListWidget* list, const QString& title) const;
    QString multiField(int pos) const;

    bool m_shown = false;
    bool m_activated = false;
    int m_lastRange = -1;
    int m_lastRangeMulti = -1;
};
