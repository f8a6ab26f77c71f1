#pragma once
// The upgrade progress window: shown without blocking while a company file is repaired
// or upgraded. The bar shows activity, not the share of work done.
#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

class TFormStartUpdateDB : public QDialog
{
    Q_OBJECT
public:
    explicit TFormStartUpdateDB(QWidget* parent = nullptr);

    QProgressBar* ProgressBar() const { return m_bar; }
    QTimer* Timer() const { return m_timer; }

public slots:
    // One step of the activity bar: +1, back to 0 when it would pass 100.
    void TimerTick();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    QLabel* m_text = nullptr;
    QProgressBar* m_busy = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
};

// Puts the window into the dialog registry, parented to the main window, so the upgrade
// shows it; called once at start-up.
void RegisterFormStartUpdateDB(QWidget* mainWindow);
