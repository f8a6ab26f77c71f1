#include "RenderCheck.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>

QString RenderReferenceFolder()
{
    return TestDataFolder() + QStringLiteral("/render");
}

namespace {
QString outputFolder()
{
    QString d = qEnvironmentVariable("TESVARIN_TEST_OUTPUT");
    if (d.isEmpty())
        d = QDir::tempPath() + QStringLiteral("/tesvarin-test-output");
    QDir().mkpath(d);
    return d;
}
} // namespace

::testing::AssertionResult MatchesApprovedImage(const QImage& image, const QString& name, RenderTolerance tol)
{
    const QString ref = RenderReferenceFolder() + u'/' + name + QStringLiteral(".png");
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariable("TESVARIN_APPROVE_RENDER") == QLatin1String("1")) {
        QDir().mkpath(RenderReferenceFolder());
        if (!img.save(ref))
            return ::testing::AssertionFailure() << "cannot write the reference " << ref.toStdString();
        return ::testing::AssertionSuccess() << "approved " << ref.toStdString();
    }
    const QString out = outputFolder() + u'/' + name;
    const QImage expected = QImage(ref).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull()) {
        img.save(out + QStringLiteral(".new.png"));
        return ::testing::AssertionFailure() << "no approved reference " << ref.toStdString() << "; the new image is "
                                             << (out + QStringLiteral(".new.png")).toStdString()
                                             << " (approve with TESVARIN_APPROVE_RENDER=1)";
    }
    if (expected.size() != img.size()) {
        img.save(out + QStringLiteral(".new.png"));
        return ::testing::AssertionFailure() << "size " << img.width() << "x" << img.height() << " differs from the reference's "
                                             << expected.width() << "x" << expected.height();
    }
    QImage diff(img.size(), QImage::Format_RGB32);
    diff.fill(Qt::white);
    qint64 differing = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int dr = std::abs(qRed(a[x]) - qRed(b[x])), dg = std::abs(qGreen(a[x]) - qGreen(b[x])), db = std::abs(qBlue(a[x]) - qBlue(b[x]));
            if (dr > tol.channel || dg > tol.channel || db > tol.channel) {
                ++differing;
                d[x] = qRgb(255, 0, 0);
            } else if (qGray(b[x]) < 250) {
                d[x] = qRgb(200, 200, 200);   // the reference faintly, to see where the differences are
            }
        }
    }
    const double share = double(differing) / double(img.width() * qint64(img.height()));
    if (share > tol.pixelShare) {
        img.save(out + QStringLiteral(".new.png"));
        diff.save(out + QStringLiteral(".diff.png"));
        return ::testing::AssertionFailure() << name.toStdString() << ": " << differing << " pixels differ (" << share * 100
                                             << "%), more than " << tol.pixelShare * 100 << "%; see " << out.toStdString()
                                             << ".new.png and .diff.png";
    }
    return ::testing::AssertionSuccess();
}
