#pragma once
// Placing a construction-in-progress project into service: the assets already placed from
// the project, new assets planned against its remaining cost, and their posting as assets.
#include "tools/uCIPFormBase.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TZelqData;

namespace tdb {
class DataSet;
}

// Whether a cost passes the remaining-cost limit: it may exceed it by 0.009 at most.
bool CostWithinLimit(double cost, double limit);

class TfrmCIPService : public TCIPFormBase
{
    Q_OBJECT
public:
    explicit TfrmCIPService(TZelqData& data, QWidget* parent = nullptr);
    ~TfrmCIPService() override;

    struct Row
    {
        int AID = 0;
        int iType = 0;   // 0: planned here, 1: placed from the project
        QString ASSET_ID, DESCRIPT;
        QDate SERV_DATE;
        std::array<double, 6> Cost{};
    };

    int Tag = 0;                // 3: assets placed, 2: a planned row deleted
    QStringList PlacedIDs;      // the assets this window placed, in plan order

    // Handlers, callable from tests as the buttons call them.
    void StartTimer() override;
    bool btnPostClick();
    void btnCancelClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnServiceClick();
    void btnCloseClick();
    void dbnumedtTaxCostExit();

    const std::vector<Row>& Rows() const { return mAssets; }
    double TotalCost() const { return m_totalCost; }
    double Remaining(int book) const;   // over every row, placed and planned

protected:
    void reject() override;

private:
    void FormShow() override;
    bool mAssetsBeforePost();
    void ReadEditors(Row& r) const;
    void ShowEditors(const Row& r);
    void ClearEditors();
    void RefreshList();
    void UpdateButtons();
    bool BookOn(int book) const;
    bool EditorsHoldValues() const;
    bool AskSaveChanges();   // the discard question; true: save
    bool IsNew() const;

    std::vector<Row> mAssets;
    int m_nextAid = 1;
    int m_editing = 0;          // AID of the planned row in the editors; 0: a new row
    Row m_before;               // the edited row as it was
    double m_taxCostFollowed = 0;  // the Tax cost the other books' costs last followed
    double m_totalCost = 0;
    std::array<bool, 6> m_books{};

    QLineEdit* edProjectName = nullptr;
    QLineEdit* edStarted = nullptr;
    QLineEdit* dbMemo = nullptr;
    std::array<QLabel*, 6> lblTotal{};
    std::array<QLabel*, 6> lblRemaining{};
    QLineEdit* edAsset = nullptr;
    QLineEdit* edDesc = nullptr;
    QLineEdit* edServ = nullptr;
    std::array<QLineEdit*, 6> costEditors{};   // dbnumedtTaxCost .. dbnumedtOtherCost
    QTableWidget* dbgAssets = nullptr;
    QPushButton* btnService = nullptr;
};

// What a placement did: the IDs placed, the planned IDs that were taken (told with the ID
// given), the rows that could not be posted (they stay planned).
struct TCIPPlacement
{
    QStringList Placed, Renamed, Failures;
};

// Places the planned rows (iType 0) of a project as assets with the books kept, stamps the
// project's service date (its earliest asset's), marks it completed when no kept book has
// cost left, and asks for a recalculation, all in one transaction: a failure that ends the
// run, or the end of the process, leaves the file as it was. A row whose post fails is
// told and stays planned, the walk goes on. Placed rows become iType 1 under their IDs.
TCIPPlacement PlaceIntoService(TZelqData& data, int cip, std::vector<TfrmCIPService::Row>& rows,
                               const std::array<bool, 6>& books, double totalCost);

// The data module as the placement needs it, for the bracket's lifetime: the asset rules
// detached and the new-asset defaults as the asset table's after-insert rule.
class TCIPServiceBracket
{
public:
    explicit TCIPServiceBracket(TZelqData& data);
    ~TCIPServiceBracket();
    TCIPServiceBracket(const TCIPServiceBracket&) = delete;
    TCIPServiceBracket& operator=(const TCIPServiceBracket&) = delete;

private:
    TZelqData& m_data;
    std::function<void(tdb::DataSet&)> m_afterInsert;
};

// What the project page does to place a project into service: detaches the asset rules,
// installs the new-asset defaults as the asset table's after-insert rule, runs the window
// modally and puts everything back; on OK the asset table moves to its last asset.
// True when assets were placed or the plan changed.
bool ShowCIPService(TZelqData& data, int cipAid, QWidget* parent = nullptr);
