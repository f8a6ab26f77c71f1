#pragma once
// "Copy Asset": how many copies of the current asset to make.
#include <QDialog>

class QPushButton;
class QSpinBox;

class TfmHowManyAssetCopies : public QDialog
{
    Q_OBJECT
public:
    explicit TfmHowManyAssetCopies(QWidget* parent = nullptr);

    int FCopyCount = 0;   // set by "Copy Now"

    QSpinBox* edtspnHowManyCopies;
    QPushButton* btnCopyNow;
    QPushButton* btnCancel;
};
