// The patcher's progress window, shown as the patch run shows it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "patcher/Progress.h"

using namespace qyvpatch;

namespace {
// Closes the window with position -1 when the test ends, even after a failed ASSERT, so the shared
// frmProgress window is never carried into the next test.
struct CloseProgress {
  ~CloseProgress() { SetPatchProgress(-1, QString(), QString(), false); }
};
}  // namespace

TEST(PatchProgress, WindowLayoutAndCaptionRules) {
  CloseProgress closer;
  // Position 0 creates the window and sets both the label text and the window caption.
  SetPatchProgress(0, "Инициализация обновления", "Обновление ЖЫВ", true);
  ASSERT_TRUE(frmProgress);
  TfrmProgress* f = frmProgress;
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), QString("Обновление ЖЫВ"));
  EXPECT_EQ(f->lblProgress->text(), QString("Инициализация обновления"));
  // The window and each child have fixed pixel geometries: a 317×120 form, the label and bar both
  // 279 wide at x 19, and the 75-wide Cancel button at x 121.
  EXPECT_EQ(f->size(), QSize(317, 120));
  EXPECT_EQ(f->lblProgress->geometry(), QRect(19, 13, 279, 23));
  EXPECT_TRUE(f->lblProgress->wordWrap());
  EXPECT_EQ(f->prgBar->geometry(), QRect(19, 50, 279, 17));
  EXPECT_EQ(f->btnCancel->geometry(), QRect(121, 82, 75, 25));
  EXPECT_EQ(f->btnCancel->text(), QString("Отмена"));
  // The title bar shows no close button, so the window cannot be dismissed that way.
  EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
  // The window is centred on the primary screen's available area. Up to 2 pixels are tolerated on
  // each axis for rounding.
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  const QPoint offCentre = f->geometry().center() - screenCentre;
  EXPECT_LE(std::abs(offCentre.x()), 2);
  EXPECT_LE(std::abs(offCentre.y()), 2);

  // An empty caption at a position other than 0 leaves the title as it was. The bar's value
  // follows the position.
  SetPatchProgress(10, "Начало обновления", "", true);
  EXPECT_EQ(f->windowTitle(), QString("Обновление ЖЫВ"));  // kept: not position 0
  EXPECT_EQ(f->prgBar->value(), 10);
  // A non-empty caption is set even at a nonzero position. Passing false disables Cancel.
  SetPatchProgress(32, "Применение патча b.zip", "Другой", false);
  EXPECT_EQ(f->windowTitle(), QString("Другой"));
  EXPECT_FALSE(f->btnCancel->isEnabled());
  SetPatchProgress(0, "снова", "", true);
  EXPECT_EQ(f->windowTitle(), QString());  // position 0 sets even an empty caption
  EXPECT_EQ(frmProgress.data(), f);  // one window throughout

  // Position -1 closes the window and sets frmProgress to null.
  SetPatchProgress(-1, QString(), QString(), false);
  EXPECT_FALSE(frmProgress);
  SetPatchProgress(-1, QString(), QString(), false);  // nothing to close
}

// Escape and close() neither hide the window nor set the stopped flag.
TEST(PatchProgress, CancelIsPressedOnlyByTheButton) {
  CloseProgress closer;
  SetPatchProgress(0, "Инициализация обновления", "Обновление ЖЫВ", true);
  TfrmProgress* f = frmProgress;
  f->activateWindow();
  QTest::keyClick(f, Qt::Key_Escape);
  f->close();
  EXPECT_FALSE(ProgressStopped());
  EXPECT_TRUE(f->isVisible());

  // A press on the enabled button sets the stopped flag but keeps the window shown.
  QTest::mouseClick(f->btnCancel, Qt::LeftButton);
  EXPECT_TRUE(ProgressStopped());
  EXPECT_TRUE(f->isVisible());
  SetPatchProgress(50, "Применение патча b.zip", "", true);
  EXPECT_FALSE(ProgressStopped());  // every update forgets the press

  SetPatchProgress(60, "Применение патча c.zip", "", false);
  QTest::mouseClick(f->btnCancel, Qt::LeftButton);
  EXPECT_FALSE(ProgressStopped());  // a disabled Cancel does nothing
}
