// Asset IDs: the next free ID by the company's numbering scheme, its storage in
// tblNext, and the check of a typed ID.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "store/uMainHost.h"
#include "store/uMiscUtils.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <map>
#include <utility>

namespace {

// Reduces an ID to its ASCII letters and digits in upper case, so "ab-12" and "AB12" count as the
// same ID. An ID made only of other characters becomes empty.
QString Normalised(const QString& id)
{
    QString out;
    for (const QChar c : id)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c.toLatin1() >= 'A' && c.toLatin1() <= 'Z') ||
            (c.toLatin1() >= 'a' && c.toLatin1() <= 'z'))
            out += c.toUpper();
    return out;
}

// Adds zeros but never cuts: "7" to width 4 gives "0007", while a text already that long comes
// back unchanged.
QString PadLeft(const QString& s, int width) { return s.length() < width ? QString(width - s.length(), QLatin1Char('0')) + s : s; }

// A character's position is its value: 0 to 9 for the digits, 10 for A, 35 for Z. Value36 and
// Text36 both depend on this order.
const QString kDigits36 = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");

// Reads an ID as a base 36 number: "1Z" is 1 x 36 + 35 = 71. Characters outside the digit set are
// skipped.
qint64 Value36(const QString& id)
{
    qint64 v = 0;
    for (const QChar c : id.toUpper()) {
        const int d = kDigits36.indexOf(c);
        if (d < 0)
            continue;
        // Tested before multiplying, so the value cannot overflow. An ID too long for 64 bits
        // keeps the value of its leading part.
        if (v > (std::numeric_limits<qint64>::max() - d) / 36)
            return v;
        v = v * 36 + d;
    }
    return v;
}

// Reads an ID as a decimal number with each letter counted as 9, so "A12" gives 912. Text without
// digits or letters, or a number beyond the int range, gives 0 and so does not raise the highest
// value in use.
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

// The reverse of Value36 for positive numbers: 71 gives "1Z". Digits come out lowest first, hence
// the prepending.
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
    // The original length is kept because the text can shrink in the loop, and the rules below
    // depend on whether a letter was the last character. Examples: "AB" gives "AC", "12" gives
    // "12A", "AZ" gives "B" and "1Z" gives "2".
    const int L = c.length();
    bool carry = false, metLetter = false;
    for (int i = L - 1; i >= 0; --i) {
        if (i >= c.length() || !IsAsciiLetter(c.at(i)))
            continue;
        metLetter = true;
        const QChar ch = c.at(i).toUpper();
        // The rightmost letter has something other than a letter after it, so a new letter series
        // starts at the end instead of changing it: "A1" gives "A1A".
        if (i != L - 1 && !carry) {
            c.append(QLatin1Char('A'));
            carry = false;
            break;
        }
        // A Z wraps to A and carries to the left. At the very end it is removed altogether, so
        // "ZZ" becomes "A" with a carry, and the prefix added below makes it "1A".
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
        // The carry left over from the letters is added to the digits from the right, passing over
        // anything else. "9Z" loses its Z, its 9 turns to 0, and the remaining carry puts a 1 in
        // front: "10".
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
    // IDs are held to 10 characters. An 11-character result starting with 1 restarts at "1"; any
    // other loses its first character, so "9999999999" gives "999999999A". This is the wrap that
    // the walk in GetNextAssetID allows for.
    if (c.length() > 10) {
        if (c.startsWith(QLatin1Char('1')))
            c = QStringLiteral("1");
        else
            c.remove(0, 1);
    }
    return c;
}

// The asset IDs in use as GetNextAssetID weighs them, kept from one call to the next: after
// the first read only the rows this connection changed since are read again, as long as
// nothing else can have changed the table (another connection's commit, a rollback, a change
// the update hook does not see, the file closed); then the table is read whole again.
struct TZelqData::TAssetIDsInUse
{
    // Requested once, on the first update. It collects the row ids changed since they were last
    // taken, and its lost flag forces a full read.
    tdb::Database::RowWatch* watch = nullptr;
    bool valid = false;
    // The database's state at the last read. The kept IDs are trusted only while all three figures
    // are unchanged.
    qint64 dataVersion = -1;
    qint64 uncounted = 0;
    quint64 rollbacks = 0;

