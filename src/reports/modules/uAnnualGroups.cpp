/*
 * Turns a report sort number into break fields and group label texts, and reads the company's
 * fiscal and short years. Start must be called first, as the other methods work from the sort, the
 * label and the calculator it stores. The labels are built in steps: the sort gives the fields,
 * each field's value becomes a key text, and two levels are joined into one path.
 */
#include "reports/modules/uAnnualGroups.h"

#include "engine/AssetCalc.h"
#include "platform/data/Field.h"
#include "platform/data/Table.h"

// The client table must already be open, as it is used without a check.
TAnnualYear ReadAnnualYear(TAssetCalc& c)
{
    tdb::Table& client = *c.ClientTable();
    auto cdate = [&](const char* n) {
        const QDate d = client.FieldByName(QLatin1String(n)).AsDate();
        return !d.isValid() || d.year() < 1900 ? QDate() : d;
    };
    TAnnualYear y;
    y.Company = client.FieldByName(QStringLiteral("CO_NAME")).AsString();
    const QDate fs = cdate("FYR_START"), fe = cdate("FYR_END");
    // Start and end are taken over separately, each keeping its calendar default when not set.
    // With only a start of July 1 the year reads 7/1 to 12/31 and counts as fiscal.
    if (fs.isValid()) {
        y.FsMonth = fs.month();
        y.FsDay = fs.day();
    }
    if (fe.isValid()) {
        y.FeMonth = fe.month();
        y.FeDay = fe.day();
    }
    y.Fiscal = !(y.FsMonth == 1 && y.FsDay == 1 && y.FeMonth == 12 && y.FeDay == 31);
    y.ShortSt = cdate("ShortYrSt");
    y.ShortEn = cdate("ShortYrEn");
    y.ShortSt2 = cdate("ShortYrSt2");
    y.ShortEn2 = cdate("ShortYrEn2");
    return y;
}

void TAnnualGroups::Start(int sortID, TAssetCalc* calc)
{
    SortID = sortID;
    Calc = calc;
    GL_label = sortID == 10 ? QStringLiteral("GL Asset")
                            : sortID == 11 ? QStringLiteral("GL Accumulated") : QStringLiteral("GL Expense");
}

void TAnnualGroups::GroupFields(QString& outer, QString& inner) const
{
    outer.clear();
    inner.clear();
    // Sorts not listed, such as 0 and 1, leave both fields empty and so have no groups. Sorts 10
    // and 11 also break on GL_EXPENSE; GLColumn tells which ledger column belongs to the sort.
    switch (SortID) {
    case 2: inner = QStringLiteral("TAX_CLASS"); break;
    case 3: inner = QStringLiteral("AGroup"); break;
    case 4: inner = QStringLiteral("Location"); break;
    case 5: outer = QStringLiteral("AGroup"); inner = QStringLiteral("Location"); break;
    case 6: inner = QStringLiteral("AMT_TYPE"); break;
    case 7: inner = QStringLiteral("Year"); break;
    case 8: case 10: case 11: inner = QStringLiteral("GL_EXPENSE"); break;
    case 9: outer = QStringLiteral("Location"); inner = QStringLiteral("AGroup"); break;
    case 12: outer = QStringLiteral("Location"); inner = QStringLiteral("AGroup"); break;
    case 13: outer = QStringLiteral("AGroup"); inner = QStringLiteral("Location"); break;
    case 14: outer = QStringLiteral("AGroup"); inner = QStringLiteral("Location"); break;
    case 15: outer = QStringLiteral("Location"); inner = QStringLiteral("AGroup"); break;
    case 16: inner = QStringLiteral("Location"); break;
    default: break;
    }
}

QString TAnnualGroups::KeyText(const QString& field, const QString& value) const
{
    // Trimming first makes a key of blanks count as empty, so it gets its "No ..." text.
    const QString v = value.trimmed();
    if (field == QLatin1String("GL_EXPENSE"))
        return v.isEmpty() ? QStringLiteral("No ") + GL_label : v;
    if (field == QLatin1String("Location")) {
        if (v.isEmpty())
            return LocationIsDepartment() ? QStringLiteral("No Department") : QStringLiteral("No Location");
        return v;
    }
    if (field == QLatin1String("AGroup")) {
        if (v.isEmpty())
            return GroupIsDepartment() ? QStringLiteral("No Department") : QStringLiteral("No Group");
        return v;
    }
    if (field == QLatin1String("Department"))
        return v.isEmpty() ? QStringLiteral("No Department") : v;
    // Without a calculator the class code itself is returned.
    if (field == QLatin1String("TAX_CLASS") && Calc)
        return Calc->LookUpTaxClass(v).trimmed();
    return v;
}

QString TAnnualGroups::InnerText(const QString& outerValue, const QString& innerValue) const
{
    QString outer, inner;
    GroupFields(outer, inner);
    if (inner.isEmpty())
        return {};
    if (outer.isEmpty())
        return KeyText(inner, innerValue);
    // In sort 5 the values "Trucks" and "" give "Trucks > No Location"; in sort 3 the inner value
    // alone gives "Trucks".
    return KeyText(outer, outerValue) + QStringLiteral(" > ") + KeyText(inner, innerValue);
}

QString TAnnualGroups::GLColumn() const
{
    if (SortID == 10)
        return QStringLiteral("GL_ASSET");
    if (SortID == 11)
        return QStringLiteral("GL_ACCUM");
    return QStringLiteral("GL_EXPENSE");
}
