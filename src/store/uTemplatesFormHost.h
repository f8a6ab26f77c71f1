#pragma once
#include <QString>

// What the data module's template-query events drive on the asset-templates form
// (TFormAssetsTemplates). The form installs itself while it exists; without it the
// events change nothing on screen.
class TTemplatesFormHost
{
public:
    virtual ~TTemplatesFormHost() = default;
    virtual bool SaveEnabled() const = 0;          // btnSave
    virtual void SetSaveEnabled(bool enabled) = 0;
    virtual int CancelTag() const = 0;             // btnCancel.Tag: 1 lets one row change pass
    virtual void SetCancelTag(int tag) = 0;
    virtual void SetGridEnabled(bool enabled) = 0; // sDBGridAssetsTemplate
    virtual QString TemplateName() const = 0;      // dbedtTemplateName
    virtual void PressSave() = 0;
    virtual void UpdateButtons() = 0;
};

// The form in use, or null when it does not exist.
TTemplatesFormHost* TemplatesForm();
// Installs the form (null when it goes); returns the previous one.
TTemplatesFormHost* SetTemplatesForm(TTemplatesFormHost* form);
