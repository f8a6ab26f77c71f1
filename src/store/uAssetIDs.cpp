// Asset IDs: the next free ID by the company's numbering scheme, its storage in
// tblNext, and the check of a typed ID.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QSet>
#include <limits>

namespace {

QString Normalised(const QString& id)
{
    QString out;
    for (const QChar c : id)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLatin1() >= 'A' && c.toLatin1() <= 'Z') ||
            (c.toLatin1() >= 'a' && c.toLatin1() <= 'z'))
            out += c.toUpper();
    return out;
}

QString PadLeft(const QString& s, int width) { return s.length() < width ? QString(width - s.length(), QLatin1Char('0')) + s : s; }

const QString kDigits36 = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

qint64 Value36(const QString& id)
{
    qint64 v = 0;
    for (const QChar c : id.toUpper()) {
        const int d = kDigits36.indexOf(c);
        if (d < 0)
            continue;
        if (v > (std::numeric_limits<qint64>::max() - d) / 36)
            return v;
        v = v * 36 + d;
    }
    return v;
}

qint64 ValueNumeric(const QString& id)
{
    QString digits;
    for (const QChar c : id) {
        if (c.isDigit())
            digits += c;
        else if (c.isLetter())
            digits += QLatin1Char('9');
    }
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

QString Text36(qint64 n)
{
    if (n <= 0)
        return QStringLiteral("0");
    QString s;
    while (n > 0) {
        s.prepend(kDigits36.at(int(n % 36)));
        n /= 36;
    }
    return s;
}

bool IsAsciiLetter(QChar c) { const char l = c.toLatin1(); return (l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z'); }

} // namespace

// The alphanumeric increment: letters count up from the right, a carry runs into the digits.
QString IncrementAlphaNumID(QString c)
{
    const int L = c.length();
    bool carry = false, metLetter = false;
    for (int i = L - 1; i >= 0; --i) {
        if (i >= c.length() || !IsAsciiLetter(c.at(i)))
            continue;
        metLetter = true;
        const QChar ch = c.at(i).toUpper();
        if (i != L - 1 && !carry) {
            c.append(QLatin1Char('A'));
            carry = false;
            break;
        }
        if (ch == QLatin1Char('Z')) {
            c[i] = QLatin1Char('A');
            carry = true;
            if (i == L - 1)
                c.chop(1);
            continue;
        }
        c[i] = QChar(ch.unicode() + 1);
        carry = false;
        break;
    }
    if (!metLetter) {
        c.append(QLatin1Char('A'));
    } else if (carry) {
        bool metDigit = false;
        for (int i = c.length() - 1; i >= 0 && carry; --i) {
            if (!c.at(i).isDigit())
                continue;
            metDigit = true;
            if (c.at(i) == QLatin1Char('9')) {
                c[i] = QLatin1Char('0');
            } else {
                c[i] = QChar(c.at(i).unicode() + 1);
                carry = false;
            }
        }
        if (carry || !metDigit)
            c.prepend(QLatin1Char('1'));
    }
    if (c.length() > 10) {
        if (c.startsWith(QLatin1Char('1')))
            c = QStringLiteral("1");
        else
            c.remove(0, 1);
    }
    return c;
}

QString TZelqData::GetNextAssetID()
{
    tdb::Database& db = absCompanyDB;
    // The stored next ID first: it sets the padding the existing IDs may widen.
    QString stored;
    if (db.TableExists(QStringLiteral("tblNext"))) {
        stored = db.ScalarValue(QStringLiteral("SELECT NextID FROM tblNext LIMIT 1")).toString().trimmed().toUpper();
        Pads = stored.length();
    } else {
        db.Execute(QStringLiteral("CREATE TABLE tblNext (NextID VARCHAR(10))"));
    }
    QStringList ids;
    for (const QVariantList& row :
         db.Rows(QStringLiteral("SELECT ASSET_ID FROM tblAssets ORDER BY ASSET_ID COLLATE NOCASE")))
        ids << row.value(0).toString().trimmed();
    QSet<QString> inUse;
    for (QString& id : ids) {
        if (id.length() > Pads && id.startsWith(QLatin1Char('0')))
            Pads = id.length();
        id = Normalised(id);
        inUse.insert(id);
    }

    const int scheme = AssetIDAlphaNumInc;
    if (scheme == 1) {
        QSet<QString> padded;
        for (const QString& id : ids)
            padded.insert(PadLeft(id, 10));
        QString candidate = stored;
        // Each step yields a new text until the 10-character wrap, so a walk longer than the
        // IDs in use has come round again; it then stops and the unique index has the last word.
        for (qsizetype steps = 0; candidate.isEmpty() || padded.contains(PadLeft(Normalised(candidate), 10)); ++steps) {
            if (steps > padded.size() + 1 && !candidate.isEmpty())
                break;
            candidate = IncrementAlphaNumID(candidate);
        }
        int zeros = 0;
        while (zeros < candidate.length() && candidate.at(zeros) == QLatin1Char('0'))
            ++zeros;
        const QString rest = candidate.mid(zeros);
        return rest.length() < Pads ? PadLeft(rest, Pads) : candidate;
    }

    auto value = [scheme](const QString& id) { return scheme == 2 ? Value36(id) : ValueNumeric(id); };
    auto text = [scheme](qint64 n) { return scheme == 2 ? Text36(n) : QString::number(n); };
    qint64 M = 0;
    for (const QString& id : ids)
        M = std::max(M, value(id));
    qint64 N = M + 1;
    QString candidate;
    if (!stored.isEmpty()) {
        candidate = PadLeft(stored, Pads);
        N = value(stored);
    }
    while (candidate.isEmpty() || inUse.contains(Normalised(candidate))) {
        candidate = PadLeft(text(N), Pads);
        ++N;
    }
    return candidate;
}

bool TZelqData::PostNextID(bool GetNext)
{
    for (int attempt = 1; attempt <= PostNextIDAttempts; ++attempt) {
        tdb::Table& t = absTblNext;
        try {
            if (GetNext || attempt > 1)
                fNextID = GetNextAssetID();
            if (!absCompanyDB.TableExists(QStringLiteral("tblNext")))
                absCompanyDB.Execute(QStringLiteral("CREATE TABLE tblNext (NextID VARCHAR(10))"));
            if (t.Active())
                t.Close();
            t.Exclusive = true;
            t.Open();
            if (t.IsEmpty()) {
                t.Append();
            } else {
                t.First();
                t.Edit();
            }
            t.FieldByName(QStringLiteral("NextID")).SetAsString(fNextID);
            t.Post();
            t.Close();
            t.Exclusive = false;
            return true;
        } catch (const std::exception& e) {
            try {
                if (t.Active()) {
                    if (t.State() == tdb::DataSetState::Edit || t.State() == tdb::DataSetState::Insert)
                        t.Cancel();
                    t.Close();
                }
            } catch (...) {
            }
            t.Exclusive = false;
            ShowAppMessage(QStringLiteral("Unable to open Next Asset ID table exclusively\r") + QString::fromUtf8(e.what()),
                           MB_ICONINFORMATION, true);
        }
    }
    return false;
}

void TZelqData::absTblAssetsNewRecord(tdb::DataSet& DataSet)
{
    Q_UNUSED(DataSet);
    PostNextID(true);
    if (!absTblClient.Active())
        absTblClient.Open();
    if (absTblClient.State() != tdb::DataSetState::Edit && absTblClient.State() != tdb::DataSetState::Insert)
        absTblClient.Edit();
}

void TZelqData::absTblAssetsASSET_IDSetText(tdb::Field& Sender, const QString& Text)
{
    QString message;
    try {
        if (Text.trimmed().isEmpty()) {
            message = QStringLiteral("Asset Id may not be empty.");
            Sender.SetAsString(fNextID);
        } else {
            if (absTblAssetLookup.Active())
                absTblAssetLookup.Refresh();
            else
                absTblAssetLookup.Open();
            // Another row with this ID; the row being edited may keep its own.
            tdb::DataSet* ds = Sender.GetDataSet();
            const QVariant own = ds && ds->State() == tdb::DataSetState::Edit && ds->GetBookmark()
                                     ? QVariant(ds->GetBookmark().key)
                                     : QVariant();
            const bool taken =
                absCompanyDB
                    .ScalarValue(QStringLiteral("SELECT COUNT(*) FROM tblAssets WHERE ASSET_ID = :id COLLATE NOCASE "
                                                "AND (:own IS NULL OR rowid <> :own)"),
                                 {{QStringLiteral("id"), Text}, {QStringLiteral("own"), own}})
                    .toInt() > 0;
            if (absTblAssetLookup.Active() && taken && !fNextID.trimmed().isEmpty()) {
                message = QStringLiteral("Asset Id \"") + Text + QStringLiteral("\" is already assigned, please choose another.");
                Sender.SetAsString(fNextID);
            }
        }
    } catch (const tdb::AbortError&) {
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    if (!message.isEmpty()) {
        ShowAppMessage(message, MB_ICONINFORMATION, true);
        Host().FocusEditor(QStringLiteral("dbedtAssetID"));
        return;
    }
    Sender.SetAsString(Text);
}
