// The calculation of a generated 1,000-asset company (all six books, every kind of asset
// the generator makes, partial disposals) for two years in a row gives, row by row and
// column by column, exactly the figures recorded from the build before the calculation's
// speed work: any change of a stored value, to the last bit, changes a row's digest.
#include "AppDataFixture.h"
#include "support/GeneratedCompany.h"

#include <gtest/gtest.h>

namespace {

const char* const kReference =
#include "CalcReference1000.inc"
    ;

class CalcReference : public AppDataTest
{
};

TEST_F(CalcReference, AThousandAssetsCalculateAsRecorded)
{
    const QString path = NewCompany(QStringLiteral("Generated.ozra"));
    generated::GenerateCompany(path, 1000);
    const QStringList got = generated::CalculateYears(*data, path, {2024, 2025});
    const QStringList want = QString::fromLatin1(kReference).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(got.size(), want.size()) << got.value(0).toStdString();
    int differing = 0;
    for (int i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && ++differing <= 10)
            ADD_FAILURE() << "recorded " << want[i].toStdString() << ", calculated " << got[i].toStdString();
    EXPECT_EQ(differing, 0);
}

} // namespace
