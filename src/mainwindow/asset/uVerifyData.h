#pragma once
// Verify Data: the entry checks of the asset editors run again over stored assets, as
// if the user had entered and left each editor, with the controls detached, followed by
// the checks of Save on the asset's own values. Each asset is posted when its checks pass
// and keeps its stored values when one fails (the save's checks refusing it included).
// The whole run is one transaction, each asset a savepoint in it.
#include "mainwindow/asset/uBookExits.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TZelqData;

class TVerifyData
{
public:
    explicit TVerifyData(TZelqData& data);

    // The exits of the classification editors of the General page, on the record (see
    // TBookExits); they may be replaced, and unset ones are skipped.
    std::function<void()> ListedPropertyExit;
    std::function<void()> ITCOptionExit;
    std::function<void()> TaxClassExit;
    std::function<void()> AmtTypeExit;
    // Disables (false) and enables (true) the main window around the run.
    std::function<void(bool enabled)> EnableMainWindow;

    // The per-book exits the run uses; their hooks (the method picker) may be replaced.
    TBookExits Exits;

    // Every asset (empty CurrentID, with progress) or the one with that ID (any case).
    void VerifyData(QObject* Sender, const QString& CurrentID);
    // The Tools menu's "Verify Data": messages are collected into the warnings file
    // when called without a sender.
    void VerifyData1Click(QObject* Sender);

    // The IDs of the assets whose checks failed in the last run, in run order.
    const QStringList& FailedAssets() const { return m_failed; }
    // Whether the last run ended on an error (a missing ID or a failure of the run itself).
    bool StoppedOnError() const { return m_stopped; }
    // The assets whose stored values the last run changed, and for each column changed the
    // number of assets it changed in.
    const QStringList& ChangedAssets() const { return m_changed; }
    const QMap<QString, int>& ChangedFields() const { return m_changedFields; }
    // The warnings file the last run wrote (empty when it wrote none), and whether it could
    // be opened for the user.
    const QString& WarningsFile() const { return m_warningsFile; }
    bool WarningsOpened() const { return m_warningsOpened; }
    // The closing message of a run over every asset: what was checked, what failed and what
    // was changed.
    QString Summary(qlonglong assets) const;

    static QString NotFoundText(const QString& id);

private:
    // Runs one asset's checks; false when one of them failed (the asset's edit is cancelled).
    bool VerifyCurrent(QString& reason);
    void LifeMessages();

    TZelqData& m_data;
    QStringList m_failed;
    QStringList m_changed;
    QMap<QString, int> m_changedFields;
    QString m_warningsFile;
    bool m_warningsOpened = true;
    bool m_stopped = false;
};
