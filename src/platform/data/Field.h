#pragma once
// A field of a dataset: one column (or a calculated value) of the current row.
//
// Read with AsString/AsInteger/AsFloat/AsCurrency/AsBoolean/AsDate/AsDateTime/
// IsNull/Value, write (in Edit or Insert state) with the Set... twins or Clear().
// Conventions: dates are stored as ISO text "YYYY-MM-DD" (date-times with
// " HH:MM:SS"); AsString of a date field gives the short date format "M/d/yyyy"
// and SetAsString accepts that format or ISO; booleans are stored as 0/1 and read
// as "True"/"False" text; a string field with a declared size truncates longer
// text to that size (SQLite itself ignores VARCHAR(n)).
// Reading a null gives "", 0, false, Currency 0 or an invalid QDate/QDateTime.
// AsInteger of a float rounds half to even; AsCurrency rounds half away from zero.
#include "DataTypes.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <functional>

namespace tdb {

class DataSet;

enum class FieldKind { Data, Calculated };

// Whether a field must have a value before its row is posted. A post checks only the
// fields that have it, so every change of it is counted: datasets list those fields
// again when the count moves.
class RequiredFlag
{
public:
    RequiredFlag() = default;
    RequiredFlag(const RequiredFlag& o) : m_on(o.m_on) {}
    RequiredFlag& operator=(bool on)
    {
        m_on = on;
        ++s_changes;
        return *this;
    }
    RequiredFlag& operator=(const RequiredFlag& o) { return *this = o.m_on; }
    operator bool() const { return m_on; }
    static quint64 Changes() { return s_changes; }

private:
    bool m_on = false;
    static inline quint64 s_changes = 0;
};

class Field
{
public:
    // Creates a field not yet attached to a dataset (see DataSet::AttachField / CreateField).
    Field(const QString& fieldName, FieldType type, int size = 0, FieldKind kind = FieldKind::Data);
    virtual ~Field() = default;
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const QString& FieldName() const { return m_fieldName; }
    FieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    FieldKind Kind() const { return m_kind; }
    bool Calculated() const { return m_kind == FieldKind::Calculated; }
    DataSet* GetDataSet() const { return m_dataSet; }
    int Index() const { return m_index; }   // position in the dataset's field list, -1 when not bound
    bool IsBound() const { return m_dataSet && (m_col >= 0 || m_calc >= 0); }

    QVariant Value() const;
    bool IsNull() const;
    QString AsString() const;
    qint64 AsLargeInt() const;
    int AsInteger() const { return int(AsLargeInt()); }
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    // The stored text or blob bytes of the current row without copying them: true and the
    // view when the value is such bytes as read from the store (not an edited value); the
    // view lives as long as the row stays current and unedited.
    bool StoredBytes(const char*& data, qsizetype& size) const;
    // Text for display: OnGetText when assigned, else AsString. (Number pictures of
    // DisplayFormat are applied by the program's formatter in the widgets.)
    QString DisplayText() const;

    void SetValue(const QVariant& v);
    void SetAsString(const QString& s);
    void SetAsInteger(qint64 v);
    void SetAsFloat(double v);
    void SetAsCurrency(Currency v);
    void SetAsBoolean(bool v);
    void SetAsDate(const QDate& d);
    void SetAsDateTime(const QDateTime& dt);
    void Clear() { SetValue(QVariant()); }

    // Canonical stored form of a value for this field's type (dates as ISO text ...).
    QVariant Canonical(const QVariant& v) const;

    // Properties the program sets freely.
    QString Name;           // component name, e.g. "tblClient_IDAlphaNum"
    QString DisplayLabel;   // grid caption; empty: the field name
    QString DisplayFormat;  // number/date picture for display
    QString EditMask;
    int DisplayWidth = 0;
    int Tag = 0;
    bool Visible = true;
    bool ReadOnly = false;
    RequiredFlag Required;  // a post refuses the row while this field is empty
    Qt::Alignment Alignment = Qt::AlignLeft;

    // Events (assign, read, detach and re-attach freely).
    std::function<void(Field&)> OnChange;
    std::function<void(Field&)> OnValidate;  // throw to refuse the value
    std::function<void(Field&, QString& text, bool displayText)> OnGetText;

private:
    friend class DataSet;
    void readRaw(const struct RowBuffer*& rb, int& col, const QVariant*& var) const;

    QString m_fieldName;
    FieldType m_type;
    int m_size;
    FieldKind m_kind;
    DataSet* m_dataSet = nullptr;
    int m_index = -1;
    int m_col = -1;   // column of the row buffer (data fields)
    int m_calc = -1;  // slot of the calculated-values buffer
    bool m_persistent = false;  // created by the program, kept across close/open
};

} // namespace tdb
