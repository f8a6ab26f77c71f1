#pragma once
// Report templates: a layout written as text and read back into an equal layout.
//
//   QByteArray xml = rep::SaveTemplate(report, data);           // data settings ride along
//   rep::Report copy;  rep::TemplateData back;
//   rep::LoadTemplate(xml, copy, &back, [&](const QString& name) { return pipelineByName(name); });
//
// The format is XML of our own, versioned (format "tesvarin-report", version 1):
//
//   <report format="tesvarin-report" version="1" name="..." twoPass="0" documentName="...">
//     <page paper="Letter" orientation="portrait" top=".." bottom=".." left=".." right=".."/>
//     <data mode="host|dictionary|sql">                 what the report reads (TemplateData)
//       <sql>select ...</sql>
//       <table name="tblAssets" alias="Assets"/> <field table=".." name=".."/>
//       <join table1=".." table2=".." type=".." fields1=".." operators=".." fields2=".."/>
//     </data>
//     <layout pipeline="AssetPipeline">                 bands and groups of the report body
//       <group name=".." breakField=".." newPage="0" reprintHeader="0" keepTogether="0"/>
//       <band type="Title|PageHeader|GroupHeader|Detail|GroupFooter|Summary|PageFooter"
//             group=".." height=".." visible="1" staticHeight="0" newPageBefore="0">
//         <label|dbtext|dbcalc|variable|systemvariable|line|shape|image|subreport
//                name=".." left=".." top=".." width=".." height=".." (mm) visible tag
//                alignment (Qt flags) color (#aarrggbb) autoSize wordWrap stretch
//                and the kind's own attributes>
//           <font family=".." size=".." bold="0" italic="0" underline="0" strikeOut="0"/>
//           <caption>text</caption>                     labels; images: <picture>base64 PNG</picture>
//           <layout ...>                                sub-reports: a nested layout
//         </...>
//       </band>
//     </layout>
//   </report>
//
// Bands are written in printing order, attributes in a fixed order and numbers in their
// shortest exact form, so a loaded template saves to the same bytes. A newer version or a
// damaged text is refused with a TemplateError; nothing of the target report is trusted then.
#include "Report.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>
#include <vector>

namespace rep {

class TemplateError : public std::runtime_error
{
public:
    explicit TemplateError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// What a designed report reads: the host's pipeline as it stands, a query built from the
// data dictionary, or SQL the user typed.
struct TemplateData
{
    enum class Mode { Host, Dictionary, Sql };
    Mode DataMode = Mode::Host;
    QString Sql;   // typed (Sql) or built (Dictionary)
    struct Table { QString Name, Alias; };
    struct Field { QString Table, Name; };
    struct Join { QString Table1, Table2, Type, Fields1, Operators, Fields2; };
    std::vector<Table> Tables;   // the first is the main table
    std::vector<Field> Fields;
    std::vector<Join> Joins;

    bool operator==(const TemplateData& o) const;
};

constexpr int kTemplateVersion = 1;

using PipelineLookup = std::function<Pipeline*(const QString& name)>;

QByteArray SaveTemplate(const Report& report, const TemplateData& data = {});
// Replaces everything of report's layout (bands, groups, page, name) with the template's.
// Pipelines are found by name through lookup (their names are kept when not found).
void LoadTemplate(const QByteArray& xml, Report& report, TemplateData* data = nullptr,
                  const PipelineLookup& lookup = {});
// Empties a layout: its bands, groups and pipeline.
void ClearLayout(Layout& layout);

} // namespace rep
