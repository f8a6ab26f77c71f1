#include "mainwindow/shell/uPreparer.h"

#include "app/uConstants.h"
#include "mainwindow/shell/uDialogSupport.h"
#include "store/uAppData.h"
#include "store/uMiscUtils.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const char* const kCloseQuestion =
    "The database is in edit or insert mode. If you close now you will lose any changes.\r\n\r\n"
    "Do you wish to Continue (and lose your changes)?";
}

TfrmPreparer::TfrmPreparer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreparer"));
    setWindowTitle(QStringLiteral("Preparer Information"));
    setProperty("helpContext", HelpContext);
    // 1.
    ApplyDialogFont(this);

    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->installEventFilter(this);
        return e;
    };
    SetNameEB = edit("SetNameEB");
    SetAdd1EB = edit("SetAdd1EB");
    SetAdd2EB = edit("SetAdd2EB");
    SetCityEB = edit("SetCityEB");
    SetStateEB = edit("SetStateEB");
    SetZipEB = edit("SetZipEB");
    SetNameEB->setMinimumWidth(SetNameEB->fontMetrics().averageCharWidth() * 40);
    SetStateEB->setMaxLength(2);
    SetStateEB->setMaximumWidth(SetStateEB->fontMetrics().averageCharWidth() * 6);
    SetZipEB->setMaximumWidth(SetZipEB->fontMetrics().averageCharWidth() * 14);

    RzDBNavigator1 = new QWidget(this);
    RzDBNavigator1->setObjectName(QStringLiteral("RzDBNavigator1"));
    auto* nav = new QHBoxLayout(RzDBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    nav->setSpacing(0);
    const char* const ops[10][3] = {{"First", "|<", "First record"}, {"Prior", "<", "Prior record"},
                                    {"Next", ">", "Next record"},    {"Last", ">|", "Last record"},
                                    {"Insert", "+", "Insert record"}, {"Delete", "-", "Delete record"},
                                    {"Edit", "Edit", "Edit record"}, {"Post", "Post", "Post edit"},
                                    {"Cancel", "Cancel", "Cancel edit"}, {"Refresh", "Refresh", "Refresh data"}};
    for (const auto& op : ops) {
        auto* b = new QToolButton(RzDBNavigator1);
        b->setObjectName(QStringLiteral("nb") + QLatin1String(op[0]));
        b->setText(QLatin1String(op[1]));
        b->setToolTip(QLatin1String(op[2]));
        const QString name = QLatin1String(op[0]);
        connect(b, &QToolButton::clicked, this, [this, name] { Navigate(name); });
        nav->addWidget(b);
        m_nav << b;
    }
    RzDBStateStatus1 = new QLabel(this);
    RzDBStateStatus1->setObjectName(QStringLiteral("RzDBStateStatus1"));
    RzDBStateStatus1->setToolTip(QStringLiteral("Client table status"));
    RzDBStateStatus1->hide();
    btnFinished = new QPushButton(QStringLiteral("&Close"), this);
    btnFinished->setObjectName(QStringLiteral("btnFinished"));
    btnFinished->setFocusPolicy(Qt::ClickFocus);
    btnFinished->setAutoDefault(false);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("&Name: "), SetNameEB);
    fields->addRow(QStringLiteral("&Address1: "), SetAdd1EB);
    fields->addRow(QStringLiteral("A&ddress2: "), SetAdd2EB);
    fields->addRow(QStringLiteral("Ci&ty: "), SetCityEB);
    fields->addRow(QStringLiteral("&State: "), SetStateEB);
    fields->addRow(QStringLiteral("&Zip: "), SetZipEB);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(RzDBNavigator1);
    buttons->addWidget(RzDBStateStatus1);
    buttons->addStretch();
    buttons->addWidget(btnFinished);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnFinished, &QPushButton::clicked, this, [this] { reject(); });

    TZelqData* d = ZelqData();
    if (d) {
        bCreateOK = d->OpenPreparerDB();
        if (bCreateOK) {
            try {
                if (!d->absTblPreparer.Active())
                    d->absTblPreparer.Open();
            } catch (...) {
                bCreateOK = false;
                ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
            }
        }
        m_bound = new TBoundControls(&d->dsPreparer, this);
        m_bound->BindText(SetNameEB, QStringLiteral("Name"));
        m_bound->BindText(SetAdd1EB, QStringLiteral("Address1"));
        m_bound->BindText(SetAdd2EB, QStringLiteral("Address2"));
        m_bound->BindText(SetCityEB, QStringLiteral("City"));
        m_bound->BindText(SetStateEB, QStringLiteral("State"), true);
        m_bound->BindText(SetZipEB, QStringLiteral("Zip"));
        m_bound->OnUserChange = [this](const QString&) { UpdateNavigator(); };
        connect(&d->dsPreparer, &tdb::DataSource::stateChanged, this, [this] { UpdateNavigator(); });
        connect(&d->dsPreparer, &tdb::DataSource::dataSetChanged, this, [this] { UpdateNavigator(); });
        connect(&d->dsPreparer, &tdb::DataSource::scrolled, this, [this] { UpdateNavigator(); });
    }
    // Without its database the dialog has nothing to edit: the data module has said why.
    if (!bCreateOK) {
        for (QLineEdit* e : {SetNameEB, SetAdd1EB, SetAdd2EB, SetCityEB, SetStateEB, SetZipEB})
            e->setEnabled(false);
        RzDBNavigator1->setEnabled(false);
    }
    UpdateNavigator();
}

