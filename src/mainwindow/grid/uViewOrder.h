#pragma once
// "Re-order Views": the order in which the saved grid views appear in the view combo.
#include <QDialog>
#include <QListWidget>

class QPushButton;
class QToolButton;

// The list of views: an entry dragged within it moves to the row under the mouse.
class TViewOrderList : public QListWidget
{
    Q_OBJECT
public:
    explicit TViewOrderList(QWidget* parent);
    // Moves the selected entry in front of row (-1: to the end).
    void MoveCurrentTo(int row);
signals:
    void moved();

protected:
    void dropEvent(QDropEvent* event) override;
};

class TfmReorderViews : public QDialog
{
    Q_OBJECT
public:
    explicit TfmReorderViews(QWidget* parent = nullptr);

    void UpdateReorderButtons();
    void sbtnUpClick();
    void sbtnDownClick();
    // Stores the list's order as the views' ViewOrder (0, 1, 2 ...) and closes with OK.
    void OKBtnClick();

    TViewOrderList* vList = nullptr;
    QToolButton* sbtnUp = nullptr;
    QToolButton* sbtnDown = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* bCancel = nullptr;

private:
    void LoadViews();
    void exchange(int row, int with);
};
