// SIGTERM and SIGINT while a modal dialog or message box waits for the user.
#include "CancelSignals.h"
#include "SafeFile.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace quo::host::test {
namespace {

QApplication& application() {
  static int argc = 1;
  static char name[] = "test_host";
  static char* argv[] = {name, nullptr};
  static auto* app = new QApplication(argc, argv);
  return *app;
}

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    installCancelSignals();
    watchCancelSignals();
    cancelRequested() = false;
  }
  void TearDown() override { cancelRequested() = false; }
};

// Raises sig once the modal loop runs; should the signal not end it, a late accept does, so
// that the test fails instead of waiting for ever.
void raiseWhileModal(QWidget& window, int sig) {
  QTimer::singleShot(0, &window, [sig] { ::raise(sig); });
  QTimer::singleShot(10000, &window, [&window] {
    if (auto* d = qobject_cast<QDialog*>(&window)) d->accept();
  });
}

TEST_F(Signals, CloseAnOpenDialogAsCancelled) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    cancelRequested() = false;
    QDialog dialog;
    raiseWhileModal(dialog, sig);
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(cancelRequested());
  }
}

TEST_F(Signals, AnswerAMessageBoxWithItsCancelButton) {
  QMessageBox box;
  QPushButton* ok = box.addButton(QMessageBox::Ok);
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  raiseWhileModal(box, SIGTERM);
  box.exec();
  EXPECT_EQ(box.clickedButton(), cancel);
  EXPECT_NE(box.clickedButton(), ok);
}

// A welcome box answered by the signal is followed by the dialog, which closes as it shows.
TEST_F(Signals, CloseAWindowShownAfterTheSignal) {
  QMessageBox welcome;
  welcome.addButton(QMessageBox::Ok);
  raiseWhileModal(welcome, SIGTERM);
  welcome.exec();
  QDialog dialog;
  QTimer::singleShot(10000, &dialog, [&dialog] { dialog.accept(); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST(SignalsDeathTest, ASecondSignalEndsTheProcessAsCancelled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installCancelSignals();
        cancelRequested() = false;
        ::raise(SIGTERM);
        ::raise(SIGTERM);
        std::abort();
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace quo::host::test
