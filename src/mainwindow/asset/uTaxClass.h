#pragma once
// "Pick a Tax Class": the asset's tax class chosen from a categorised list, written
// into the asset being edited or into the template being edited.
#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;
class TRadioGroup;

class TfrmTaxClass : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3003;
    explicit TfrmTaxClass(QWidget* parent = nullptr);

    // Preselects the category of a class code (MACRS for an empty or unknown one) and fills the list.
    void SetCboClassTypeIDX(const QString& TaxClass);
    // Appends Description as a line of the list (Text is not used).
    void AddListItem(const QString& Text, const QString& Description);
    // The code of the selected line (its text before the first blank); empty when none.
    QString ChosenClass() const;

    unsigned char fTypeDlg = 0;  // 0 writes into the asset, 1 into the template
    QString FTaxClass;

    // The 23 class codes the picker knows, and the lines of one category.
    static const QStringList& ClassCodes();
    static QStringList CategoryLines(const QString& category);

    TRadioGroup* RzRadioGroup1;
    QListWidget* lbClassType;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void done(int result) override;

private:
    void FillList();
};
