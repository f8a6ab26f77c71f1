#pragma once
// "Select A Depreciation Method": one book's method chosen from a categorised list.
// Every line is a method the engine computes (its method table decides), so a code
// picked here is always accepted by the method editors.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

class QListWidget;
class QPushButton;
class TRadioGroup;

class TfrmDeprMethod : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3004;
    explicit TfrmDeprMethod(QWidget* parent = nullptr);

    // Selects the category whose caption equals SearchStr (any case; none: unchanged),
    // remembers the caller's book (0..5: Tax, Amt, Fin, Ace, St, Ot) and fills the list.
    void SetCboMethodTypeIDX(const QString& SearchStr, int ACallerID);
    QString GetChosenMethod() const;
    // Writes a method code into book ACallerID of the asset (or the template).
    void SetDeprMethod(const QString& ADeprMethod, int ACallerID);
    void AddListItem(const QString& Text, const QString& Description);

    unsigned char fTypeDlg = 0;  // 0 asset, 1 template
    int CallerID = 0;
    bool FCanApplyValue = true;

    struct TCategory
    {
        const char* caption;
        std::vector<const char*> lines;  // shown text: the code, " .. " and a description
    };
    // The categories in their order; a line whose code the engine does not compute is left out.
    static const std::vector<TCategory>& Categories();
    static QStringList CategoryLines(const QString& caption);
    // The method column of a book, "METHOD_TAX" .. "METHOD_OT"; empty outside 0..5.
    static QString MethodColumn(int book);

    TRadioGroup* RzRadioGroup1;
    QListWidget* lbMethodType;
    QPushButton* OkButton;
    QPushButton* CancelButton;

protected:
    void done(int result) override;

private:
    void FillList();
};
