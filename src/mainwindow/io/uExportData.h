#pragma once
// Tools, Export Data: the asset table written through the export wizard, with the last
// specification kept in the export folder.
#include "platform/widgets/ExportWizard.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class TNewMain;

namespace exportdata {

constexpr const char* kInUse = "A file with that name is currently in use. Please close the file and try again.";
constexpr const char* kOverwrite = "A file with that name already exists. Do you want to overwrite existing data ?";
constexpr const char* kLastSpecification = "Last Export Specification";

// The export folder with a trailing "/": the settings' ExportPath trimmed, or the program's
// own folder (its per-user folder, AppPath) when that is blank. Created when missing.
QString ExportFolder();

// Every "*.sme" of the folder: (the [Common] Specification value, else the path; the path).
void SMEWizardDlg1GetSpecifications(const QString& folder, QList<QPair<QString, QString>>& list);
// On the wizard's go-ahead: the choices saved as the last specification; an existing target
// asks before it is overwritten (No keeps the wizard open).
void SMEWizardDlg1Close(TExportWizard& wizard, TExportWizard::CloseAction& action);

// The message after a finished export: the number of assets and the file (empty: the clipboard).
QString ExportFinishedText(qint64 rows, const QString& target);

// The command.
void ExportData1Click(TNewMain& main);

// Wires the Tools menu item to the command.
void ConnectExportData(TNewMain& main);

// Called with the wizard just before it is shown (tests drive it from here).
std::function<void(TExportWizard&)>& ExportWizardShowing();

} // namespace exportdata
