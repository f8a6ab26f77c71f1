#pragma once
// The About window: title, version, copyright and the schema versions on request.
#include <QDialog>

class QLabel;
class QPushButton;

class TfrmAbout : public QDialog
{
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    static constexpr int HelpContext = 504;

    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblCopyright;
    QLabel* lblProtection;
    QLabel* Image1;
    QLabel* LblApplicationVersionDB;
    QLabel* LblOpenVersionDB;
    QPushButton* btnClose;

    // Shows or hides the two schema lines together.
    void ToggleVersionLines();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The About command's window: the open file's schema version (empty without a file) is
// shown on request; created, shown modally and released.
int ShowAbout(QWidget* owner, const QString& openDBVersionText);
