#pragma once
// Tools, Create Projection: a copy of the open company file, opened and calculated up to
// a chosen year, marked as a projection copy.
#include <QDateTime>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QSpinBox;

// What the projection commands need of the main window; the main window fills it at
// creation. Unset members do nothing (OpenDatabase then opens the file in the data module
// alone, as the headless tests run it).
struct TProjectionWindow
{
    // Shows or hides the projection marker and sets Create Projection.
    std::function<void(bool IsShow)> SetProjectionDBStyle;
    // The open road.
    std::function<void(const QString& FileName)> OpenDatabase;
    // The window's direct child controls off (false) and on again.
    std::function<void(bool enabled)> SetChildControlsEnabled;
    std::function<void()> EnableBookEditors;
};
TProjectionWindow& ProjectionWindow();

// The projection year the dialog chose last.
extern std::uint16_t LastProjectionYear;

// "Projections-<local time yyyy-mm-dd-hh-nn-ss-zzz>-<name cut to 7 characters>.ozra" in the
// folder of the open file.
QString GetProjectionsDBName(const QString& openFile, const QDateTime& now = QDateTime::currentDateTime());

// The year edit of the projection dialog: a value below the minimum is raised to it when
// the edit is left or the mouse leaves it.
class TProjectionYearEdit;

class TfmCalcProjection : public QDialog
{
public:
    explicit TfmCalcProjection(QWidget* parent = nullptr);

    QLabel* lblInfo;
    QSpinBox* numedtEndYear;
    QPushButton* btnContinue;
    QPushButton* btnCancel;

    // The first year a projection of the company calculates.
    static int ProposedYear();
    // Raises a value below the minimum to the minimum.
    void KeepAtLeastMinimum();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void btnContinueClick();
};

// Step of the open road: the marker follows the first projection row of the file just
// opened (hidden when the file is no projection copy).
void CheckProjectionDBOpen();

// Tools, Create Projection. True when the copy was made and calculated.
bool StartProjection1Click(QWidget* owner);
