#pragma once
// One entry of a pick list: a single value, or a G/L account with its description.
#include "platform/data/DataSource.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TDBEdit;

class TfrmPickEditEntry : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPickEditEntry(QWidget* parent = nullptr);

    tdb::DataSource EditSource;
    TDBEdit* EntryEdit;
    QLabel* lblAcnum;
    TDBEdit* AcnumEdit;
    QLabel* lblDesc;
    TDBEdit* DescEdit;
    QPushButton* btnPost;
    QPushButton* btnCancel;
    bool bLocationOrGroupOnly = false;

    // Binds the editors to the source's dataset: the single value, or account and description.
    void BindSingle(const QString& field);
    void BindAccount(const QString& acnumField, const QString& descField);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
};
