// Defaults of the other books from the Tax book, the tax class and the AMT property
// type, and the snapshot of the asset row taken before an edit.
#include "store/uAppData.h"

#include "app/uConstants.h"
#include "engine/uCalcCore.h"
#include "engine/uVerifyAssetDataEntry.h"
#include "store/uFormatFloat.h"
#include "store/uMiscUtils.h"

#include <map>
#include <vector>

using namespace entry;

// Keeps an asset's book fields in step with its Tax book while the row is edited.
// TakeAssetSnapshot must run before the edit, because SetBookDefaults compares the Financial and
// Amt lives with the values it stored. SetBookDefaults then fills the kept books in a fixed order,
// later steps reading what earlier ones wrote: mostly empty methods first, then life corrections,
// Section 179 amounts and conventions. TaxMethodChanged blanks the books that depend on the Tax
// method and runs SetBookDefaults again as if the asset were new. Values pass between the methods
// through the asset row itself and through the flags BookDefaultsAsNew and IgnoreAllWrongLife.
void TZelqData::TakeAssetSnapshot()
{
    tdb::Table& a = absTblAssets;
    auto num = [&](const char* c) { return a.FieldByName(QLatin1String(c)).AsFloat(); };
    _Serv_Date = ADate(*this, QStringLiteral("SERV_DATE"));
    _DISP_DATE = ADate(*this, QStringLiteral("DISP_DATE"));
    _TAX_CLASS = a.FieldByName(QStringLiteral("TAX_CLASS")).AsString();
    _Itc_Option = a.FieldByName(QStringLiteral("ITC_OPTION")).AsString();
    _NEW_USED = a.FieldByName(QStringLiteral("NEW_USED")).AsBoolean();
    _Cost_Tax = num("COST_TAX");
    _LIFE_TAX = num("LIFE_TAX");
    _Bus_Tax = num("BUS_TAX");
    _BASIS_TAX = num("BASIS_TAX");
    // SetBookDefaults questions or corrects a short Financial or Amt life only if it differs from
    // the value stored here. A snapshot taken after the life was changed would make it look
    // untouched and skip that step.
    _LIFE_FIN = num("LIFE_FIN");
    _LIFE_AMT = num("LIFE_AMT");
    _Bus_Amt = num("BUS_AMT");
    _BUS_FIN = num("BUS_FIN");
    _BUS_ACE = num("BUS_ACE");
    _BUS_ST = num("BUS_ST");
    _BUS_OT = num("BUS_OT");
    _FiscalYr = num("FISCALYR");
    _Sec179Tax = num("SEC179TAX");
    OriginalID = a.FieldByName(QStringLiteral("ASSET_ID")).Value();
}

void TZelqData::SetDefaultPercent()
{
    // A nonzero BUS_AMT alone counts as a sign that the percentages were already given, so a
    // second call leaves them as they are. The other books are not looked at before they are
    // overwritten.
    if (!Inserting(*this) || ANum(*this, QStringLiteral("BUS_AMT")) != 0)
        return;
    const double bus = ANum(*this, QStringLiteral("BUS_TAX"));
    // Book numbers run 1 Tax, 2 Amt, 3 Financial, 4 Ace, 5 State, 6 Other, and Sfx turns the
    // number into the field name's ending. The Tax book is the source here, so the loop starts at
    // 2.
    for (int b = 2; b <= 6; ++b)
        if (Kept(*this, b))
            A(*this, QStringLiteral("BUS_") + Sfx(b)).SetAsFloat(bus);
}

