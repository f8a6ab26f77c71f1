#pragma once
// "Preparer Information": the preparers kept in the shared preparer database.
#include <QDialog>

class QLabel;
class QLineEdit;
class QToolButton;
class TBoundControls;
namespace tdb {
class DataSource;
}

class TfrmPreparer : public QDialog
{
public:
    explicit TfrmPreparer(QWidget* parent = nullptr);
    ~TfrmPreparer() override;

    static constexpr int HelpContext = 2001;

    QLineEdit* SetNameEB;
    QLineEdit* SetAdd1EB;
    QLineEdit* SetAdd2EB;
    QLineEdit* SetCityEB;
    QLineEdit* SetStateEB;
    QLineEdit* SetZipEB;
    QWidget* RzDBNavigator1;
    QLabel* RzDBStateStatus1;
    QPushButton* btnFinished;
    bool bCreateOK = false;

    // A navigator button by its operation name ("First", "Insert", "Post" ...).
    QToolButton* NavButton(const QString& name) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void Navigate(const QString& operation);
    void UpdateNavigator();

    TBoundControls* m_bound = nullptr;
    QList<QToolButton*> m_nav;
    bool m_closed = false;
};

int ShowPreparer(QWidget* owner);
