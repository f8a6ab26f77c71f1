/*
 * Shows the tasks of one asset or one project in a combo box, with buttons to open the chosen task
 * or start a new one. LoadForAsset and LoadForCIP set one key, clear the other and hand their
 * query to a shared loader, which reads through SidePageDatabase. The strip opens no window
 * itself: it emits openTask or newTask, and whoever is connected acts on it.
 */
#include "uTaskStrip.h"

#include "platform/data/Database.h"
#include "store/Logs.h"
#include "store/uAppData.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The pointer is borrowed from the application data and is null while no company is open. Ask
// again for each use instead of keeping it.
tdb::Database* SidePageDatabase()
{
    TZelqData* d = ZelqData();
    if (!d || !d->absCompanyDB.IsOpen())
        return nullptr;
    return &d->absCompanyDB;
}

TTaskStrip::TTaskStrip(int number, QWidget* parent) : QWidget(parent), m_number(number)
{
    // The number keeps the names of several strips apart: strip 3 has TaskStrip3, cb_tasks3,
    // btnOpen3 and btnNew3.
    setObjectName(QStringLiteral("TaskStrip%1").arg(number));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Tasks:"), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("cb_tasks%1").arg(number));
    m_combo->setMinimumContentsLength(24);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(m_combo, 1);
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_open->setObjectName(QStringLiteral("btnOpen%1").arg(number));
    row->addWidget(m_open);
    m_new = new QPushButton(QStringLiteral("New"), this);
    m_new->setObjectName(QStringLiteral("btnNew%1").arg(number));
    row->addWidget(m_new);
    row->addStretch();

    connect(m_open, &QPushButton::clicked, this, [this] {
        // An empty combo opens nothing.
        if (m_combo->currentText().isEmpty())
            return;
        const int aid = SelectedTaskAid();
        if (aid > 0)
            emit openTask(aid);
    });
    connect(m_new, &QPushButton::clicked, this, [this] { emit newTask(); });
    // This also fires when filling the combo changes its index, not only when the user picks a
    // task.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { showHint(); });
}

void TTaskStrip::Clear()
{
    m_combo->clear();
    m_combo->setToolTip(QString());
    m_assetID.clear();
    m_cipAid = 0;
}

// The query must return the AID first and the title second, and take exactly one positional value.
void TTaskStrip::load(const QString& sql, const QVariant& value)
{
    m_combo->clear();
    tdb::Database* db = SidePageDatabase();
    if (!db || !db->TableExists(QStringLiteral("tblTasks")))
        return;
    try {
        for (const QVariantList& r : db->Rows(sql, tdb::Params::Positional({value})))
            m_combo->addItem(r.value(1).toString().trimmed(), r.value(0));
    } catch (const std::exception& e) {
        // A failed query is logged and goes no further; the combo, cleared above, stays empty.
        WriteLog(QStringLiteral("TNewMain.LoadTasks ERROR : ") + QString::fromStdString(e.what()));
    }
    if (m_combo->count() > 0)
        m_combo->setCurrentIndex(0);
    showHint();
}

void TTaskStrip::LoadForAsset(const QString& assetID)
{
    // The key is stored before loading, so the strip knows its asset even when no tasks could be
    // read and can be reloaded by it later.
    m_assetID = assetID;
    m_cipAid = 0;
    load(QStringLiteral("select AID, TITLE, DESCRIPT from tblTasks where RELATED = 'Specific Asset' and "
                        "Asset_ID = ? collate nocase order by DESCRIPT, AID"),
         assetID);
}

void TTaskStrip::LoadForCIP(qint64 cipAid)
{
    m_assetID.clear();
    m_cipAid = cipAid;
    load(QStringLiteral("select AID, TITLE, DESCRIPT from tblTasks where RELATED = 'CIP Project' and CIP_AID = ? "
                        "order by DESCRIPT, AID"),
         cipAid);
}

int TTaskStrip::SelectedTaskAid() const
{
    // 0 stands for no selection; the Open button acts only on values above it.
    return m_combo->currentIndex() < 0 ? 0 : m_combo->currentData().toInt();
}

void TTaskStrip::showHint()
{
    // The hint is the description of the first task, in description order, whose title
    // is the combo's text; with no such task it stays as it was.
    const QString title = m_combo->currentText();
    tdb::Database* db = SidePageDatabase();
    if (title.isEmpty() || !db)
        return;
    try {
        // Titles are trimmed in the query because the combo's texts were trimmed when added. The
        // lookup goes by title and not by AID, so two tasks both called "Inspect" show the same
        // hint.
        const std::vector<QVariantList> rows =
            db->Rows(QStringLiteral("select DESCRIPT from tblTasks where trim(TITLE) = ? collate nocase "
                                    "order by DESCRIPT, AID limit 1"),
                     tdb::Params::Positional({title}));
        if (!rows.empty())
            m_combo->setToolTip(rows.front().value(0).toString().trimmed());
    } catch (const std::exception& e) {
        WriteLog(QStringLiteral("TNewMain.cb_tasksChange ERROR : ") + QString::fromStdString(e.what()));
    }
}
