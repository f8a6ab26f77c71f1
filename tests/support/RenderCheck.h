#pragma once
// Render check: compares a rendered image with its approved reference image
// tests/data/render/<name>.png within a tolerance. On a mismatch (or a missing reference) the new
// image and a difference image are written to the test output folder ($TESVARIN_TEST_OUTPUT) as
// <name>.new.png and <name>.diff.png.
//
// Approving: run the test with TESVARIN_APPROVE_RENDER=1; the check then writes the rendered image
// as the reference and passes (see tests/data/README.md).
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

struct RenderTolerance
{
    int channel = 64;            // a pixel differs when a colour channel differs by more than this
    double pixelShare = 0.004;   // share of differing pixels allowed
};

::testing::AssertionResult MatchesApprovedImage(const QImage& image, const QString& name, RenderTolerance tolerance = {});

// The folder of the approved references.
QString RenderReferenceFolder();