TfrmPreparer::~TfrmPreparer() = default;

QToolButton* TfrmPreparer::NavButton(const QString& name) const
{
    for (QToolButton* b : m_nav)
        if (b->objectName() == QStringLiteral("nb") + name)
            return b;
    return nullptr;
}

bool TfrmPreparer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmPreparer::UpdateNavigator()
{
    TZelqData* d = ZelqData();
    const bool open = bCreateOK && d && d->absTblPreparer.Active();
    const bool editing = open && IsEditing(d->absTblPreparer);
    const bool any = open && !d->absTblPreparer.IsEmpty();
    const bool atFirst = !any || d->absTblPreparer.Bof() || d->absTblPreparer.RecNo() <= 1;
    const bool atLast = !any || d->absTblPreparer.Eof() || d->absTblPreparer.RecNo() >= d->absTblPreparer.RecordCount();
    auto set = [this](const char* name, bool on) {
        if (QToolButton* b = NavButton(QLatin1String(name)))
            b->setEnabled(on);
    };
    set("First", open && !editing && !atFirst);
    set("Prior", open && !editing && !atFirst);
    set("Next", open && !editing && !atLast);
    set("Last", open && !editing && !atLast);
    set("Insert", open && !editing);
    set("Delete", any && !editing);
    set("Edit", any && !editing);
    set("Post", editing);
    set("Cancel", editing);
    set("Refresh", open && !editing);
    if (open)
        RzDBStateStatus1->setText(editing ? QStringLiteral("Edit") : QStringLiteral("Browse"));
}

void TfrmPreparer::Navigate(const QString& operation)
{
    TZelqData* d = ZelqData();
    if (!d || !d->absTblPreparer.Active())
        return;
    tdb::Table& t = d->absTblPreparer;
    try {
        if (operation == QLatin1String("First"))
            t.First();
        else if (operation == QLatin1String("Prior"))
            t.Prior();
        else if (operation == QLatin1String("Next"))
            t.Next();
        else if (operation == QLatin1String("Last"))
            t.Last();
        else if (operation == QLatin1String("Insert")) {
            t.Insert();
            SetNameEB->setFocus(Qt::OtherFocusReason);
        } else if (operation == QLatin1String("Delete")) {
            if (ShowAppMessage(QStringLiteral("Delete record?"), MB_YESNO | MB_ICONQUESTION) == IDYES)
                t.Delete();
        } else if (operation == QLatin1String("Edit"))
            t.Edit();
        else if (operation == QLatin1String("Post"))
            t.Post();
        else if (operation == QLatin1String("Cancel"))
            t.Cancel();
        else if (operation == QLatin1String("Refresh"))
            t.Refresh();
    } catch (...) {
        ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
    }
    m_bound->Reload();
    UpdateNavigator();
}

void TfrmPreparer::done(int result)
{
    TZelqData* d = ZelqData();
    if (!m_closed && d && d->absTblPreparer.Active() && IsEditing(d->absTblPreparer)) {
        if (ShowAppMessage(QLatin1String(kCloseQuestion), MB_YESNO | MB_ICONQUESTION, true) != IDYES)
            return;
        try {
            d->absTblPreparer.Cancel();
        } catch (...) {
        }
    }
    if (!m_closed && d) {
        m_closed = true;
        try {
            if (d->absTblPreparer.Active())
                d->absTblPreparer.Close();
        } catch (...) {
            ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
        }
        d->ClosePreparerDB();
    }
    QDialog::done(result);
}

int ShowPreparer(QWidget* owner)
{
    TfrmPreparer dialog(owner);
    return dialog.exec();
}