namespace {

// An asset placed in service under the earlier real-property lives.
bool EarlyRealProperty(TZelqData& d)
{
    const QDate serv = ADate(d, QStringLiteral("SERV_DATE"));
    // The cutoff day itself counts as early. A missing or later service date does not settle the
    // matter, and the fiscal year decides below.
    if (serv.isValid() && serv <= QDate(1984, 3, 15))
        return true;
    const double fy = ANum(d, QStringLiteral("FISCALYR"));
    if (fy < 1984)
        return true;
    // Only fiscal year 1984 gets past this point; there the month in which the year ends decides.
    if (fy > 1984)
        return false;
    const QDate end = CDate(d, QStringLiteral("FYR_END"));
    // Without a year end the year is taken to end in December, which gives true at the end.
    int M = end.isValid() ? end.month() : 12;
    const QDate st1 = CDate(d, QStringLiteral("SHORTYRST")), en1 = CDate(d, QStringLiteral("SHORTYREN"));
    const QDate st2 = CDate(d, QStringLiteral("SHORTYRST2")), en2 = CDate(d, QStringLiteral("SHORTYREN2"));
    const int r1 = int(CNum(d, QStringLiteral("RANGE"))), r2 = int(CNum(d, QStringLiteral("RANGE2")));
    // If the asset was placed in service before the short year's end, the month that counts is
    // that of the day before the short year began. A short year starting 1 October gives 30
    // September, so M is 9, the function returns false and classes 19 and 20 get a life of 40
    // instead of 35.
    if (CFlag(d, QStringLiteral("SHORTYR")) && (r1 == 2 || r1 == 3) && st1.isValid() && en1.isValid() && en1 > serv)
        M = st1.addDays(-1).month();
    // The second short year counts only for an asset placed in service after the first one ended
    // and before the second one ends. This excludes the case above, so at most one of the two
    // changes M.
    if (CFlag(d, QStringLiteral("SHORTYR2")) && (r2 == 2 || r2 == 3) && st2.isValid() && en1.isValid() &&
        en2.isValid() && en1 < serv && en2 > serv)
        M = st2.addDays(-1).month();
    return M != 9 && M != 10 && M != 11;
}

bool InList(const char* list, const QString& code)
{
    // The commas around the code make it match whole entries only: 30LZ is not found inside 30LZN.
    // The list must therefore begin and end with a comma, and the match is case-sensitive, so the
    // caller passes upper case. An empty code becomes two commas in a row, which none of the lists
    // contains.
    return QString::fromLatin1(list).contains(QLatin1Char(',') + code + QLatin1Char(','));
}

} // namespace