    // Needed because a changed or deleted row no longer shows its old ID in the table, yet that ID
    // must be taken out of the counts.
    QHash<qint64, QString> idOf;  // row id -> the ID trimmed
    // Counts rather than sets, since "A-1" and "A1" share one normalised form and removing one
    // must leave the other in use.
    QHash<QString, int> normalised, padded;  // counts of each normalised ID, of each padded to 10
    std::map<int, int> zeroLedLengths;       // lengths of the IDs that begin with '0'
    // Ordered maps, so the highest value in use is the last key.
    std::map<qint64, int> numeric, base36;   // their values in the two counting schemes

    template <class K, class M>
    static void count(M& m, const K& k, int by)
    {
        auto it = m.find(k);
        if (it == m.end()) {
            m.insert(k, by);
        } else if ((*it += by) == 0) {
            // An entry that reaches zero is removed, so that contains() is true only for IDs still
            // in use.
            m.erase(it);
        }
    }
    template <class K>
    static void count(std::map<K, int>& m, const K& k, int by)
    {
        // Removal at zero matters here because GetNextAssetID takes the last key as the current
        // maximum.
        if ((m[k] += by) == 0)
            m.erase(k);
    }
    // Counts an ID in with 1 or out with -1. Both calls must pass the same text, or the counts do
    // not cancel. The zero-led length is taken before normalising, the rest after it.
    void add(const QString& id, int by)
    {
        if (id.startsWith(QLatin1Char('0')))
            count(zeroLedLengths, int(id.length()), by);
        const QString n = Normalised(id);
        count(normalised, n, by);
        count(padded, PadLeft(n, 10), by);
        count(numeric, ValueNumeric(n), by);
        count(base36, Value36(n), by);
    }
    void put(qint64 rowid, const QVariant& value)
    {
        const QString id = value.toString().trimmed();
        idOf.insert(rowid, id);
        add(id, 1);
    }
    void drop(qint64 rowid)
    {
        const auto it = idOf.find(rowid);
        // A row inserted since the last read is not known yet, so there is nothing to take out.
        if (it == idOf.end())
            return;
        add(*it, -1);
        idOf.erase(it);
    }
    void clear()
    {
        idOf.clear();
        normalised.clear();
        padded.clear();
        zeroLedLengths.clear();
        numeric.clear();
        base36.clear();
    }

    void update(tdb::Database& db)
    {
        if (!watch)
            watch = db.WatchRows(QStringLiteral("tblAssets"));
        // Version and counters are read before the rows. A commit by another connection during the
        // read then shows as a difference on the next call, which reads everything again.
        qint64 version = -1;
        if (!db.KeptDataVersion(version))
            version = db.ScalarValue(QStringLiteral("PRAGMA main.data_version")).toLongLong();
        const qint64 nowUncounted = db.UncountedChanges();
        const quint64 nowRollbacks = db.RollbackCount();
        const bool followed = valid && !watch->lost && version == dataVersion && nowUncounted == uncounted &&
                              nowRollbacks == rollbacks;
        // Rows read one by one cost more than the table read at once past a share of it.
        if (followed && qsizetype(watch->rowids.size()) <= idOf.size() / 4 + 64) {
            if (!watch->rowids.empty()) {
                std::vector<qint64> rows = std::move(watch->rowids);
                watch->rowids.clear();
                std::sort(rows.begin(), rows.end());
                rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
                tdb::Statement one(db, QStringLiteral("SELECT ASSET_ID FROM tblAssets WHERE rowid = ?"));
                for (const qint64 rowid : rows) {
                    // Dropping first and adding only if the row is found covers all three cases:
                    // an insert has nothing to drop, an update swaps the ID and a delete finds no
                    // row.
                    drop(rowid);
                    one.Reset();
                    one.Bind(1, rowid);
                    if (one.Step())
                        put(rowid, one.Value(0));
                }
            }
        } else {
            // Stays false until the whole table has been read, so a read that fails halfway is not
            // taken as complete.
            valid = false;
            clear();
            watch->rowids.clear();
            watch->lost = false;
            tdb::Statement all(db, QStringLiteral("SELECT rowid, ASSET_ID FROM tblAssets"));
            while (all.Step())
                put(all.Int64(0), all.Value(1));
            valid = true;
        }
        dataVersion = version;
        uncounted = nowUncounted;
        rollbacks = nowRollbacks;
    }
};

