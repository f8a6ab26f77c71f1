#pragma once
// What a designed report reads, without any window: the data dictionary (tables, fields and
// joins offered to the designer), the read-only check of a report's SQL, and the designed
// report itself (layout + data settings + the pipelines it prints from).
//
//   TDataDictionary dict;  dict.Load(catalogueDb, &companyReadOnlyDb);
//   TDesignedReport rpt;   rpt.AddHostPipeline("AssetPipeline", &assets, fields, true);
//   rpt.SetDataConnection(&companyReadOnlyDb);
//   rpt.LoadTemplate(xml);   QString err;  if (rpt.OpenData(&err)) doc = rpt.Report().Render();
#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "platform/report/Pipeline.h"
#include "platform/report/Report.h"
#include "platform/report/Template.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The tables, fields and joins a designer offers (the catalogue's rbtable, rbfield and rbjoin).
// Fields of a table without rbfield rows are the table's own columns in the company file.
class TDataDictionary
{
public:
    struct Table { QString Name, Alias; };
    struct Field { QString Table, Name, Alias, DataType; };
    using Join = rep::TemplateData::Join;

    // Reads the dictionary; company (may be null) gives the columns of tables without rbfield
    // rows and drops tables the company file does not have.
    void Load(tdb::Database& catalogue, tdb::Database* company);
    void Clear();

    const std::vector<Table>& Tables() const { return m_tables; }
    std::vector<Field> FieldsOf(const QString& table) const;
    const Table* FindTable(const QString& name) const;   // name or alias, without case
    // The joins offered between two tables (either way round).
    std::vector<Join> JoinsBetween(const QString& a, const QString& b) const;

private:
    std::vector<Table> m_tables;
    std::vector<Field> m_fields;
    std::vector<Join> m_joins;
};

// Empty when sql is exactly one SELECT (a trailing ';' and comments allowed) that reads only;
// otherwise the reason, for the user. Prepares it on db, which runs nothing.
QString CheckSingleSelect(tdb::Database& db, const QString& sql);

// The SELECT the dictionary settings stand for: the chosen fields of the chosen tables (all
// fields when none is chosen) with the chosen joins. Every name is checked against the
// dictionary and quoted; an unknown name gives an empty text and the reason in error.
// orderBy: result columns (by name, without case) the rows are sorted on, ascending; names that
// are not columns of the result are left out.
QString BuildDictionarySql(const rep::TemplateData& data, const TDataDictionary& dict, QString* error = nullptr,
                           const QStringList& orderBy = {});

// A report made in the designer with what it prints from.
class TDesignedReport
{
public:
    TDesignedReport();
    ~TDesignedReport();
    TDesignedReport(const TDesignedReport&) = delete;
    TDesignedReport& operator=(const TDesignedReport&) = delete;

    rep::Report& Report() { return *m_report; }
    const rep::Report& Report() const { return *m_report; }
    rep::TemplateData& Data() { return m_data; }
    const rep::TemplateData& Data() const { return m_data; }

    // Pipelines of the host, by name; the main one is the layout's when the report reads the
    // host's data. Fields: the names the designer offers (empty: read from the pipeline's
    // dataset when it has one).
    void AddHostPipeline(const QString& name, rep::Pipeline* pipeline, const QStringList& fields, bool main = false);
    struct HostPipeline { QString Name; rep::Pipeline* Pipeline = nullptr; QStringList Fields; };
    const std::vector<HostPipeline>& HostPipelines() const { return m_host; }
    QString MainHostPipeline() const { return m_mainHost; }
    rep::Pipeline* FindPipeline(const QString& name) const;
    QStringList FieldsOf(const QString& pipelineName) const;
    // The pipeline of the report's own query ("ReportQuery").
    static QString QueryPipelineName();
    rep::Pipeline* QueryPipeline() const;

    // The read-only connection the report's own query runs on (null: none; queries refused).
    void SetDataConnection(tdb::Database* db) { m_db = db; }
    tdb::Database* DataConnection() const { return m_db; }
    void SetDictionary(const TDataDictionary* dict) { m_dict = dict; }
    const TDataDictionary* Dictionary() const { return m_dict; }

    // A new, empty layout (title, page header, detail, page footer) over the host's data.
    void NewReport();
    QByteArray SaveTemplate() const;
    void LoadTemplate(const QByteArray& xml);   // throws rep::TemplateError

    // The SQL the data settings stand for (empty for the host's data).
    QString DataSql(QString* error = nullptr) const;
    // Opens what the report reads: the host's data, or its own query after the read-only
    // check. False with the reason (the engine's own message for a failing query).
    bool OpenData(QString* error);
    // Columns of the open own query.
    QStringList QueryFields() const;
    // Renders the report on its data (OpenData first); throws std::exception on failure.
    std::shared_ptr<rep::Document> Render();

    // Print settings given to every rendered document.
    QString DefaultFileDeviceType = QStringLiteral("PDF");
    QString DefaultFileName;
    bool OpenExportedFile = false;
    // The preview of the report opens maximized (the document's Extra "PreviewMaximized").
    bool PreviewMaximized = false;

    // The fields the report's rows are ordered by: the break fields of its groups, outermost
    // first; over the host's data then "Serv_Date" and "Asset_ID", unless a group breaks on
    // the asset ID already.
    QStringList SortFields() const;
    // The host orders its main pipeline's rows by these fields (ascending) when the report
    // opens the host's data.
    std::function<void(const QStringList& fields)> OnHostSort;

    // Points the layout and its data fields at the pipelines their names give.
    void BindPipelines();

private:
    std::unique_ptr<rep::Report> m_report;
    rep::TemplateData m_data;
    std::vector<HostPipeline> m_host;
    QString m_mainHost;
    tdb::Database* m_db = nullptr;
    const TDataDictionary* m_dict = nullptr;
    std::unique_ptr<tdb::Query> m_query;
    class OrderedPipeline;
    std::unique_ptr<OrderedPipeline> m_queryPipeline;
};