void TZelqData::SetBookDefaults()
{
    if (!Editing(*this) || A(*this, QStringLiteral("EXPENSED")).AsBoolean())
        return;
    // BookDefaultsAsNew lets TaxMethodChanged run the steps meant for new assets on a stored one.
    // It also makes a short life be corrected without a question.
    const bool inserting = Inserting(*this) || BookDefaultsAsNew;
    const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
    const int C = TaxClassIndex(taxClass);
    const QString methodTax = AText(*this, QStringLiteral("METHOD_TAX")).trimmed();
    const double lifeTax = ANum(*this, QStringLiteral("LIFE_TAX"));
    // These are references into the row, not copies, so each later test sees what the steps before
    // it wrote.
    tdb::Field& methodFin = A(*this, QStringLiteral("METHOD_FIN"));
    tdb::Field& lifeFin = A(*this, QStringLiteral("LIFE_FIN"));
    tdb::Field& methodAmt = A(*this, QStringLiteral("METHOD_AMT"));
    tdb::Field& lifeAmt = A(*this, QStringLiteral("LIFE_AMT"));
    const bool keepAmt = Kept(*this, 2), keepFin = Kept(*this, 3), keepAce = Kept(*this, 4);
    const double defLife = CNum(*this, QStringLiteral("DEF_LIFE"));
    const double dLifeFin = CNum(*this, QStringLiteral("D_LIFE_FIN"));

    // A Tax book without a computed deduction (land, or a deduction typed each year): the
    // other books follow it, with its life, rather than depreciate what the Tax book does not.
    if (IsManualMethod(methodTax)) {
        // This runs first on purpose: once a book has the manual method, the steps below that fill
        // only an empty method pass it over.
        for (int b = 2; b <= 6; ++b) {
            if (!Kept(*this, b) || !AText(*this, QStringLiteral("METHOD_") + Sfx(b)).trimmed().isEmpty())
                continue;
            A(*this, QStringLiteral("METHOD_") + Sfx(b)).SetAsString(methodTax);
            A(*this, QStringLiteral("LIFE_") + Sfx(b)).SetAsFloat(lifeTax);
        }
    }
    // 1. Financial book
    if (keepFin && methodFin.AsString().trimmed().isEmpty()) {
        if (C >= 0 && C <= 13) {
            methodFin.SetAsString(QStringLiteral("SL"));
            // Classes without a case, such as 0 or 7, keep the life already in the field; only the
            // method is set.
            switch (C) {
            case 1: case 3: case 4: lifeFin.SetAsFloat(12); break;
            case 2: lifeFin.SetAsFloat(lifeTax); break;
            case 5: lifeFin.SetAsFloat(20); break;
            case 6: lifeFin.SetAsFloat(25); break;
            case 8: case 9: lifeFin.SetAsFloat(40); break;
            default: break;
            }
        } else if (C >= 14 && C <= 22) {
            methodFin.SetAsString(QStringLiteral("ASL"));
            switch (C) {
            case 15: lifeFin.SetAsFloat(5); break;
            case 16: lifeFin.SetAsFloat(12); break;
            case 17: lifeFin.SetAsFloat(25); break;
            case 18: lifeFin.SetAsFloat(35); break;
            case 19: case 20: lifeFin.SetAsFloat(EarlyRealProperty(*this) ? 35 : 40); break;
            case 21: lifeFin.SetAsFloat(40); break;
            default: break;
            }
        } else if (C >= 23 && C <= 26) {
            methodFin.SetAsString(QStringLiteral("SL"));
            lifeFin.SetAsFloat(lifeTax);
        }
        // A nonzero D_LIFE_FIN wins over the class life, but only while the method is being filled
        // in. It also exempts the book from the comparison with the Tax life further down.
        if (dLifeFin != 0)
            lifeFin.SetAsFloat(dLifeFin);
    }
    // 2. Alternative minimum tax book
    if (keepAmt && inserting && methodAmt.AsString().trimmed().isEmpty()) {
        const QString type = AText(*this, QStringLiteral("AMT_TYPE")).trimmed().toUpper();
        const bool straight = Same(methodTax, "GDSSL") || Same(methodTax, "ADSSL");
        auto set = [&](const QString& m, double life) {
            methodAmt.SetAsString(m);
            lifeAmt.SetAsFloat(life);
        };
        // Property placed in service after 1998 takes 150% declining balance over its regular
        // recovery period for the minimum tax; the class lives below are the earlier ADS ones.
        const QDate placed = ADate(*this, QStringLiteral("SERV_DATE"));
        // The comparison is strict, so 1 January 1999 is the first day that qualifies. Without a
        // positive Tax life there is nothing to take over, and the class lives apply.
        const bool after1998 = placed.isValid() && placed > QDate(1998, 12, 31) && lifeTax > 0;
        if (type == QLatin1String("PP")) {
            if (C >= 1 && C <= 4) {
                // The order of preference is DEF_LIFE, then the Tax life after 1998, then the
                // class life. For class 2 with a Tax life of 5 and no DEF_LIFE, an asset of 1997
                // gets 6 and one of 2001 gets 5.
                const double life = defLife != 0 ? defLife : after1998 ? lifeTax : (C == 1 ? 4 : C == 2 ? 6 : 10);
                if (after1998 && Same(methodTax, "GDSSL"))
                    set(QStringLiteral("GDSSL"), life);
                else
                    set(straight ? QStringLiteral("ADSSL") : QStringLiteral("150DB"), life);
            } else if (C == 5 || C == 6) {
                if (after1998 && Same(methodTax, "GDSSL"))
                    set(QStringLiteral("GDSSL"), lifeTax);
                else
                    set(straight ? QStringLiteral("ADSSL") : methodTax, after1998 && !straight ? lifeTax : C == 5 ? 20 : 25);
            } else if (C == 7 || C == 8) {
                set(QStringLiteral("ADSSL"), 40);
            }
        } else if (type == QLatin1String("RP")) {
            if (C == 8 || C == 9)
                set(QStringLiteral("ADSSL"), 40);
            else if (C >= 18 && C <= 21)
                set(QStringLiteral("ASL"), C == 18 ? 15 : C == 19 ? 15 : C == 20 ? 18 : 19);
        } else if (type == QLatin1String("LP")) {
            if (Same(methodTax, "200DB")) {
                set(QStringLiteral("150DB"), 12);
            } else {
                methodAmt.SetAsString(QStringLiteral("ASL"));
                // The life is rounded to a whole number so it can select a case. A life outside
                // the four listed leaves LIFE_AMT as it was, with ASL already set.
                switch (int(RoundHalfEven(lifeTax))) {
                case 3: lifeAmt.SetAsFloat(5); break;
                case 5: lifeAmt.SetAsFloat(8); break;
                case 10: lifeAmt.SetAsFloat(15); break;
                case 15: lifeAmt.SetAsFloat(22); break;
                default: break;
                }
            }
        } else if (type == QLatin1String("NR") || type == QLatin1String("NL")) {
            set(QStringLiteral("SL"), lifeTax);
        }
        // Applies to every property type, including those whose branch above set a fixed life such
        // as 40.
        if (defLife != 0)
            lifeAmt.SetAsFloat(defLife);
        const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
        // A fallback for assets in service before 1987 whose type and class gave no Amt method. It
        // copies the Tax method only if its index lies from 79 to 86.
        if (methodAmt.AsString().trimmed().isEmpty() && serv.isValid() && serv < QDate(1987, 1, 1) &&
            MethodCodeIndex(methodTax) > 78 && MethodCodeIndex(methodTax) <= 86)
            set(methodTax, lifeTax);
    }
    // 3. real property after 1998
    const QDate serv = ADate(*this, QStringLiteral("SERV_DATE"));
    // Unlike step 2, this replaces a method that is already there, on stored assets too. The Amt
    // life is replaced only for a new asset, so a stored one keeps its own.
    if (keepAmt && serv.isValid() && serv > QDate(1998, 12, 31) && (C == 8 || C == 9)) {
        methodAmt.SetAsString(C == 8 ? QStringLiteral("RRP") : QStringLiteral("NRP"));
        if (inserting)
            lifeAmt.SetAsFloat(lifeTax);
        if (keepAce)
            A(*this, QStringLiteral("LIFE_ACE")).SetAsFloat(lifeTax);
    }
    // 4. and 5. a life shorter than the tax life
    auto shorter = [&](const QString& book, tdb::Field& life) {
        // A new asset is corrected silently: a Financial life of 5 against a Tax life of 7 becomes
        // 7. For a stored asset the user decides: No restores the Tax life, Yes keeps the entry,
        // and Ignore keeps it and silences later questions while the flag stays set.
        if (inserting) {
            life.SetAsFloat(lifeTax);
            return;
        }
        if (IgnoreAllWrongLife)
            return;
        const int answer = ShowMessageDlg(
            QStringLiteral("You have entered a ") + book + QStringLiteral(" life (") +
                FormatFloat(QStringLiteral("###0"), life.AsFloat()) + QStringLiteral(") that is shorter than TAX life (") +
                FormatFloat(QStringLiteral("###0"), lifeTax) + QStringLiteral(")!\r\rAre you sure (AssetID = ") +
                AText(*this, QStringLiteral("ASSET_ID")) + QStringLiteral(")?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo | mbIgnore);
        if (answer == mrNo)
            life.SetAsFloat(lifeTax);
        else if (answer == mrIgnore)
            IgnoreAllWrongLife = true;
    };
    // A life that D_LIFE_FIN supplies may be shorter than the Tax life, and one equal to the
    // snapshot was not changed in this edit; neither is touched. The Amt test below works the same
    // way with DEF_LIFE.
    if (keepFin && dLifeFin == 0 && lifeFin.AsFloat() != _LIFE_FIN && lifeFin.AsFloat() < lifeTax)
        shorter(QStringLiteral("FINANCIAL"), lifeFin);
    if (keepAmt && defLife == 0 && lifeAmt.AsFloat() != _LIFE_AMT && lifeAmt.AsFloat() < lifeTax)
        shorter(QStringLiteral("AMT"), lifeAmt);
    // 6. State book
    if (Kept(*this, 5) && AText(*this, QStringLiteral("METHOD_ST")).trimmed().isEmpty()) {
        A(*this, QStringLiteral("METHOD_ST")).SetAsString(methodTax);
        A(*this, QStringLiteral("LIFE_ST")).SetAsFloat(lifeTax);
        if (const double v = CNum(*this, QStringLiteral("D_LIFE_ST")); v != 0)
            A(*this, QStringLiteral("LIFE_ST")).SetAsFloat(v);
    }
    // 7. Other book
    if (Kept(*this, 6) && AText(*this, QStringLiteral("METHOD_OT")).trimmed().isEmpty()) {
        // The Other book copies the Financial book, so this must stay after the Financial method
        // is filled and its short life corrected; otherwise it would take over the uncorrected
        // life.
        A(*this, QStringLiteral("METHOD_OT")).SetAsString(methodFin.AsString());
        A(*this, QStringLiteral("LIFE_OT")).SetAsFloat(lifeFin.AsFloat());
        if (const double v = CNum(*this, QStringLiteral("D_LIFE_OT")); v != 0)
            A(*this, QStringLiteral("LIFE_OT")).SetAsFloat(v);
    }
    // 8. Section 179 of the Amt book
    if (keepAmt && ANum(*this, QStringLiteral("SEC179AMT")) == 0)
        A(*this, QStringLiteral("SEC179AMT")).SetAsFloat(ANum(*this, QStringLiteral("SEC179TAX")));
    // The Financial, State and Other books of a new asset take the Tax Section 179 amount
    // where the company uses Section 179 in them, as the Amt book does.
    if (inserting) {
        const double sec179 = ANum(*this, QStringLiteral("SEC179TAX"));
        const std::pair<int, const char*> books[] = {{3, "SEC_FN_CHB"}, {5, "SEC_ST_CHB"}, {6, "SEC_OT_CHB"}};
        for (const auto& [b, flag] : books)
            if (Kept(*this, b) && CFlag(*this, QLatin1String(flag)) && ANum(*this, QStringLiteral("SEC179") + Sfx(b)) == 0)
                A(*this, QStringLiteral("SEC179") + Sfx(b)).SetAsFloat(sec179);
    }
    // 9. special-allowance methods carry over to the Amt book
    if (keepAmt && inserting) {
        // Coming after steps 2 and 3, this overrides the Amt method and life they chose. All lists
        // lead to the same result, so the first match ends the search.
        const QString code = methodTax.toUpper();
        for (const char* list : {",40SDA,40S15,40SSL,40LIP,40SFW,40ASD,",
                                 ",30SDA,30S15,30SSL,30LZS,30LIP,30SFW,30LZ,30LZN,30LZR,30ASD,LZLIP,30ALZ,",
                                 ",50SDA,100SD,50S15,50SSL,50LZS,50LIP,50SFW,50LZ,50LZN,50LZR,50ASD,50ALZ,",
                                 ",80SDA,80S15,80SSL,", ",60SDA,60S15,60SSL,", ",20SDA,20S15,20SSL,",
                                 ",50GOS,GOLIP,50GO,50GON,50GOR,"}) {
            if (InList(list, code)) {
                methodAmt.SetAsString(methodTax);
                lifeAmt.SetAsFloat(lifeTax);
                break;
            }
        }
    }
    // A kept book of a new asset without a convention gets one (a stored asset's conventions
    // are the user's): the Tax book the one its class gives its method, every other book with a
    // method the Tax book's convention, so that a straight-line book takes the same half year or
    // mid-month, or else the one its class gives its own method.
    for (int b = 1; b <= 6 && inserting; ++b) {
        // Book 1 must come first: the other books copy CONVID_TAX, which may have been filled only
        // in the first pass of this loop.
        if (!Kept(*this, b))
            continue;
        tdb::Field& conv = A(*this, QStringLiteral("CONVID_") + Sfx(b));
        if (!conv.AsString().trimmed().isEmpty())
            continue;
        const QString method = AText(*this, QStringLiteral("METHOD_") + Sfx(b));
        QString c;
        if (b > 1 && !method.trimmed().isEmpty() && !IsManualMethod(method) && Kept(*this, 1))
            c = AText(*this, QStringLiteral("CONVID_TAX")).trimmed();
        // Reached with an empty value for the Tax book itself, for a book with no method or a
        // manual one, and when the Tax book is not kept or has no convention.
        if (c.isEmpty())
            c = DefaultConvention(taxClass, method);
        if (!c.isEmpty())
            conv.SetAsString(c);
    }
}

void TZelqData::TaxMethodChanged(const QString& Before)
{
    if (!Editing(*this) || A(*this, QStringLiteral("EXPENSED")).AsBoolean())
        return;
    const QString now = AText(*this, QStringLiteral("METHOD_TAX")).trimmed();
    // A difference only in case or surrounding blanks is no change; going on would wipe the
    // dependent books for nothing.
    if (now.compare(Before.trimmed(), Qt::CaseInsensitive) == 0)
        return;
    // The Amt, Ace and State books take their methods from the Tax method; the Financial and
    // Other books only when a Tax book without a computed deduction is entered or left.
    const bool manual = IsManualMethod(now) || IsManualMethod(Before);
    std::vector<int> books{2, 4, 5};
    if (manual)
        books = {2, 3, 4, 5, 6};
    std::map<int, double> lives;
    for (int b : books) {
        if (!Kept(*this, b))
            continue;
        // The lives are saved before they are cleared, for the last loop to put back. If LIFE_AMT
        // was 12 and is still 0 after the defaults, it becomes 12 again, unless the new method is
        // manual.
        lives[b] = ANum(*this, QStringLiteral("LIFE_") + Sfx(b));
        // The method has to be blank, because SetBookDefaults leaves most books that already have
        // one alone. The convention is blanked so that one belonging to the old method does not
        // survive.
        A(*this, QStringLiteral("METHOD_") + Sfx(b)).SetAsString(QString());
        A(*this, QStringLiteral("CONVID_") + Sfx(b)).SetAsString(QString());
        A(*this, QStringLiteral("LIFE_") + Sfx(b)).SetAsFloat(0);
    }
    {
        const bool saved = BookDefaultsAsNew;
        BookDefaultsAsNew = true;
        // The destructor puts the flag back at the end of this block, also when a call inside
        // throws. It restores the saved value rather than false, so a caller that had already set
        // the flag keeps it.
        struct Restore { bool& f; bool v; ~Restore() { f = v; } } restore{BookDefaultsAsNew, saved};
        SetBookDefaults();
        for (int b = 1; b <= 6; ++b)
            CheckMethodRules(AText(*this, QStringLiteral("METHOD_") + Sfx(b)), b);
        // The Ace book follows the Amt book it was just given.
        if (Kept(*this, 4)) {
            const QString type = AText(*this, QStringLiteral("ACE_TYPE")).trimmed();
            // The Ace method is still blank here unless a manual Tax method or the rule check
            // filled it. This has to follow SetBookDefaults, since the Amt method, convention and
            // life passed on are the ones it has just set.
            if (AText(*this, QStringLiteral("METHOD_ACE")).trimmed().isEmpty() && !type.isEmpty())
                SetAceDefaults(type, AText(*this, QStringLiteral("METHOD_AMT")), AText(*this, QStringLiteral("CONVID_AMT")),
                               ANum(*this, QStringLiteral("LIFE_AMT")));
        }
        // A convention the new method takes and its class gives.
        const QString taxClass = AText(*this, QStringLiteral("TAX_CLASS"));
        // A second pass is needed because the Ace method may have been set only after
        // SetBookDefaults handed out conventions. Conventions already present are kept.
        for (int b : books) {
            if (!Kept(*this, b))
                continue;
            tdb::Field& conv = A(*this, QStringLiteral("CONVID_") + Sfx(b));
            if (conv.AsString().trimmed().isEmpty()) {
                const QString c = DefaultConvention(taxClass, AText(*this, QStringLiteral("METHOD_") + Sfx(b)));
                if (!c.isEmpty())
                    conv.SetAsString(c);
            }
        }
    }
    // A life the defaults do not give stays as it was.
    for (const auto& [b, life] : lives)
        if (ANum(*this, QStringLiteral("LIFE_") + Sfx(b)) == 0 &&
            !IsManualMethod(AText(*this, QStringLiteral("METHOD_") + Sfx(b))))
            A(*this, QStringLiteral("LIFE_") + Sfx(b)).SetAsFloat(life);
}
