#pragma once
// The upgrade checker's host in the running program: trace lines go to the trace log,
// status texts to the main window, messages through the message routine, the progress
// window through the dialog registry. The data module's own connection is reached
// through the members below, which the data module sets when it creates the checker.
#include "uUpdateDatabase.h"

#include <functional>
#include <string>

class TAppUpdateHost : public TUpdateHost
{
public:
    std::function<bool()> closeCompanyDB;
    std::function<bool(const std::string& path)> openCompanyDB;
    std::function<void()> compactDB;
    std::function<void()> disableCons;
    std::function<void()> enableCons;
    std::function<std::string()> makerContactText; // the setting MakerContactText

    // Points the members above at the data module's company connection and at the
    // settings object.
    void ConnectToDataModule();
    // True when a connection other than the data module's own has the file open, in
    // this process or in another (the data layer's presence locks); what the checker's
    // SetOthersPresent takes.
    static bool OthersHaveFile(const std::string& path);

    void Trace(const std::string& line) override;
    void DisplayStatus(const std::string& text) override;
    void ShowMessage(const std::string& text, TUpdateMsgIcon icon) override;
    void ShowProgress() override;
    void CloseProgress() override;
    void ProcessEvents() override;
    void SetBusyCursor(bool busy) override;
    bool CloseCompanyDB() override { return closeCompanyDB ? closeCompanyDB() : true; }
    bool OpenCompanyDB(const std::string& path) override { return openCompanyDB ? openCompanyDB(path) : true; }
    void CompactDB() override
    {
        if (compactDB)
            compactDB();
    }
    void DisableCons() override
    {
        if (disableCons)
            disableCons();
    }
    void EnableCons() override
    {
        if (enableCons)
            enableCons();
    }
    std::string MakerContactText() override { return makerContactText ? makerContactText() : std::string(); }
};