QString TZelqData::GetNextAssetID()
{
    tdb::Database& db = absCompanyDB;
    // The stored next ID first: it sets the padding the existing IDs may widen.
    QString stored;
    // While a run holds tblNext open, it is known to exist and the lookup is skipped.
    if ((fNextIDHeld && absTblNext.Active()) || db.TableExists(QStringLiteral("tblNext"))) {
        stored = db.ScalarValue(QStringLiteral("SELECT NextID FROM tblNext LIMIT 1")).toString().trimmed().toUpper();
        Pads = stored.length();
    } else {
        db.Execute(QStringLiteral("CREATE TABLE tblNext (NextID VARCHAR(10))"));
    }
    if (!m_assetIDsInUse)
        m_assetIDsInUse = std::make_shared<TAssetIDsInUse>();
    TAssetIDsInUse& used = *m_assetIDsInUse;
    try {
        used.update(db);
    } catch (...) {
        // The changed row ids may already have been taken from the watch when the read failed, so
        // the next call has to start again with a full read.
        used.valid = false;
        throw;
    }
    // The longest ID with a leading zero widens the padding: with "000123" in use, new IDs have at
    // least six characters.
    if (!used.zeroLedLengths.empty())
        Pads = std::max(Pads, used.zeroLedLengths.rbegin()->first);

    const int scheme = AssetIDAlphaNumInc;
    if (scheme == 1) {
        const QHash<QString, int>& padded = used.padded;
        QString candidate = stored;
        // Each step yields a new text until the 10-character wrap, so a walk longer than the
        // IDs in use has come round again; it then stops and the unique index has the last word.
        for (qsizetype steps = 0; candidate.isEmpty() || padded.contains(PadLeft(Normalised(candidate), 10)); ++steps) {
            if (steps > padded.size() + 1 && !candidate.isEmpty())
                break;
            candidate = IncrementAlphaNumID(candidate);
        }
        // Stepping can shorten the text, so leading zeros are taken off and the padding is applied
        // afresh. With Pads at 5, "0009Z" steps to "0010", whose rest "10" becomes "00010".
        int zeros = 0;
        while (zeros < candidate.length() && candidate.at(zeros) == QLatin1Char('0'))
            ++zeros;
        const QString rest = candidate.mid(zeros);
        return rest.length() < Pads ? PadLeft(rest, Pads) : candidate;
    }

    auto value = [scheme](const QString& id) { return scheme == 2 ? Value36(id) : ValueNumeric(id); };
    auto text = [scheme](qint64 n) { return scheme == 2 ? Text36(n) : QString::number(n); };
    const std::map<qint64, int>& values = scheme == 2 ? used.base36 : used.numeric;
    // The highest value in use, or 0 for an empty table, so the first ID without a stored one is 1
    // in padded form.
    const qint64 M = values.empty() ? 0 : std::max<qint64>(0, values.rbegin()->first);
    qint64 N = M + 1;
    QString candidate;
    // A stored ID takes precedence over the highest one in use, and counting goes on from its
    // value. If "0005" is taken, the loop tries 5 once more and then offers "0006".
    if (!stored.isEmpty()) {
        candidate = PadLeft(stored, Pads);
        N = value(stored);
    }
    while (candidate.isEmpty() || used.normalised.contains(Normalised(candidate))) {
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
            // The first attempt may write fNextID as the caller left it. A retry works it out
            // again, since the IDs in use may have changed in the meantime.
            if (GetNext || attempt > 1)
                fNextID = GetNextAssetID();
            // Held by the run since its first ID: written as it is.
            const bool held = fNextIDHeld && t.Active();
            if (!held) {
                fNextIDHeld = false;
                // Needed when GetNext is false, because then GetNextAssetID has not run and
                // created the table.
                if (!absCompanyDB.TableExists(QStringLiteral("tblNext")))
                    absCompanyDB.Execute(QStringLiteral("CREATE TABLE tblNext (NextID VARCHAR(10))"));
                // Closed first so that the Exclusive setting applies to the open that follows.
                if (t.Active())
                    t.Close();
                t.Exclusive = true;
                t.Open();
            }
            // The table holds one row that is overwritten each time; only an empty table gets a
            // new one.
            if (t.IsEmpty()) {
                t.Append();
            } else {
                t.First();
                t.Edit();
            }
            t.FieldByName(QStringLiteral("NextID")).SetAsString(fNextID);
            t.Post();
            ++fNextIDPosts;
            // Inside a TNextIDRun the table stays open and exclusive, so later calls write to it
            // directly. The end of the outermost run closes it.
            if (fNextIDRun > 0) {
                fNextIDHeld = true;
                return true;
            }
            t.Close();
            t.Exclusive = false;
            return true;
        } catch (const std::exception& e) {
            fNextIDHeld = false;
            // Clears up for the next attempt: a half-made edit is cancelled and the table closed.
            // Errors in doing so are swallowed so that they do not end the retries.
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

TZelqData::TNextIDRun::TNextIDRun(TZelqData& data) : m_data(data)
{
    // Runs may be nested; the count lets only the last one to end release the table.
    ++m_data.fNextIDRun;
}

TZelqData::TNextIDRun::~TNextIDRun()
{
    if (--m_data.fNextIDRun > 0)
        return;
    tdb::Table& t = m_data.absTblNext;
    // The flag is cleared before the table is touched, so no later call takes it as held even if
    // closing fails.
    const bool held = std::exchange(m_data.fNextIDHeld, false);
    if (!held)
        return;
    // An exception must not leave a destructor, so errors in cancelling or closing stop here.
    try {
        if (t.Active()) {
            if (t.State() == tdb::DataSetState::Edit || t.State() == tdb::DataSetState::Insert)
                t.Cancel();
            t.Close();
        }
    } catch (...) {
    }
    t.Exclusive = false;
}

void TZelqData::absTblAssetsNewRecord(tdb::DataSet& DataSet)
{
    Q_UNUSED(DataSet);
    // Leaves the new ID in fNextID, which absTblAssetsASSET_IDSetText falls back to when a typed
    // ID is refused.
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
            // Only a row in edit has a key to leave out. For a new row this stays null, and the
            // query then compares the text with every row.
            const QVariant own = ds && ds->State() == tdb::DataSetState::Edit && ds->GetBookmark()
                                     ? QVariant(ds->GetBookmark().key)
                                     : QVariant();
            // Compares the text as typed, ignoring case only. Unlike the counts above, it treats
            // "A-1" and "A1" as different IDs.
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
        // An abort ends the method without a message and without storing the typed text.
        return;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    }
    // Any message means the typed text is not stored. The focus goes back to the ID editor so that
    // the user can enter another.
    if (!message.isEmpty()) {
        ShowAppMessage(message, MB_ICONINFORMATION, true);
        Host().FocusEditor(QStringLiteral("dbedtAssetID"));
        return;
    }
    Sender.SetAsString(Text);
}
