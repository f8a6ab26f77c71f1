#include "mainwindow/shell/uDialogSupport.h"

#include "app/uConstants.h"
#include "app/uErrorText.h"
#include "store/uTraceLog.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "store/uMiscUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

void ApplyDialogFont(QWidget* form)
{
    if (form->logicalDpiY() == 120)
        return;
    QFont f = form->font();
    f.setPointSize(8);
    form->setFont(f);
}

bool RunTracedStep(const QString& where, const std::function<bool()>& step, bool withAssetID)
{
    TraceLog(where + QStringLiteral(" BEGIN"));
    try {
        if (!step())
            return false;
    } catch (const std::exception& e) {
        const QString text = ErrorText(e);
        TraceLog(where + QStringLiteral(" ERROR : ") + text);
        ShowAppMessage(text, MB_ICONERROR, withAssetID);
        return false;
    }
    TraceLog(where + QStringLiteral(" END"));
    return true;
}

QString ErrorText(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

QPushButton* AddRowButton(QWidget* parent, QBoxLayout* row, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

bool IsEditing(const tdb::DataSet& ds)
{
    return ds.State() == tdb::DataSetState::Edit || ds.State() == tdb::DataSetState::Insert;
}

// ---------------------------------------------------------------- bound controls

TBoundControls::TBoundControls(tdb::DataSource* source, QObject* parent) : QObject(parent), m_source(source)
{
    auto reload = [this] {
        if (!m_writing)
            Reload();
    };
    m_connections << connect(source, &tdb::DataSource::activeChanged, this, reload);
    m_connections << connect(source, &tdb::DataSource::dataSetChanged, this, reload);
    m_connections << connect(source, &tdb::DataSource::scrolled, this, reload);
    m_connections << connect(source, &tdb::DataSource::stateChanged, this, reload);
    m_connections << connect(source, &tdb::DataSource::recordChanged, this, reload);
}

TBoundControls::~TBoundControls()
{
    for (const QMetaObject::Connection& c : m_connections)
        disconnect(c);
}

tdb::Field* TBoundControls::FieldOf(const QString& name) const
{
    tdb::DataSet* ds = m_source ? m_source->GetDataSet() : nullptr;
    if (!ds || !ds->Active())
        return nullptr;
    return ds->FindField(name);
}

void TBoundControls::BindText(QLineEdit* edit, const QString& field, bool upperCase)
{
    m_links.push_back({edit, field, Kind::Text});
    const Link link = m_links.back();
    connect(edit, &QLineEdit::textEdited, this, [this, edit, link, upperCase](const QString& text) {
        if (upperCase && text != text.toUpper()) {
            const int pos = edit->cursorPosition();
            edit->setText(text.toUpper());
            edit->setCursorPosition(pos);
        }
        Write(link);
    });
    Load(link);
}

void TBoundControls::BindCheck(QCheckBox* box, const QString& field)
{
    m_links.push_back({box, field, Kind::Check});
    const Link link = m_links.back();
    connect(box, &QCheckBox::clicked, this, [this, link] { Write(link); });
    Load(link);
}

void TBoundControls::BindNumber(QDoubleSpinBox* edit, const QString& field)
{
    m_links.push_back({edit, field, Kind::Number});
    const Link link = m_links.back();
    connect(edit, &QDoubleSpinBox::valueChanged, this, [this, link] {
        if (!m_loading)
            Write(link);
    });
    Load(link);
}

void TBoundControls::BindIndex(QComboBox* combo, const QString& field)
{
    m_links.push_back({combo, field, Kind::Index});
    const Link link = m_links.back();
    connect(combo, &QComboBox::activated, this, [this, link] { Write(link); });
    Load(link);
}

void TBoundControls::Reload()
{
    for (const Link& l : m_links)
        Load(l);
}

void TBoundControls::Load(const Link& l)
{
    struct Guard {
        bool& flag;
        bool kept;
        ~Guard() { flag = kept; }
    } guard{m_loading, m_loading};
    m_loading = true;
    tdb::Field* f = FieldOf(l.field);
    switch (l.kind) {
    case Kind::Text: {
        auto* e = static_cast<QLineEdit*>(l.widget);
        if (f && f->Size() > 0)
            e->setMaxLength(f->Size());
        const QString text = f ? f->AsString() : QString();
        if (e->text() != text)
            e->setText(text);
        break;
    }
    case Kind::Check:
        static_cast<QCheckBox*>(l.widget)->setChecked(f && f->AsBoolean());
        break;
    case Kind::Number:
        static_cast<QDoubleSpinBox*>(l.widget)->setValue(f ? f->AsFloat() : 0.0);
        break;
    case Kind::Index:
        static_cast<QComboBox*>(l.widget)->setCurrentIndex(f && !f->IsNull() ? f->AsInteger() : -1);
        break;
    }
}

void TBoundControls::Write(const Link& l)
{
    if (m_loading)
        return;
    tdb::Field* f = FieldOf(l.field);
    if (!f)
        return;
    tdb::DataSet* ds = f->GetDataSet();
    struct Writing {
        QWidget*& w;
        ~Writing() { w = nullptr; }
    } writing{m_writing};
    m_writing = l.widget;
    try {
        if (!IsEditing(*ds))
            ds->Edit();
        switch (l.kind) {
        case Kind::Text:
            f->SetAsString(static_cast<QLineEdit*>(l.widget)->text());
            break;
        case Kind::Check:
            f->SetAsBoolean(static_cast<QCheckBox*>(l.widget)->isChecked());
            break;
        case Kind::Number:
            f->SetAsFloat(static_cast<QDoubleSpinBox*>(l.widget)->value());
            break;
        case Kind::Index:
            f->SetAsInteger(static_cast<QComboBox*>(l.widget)->currentIndex());
            break;
        }
    } catch (...) {
        m_writing = nullptr;
        ShowAppMessage(ErrorText(std::current_exception()), MB_ICONERROR, true);
        Reload();
        return;
    }
    m_writing = nullptr;
    if (OnUserChange)
        OnUserChange(l.field);
}
