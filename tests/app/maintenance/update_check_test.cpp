// The update check against a local HTTP server on the loopback address, alone and through the real
// main window, and the change history window.

#include "app/maintenance/Prog020.h"
#include "app/maintenance/update_check.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/maintenance/maintenance_test_support.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>

namespace quendor::testing {
namespace update_check_test {

// Checks the update check at two levels. The first two tests call CheckForUpdate directly against
// throwaway HTTP servers and look at the status, the version and the request the server received.
// The window tests start the real program, trigger its menu actions and work inside the modal
// windows through a TModalWatch callback, because trigger() does not return while such a window is
// open. The update window finds its server through the settings file, which is how a test points
// it at a local one.
TEST(UpdateCheck, ComparesTheServersVersionWithThisReleaseAndReportsEveryFailureAsUnreachable) {
  // This release counts as 19: 20 is newer, while 19 and the older 7 both give Same with the
  // server's number passed on. In the sixth row a valid Versao=20 follows 70 KiB of filler and is
  // still Unreachable, so the line alone is not enough.
  const struct {
    int status;
    QByteArray body;
    TUpdateStatus expected;
    int version;
  } cases[] = {
      {200, "[Quendor9]\r\nVersao=20\r\n", TUpdateStatus::Newer, 20},
      {200, "Versao = 19\n", TUpdateStatus::Same, 19},
      {200, "Versao=7", TUpdateStatus::Same, 7},
      {200, "Data=12/18/2022\r\n", TUpdateStatus::Unreachable, 0},
      {200, "Versao=vinte", TUpdateStatus::Unreachable, 0},
      {200, QByteArray(70 * 1024, 'x') + "\nVersao=20", TUpdateStatus::Unreachable, 0},
      {404, "Versao=20", TUpdateStatus::Unreachable, 0},
  };
  for (const auto& c : cases) {
    // Cut to 40 bytes so that a failure in the 70 KiB row does not flood the log.
    SCOPED_TRACE(c.body.left(40).toStdString());
    TInfoServer server(c.status, c.body);
    const TUpdateCheckResult result = CheckForUpdate(server.Address(), 5000);
    EXPECT_EQ(result.Status, c.expected);
    EXPECT_EQ(result.Version, c.version);
    // Exactly one request even for the failing rows: a bad answer is not retried.
    EXPECT_EQ(server.Requests(), 1);
    EXPECT_TRUE(server.Request().startsWith("GET /atualiza/Quendor9.inf HTTP/1.1\r\n"));
  }
  EXPECT_EQ(CheckForUpdate(ClosedAddress(), 5000).Status, TUpdateStatus::Unreachable);
}

TEST(UpdateCheck, PlainHttpIsReadOnlyFromTheLoopback) {
  // A plain address anywhere else is refused before any connection is tried, as are other schemes.
  for (const char* address : {"http://192.0.2.1/atualiza/Quendor9.inf", "ftp://127.0.0.1/Quendor9.inf",
                              "file:///etc/hostname", "nada"}) {
    SCOPED_TRACE(address);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(CheckForUpdate(QUrl(address), 20000).Status, TUpdateStatus::Unreachable);
    // The bound is far below the 20000 ms allowed to the check, so an address that was tried and
    // timed out fails here although its status would also be Unreachable.
    EXPECT_LT(clock.elapsed(), 2000);
  }
  TInfoServer server(200, "Versao=20");
  // Only the host changes; the port and path stay those of the running server.
  QUrl byName = server.Address();
  byName.setHost("localhost");
  EXPECT_EQ(CheckForUpdate(byName, 5000).Status, TUpdateStatus::Newer);
}

class UpdateWindows : public MainWindowFixture {
protected:
  void SetUpdateAddress(const QUrl& address) {
    // The qualification is needed: this member hides the namespace function of the same name.
    quendor::testing::SetUpdateAddress(dm->SettingsFile(), address);
  }
};

TEST_F(UpdateWindows, TheUpdateWindowSaysWhetherANewerVersionExistsAndCloses) {
  PrepareFolder();
  StartActive();
  TInfoServer newer(200, "Versao=20"), same(200, "Versao=19");
  const struct {
    QUrl address;
    QString box;
  } cases[] = {
      {newer.Address(),
       QString::fromUtf8("Já se encontra disponível uma nova atualização para esta versão.")},
      {same.Address(), QString::fromUtf8("Não existe atualização disponível no momento.")},
      {ClosedAddress(),
       QString::fromUtf8("Ocorreu um erro na atualização.\rCausas possíveis:\rNão existe conexão "
                         "com a internet ou foi desconectado.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.toStdString());
    // Written after StartActive, so each case relies on the address being read when the check is
    // made, not at start-up.
    SetUpdateAddress(c.address);
    bool opened = false;
    TModalWatch watch([&](QWidget* modal, int) {
      // The callback also sees the message box, which is checked through Boxes() below.
      if (modal->objectName() != "Form005")
        return;
      opened = true;
      EXPECT_EQ(modal->windowTitle(), QString::fromUtf8("Atualização do Software"));
      auto* ok = modal->findChild<QPushButton*>("BotaoOK");
      EXPECT_EQ(ok->toolTip(), "Clique aqui para verificar se existe alguma atualização para este software");
      EXPECT_TRUE(modal->findChild<QPlainTextEdit*>("Memo1")->toPlainText().startsWith(
          QString::fromUtf8("LEIA COM ATENÇÃO")));
      // Queued so that this callback returns before the click starts the check and its box opens.
      QMetaObject::invokeMethod(ok, &QPushButton::click, Qt::QueuedConnection);
    });
    window->Action("SIS_Atualiza")->trigger(); // returns once the window has closed itself
    // Without this, a window that never appeared would skip the expectations in the callback
    // unnoticed.
    EXPECT_TRUE(opened);
    EXPECT_EQ(watch.Boxes(), std::vector<QString>{c.box});
  }
  // Each server lives through all three cases, so one request means only its own case contacted
  // it.
  EXPECT_EQ(newer.Requests(), 1);
  EXPECT_EQ(same.Requests(), 1);
}

TEST_F(UpdateWindows, TheChangeHistoryShowsTheNewestReleaseFirstAndEscCloses) {
  PrepareFolder();
  StartActive();
  QString text;
  bool readOnly = false;
  TModalWatch watch([&](QWidget* modal, int) {
    if (auto* history = qobject_cast<TForm020*>(modal)) {
      EXPECT_EQ(history->windowTitle(), QString::fromUtf8("Histórico das Últimas Correções e Modificações"));
      // Copied out before Escape, as the window is not to be relied on once trigger() returns.
      text = history->Memo1->toPlainText();
      readOnly = history->Memo1->isReadOnly();
      QTest::keyClick(history, Qt::Key_Escape);
    }
  });
  window->Action("SIS_Historico")->trigger();
  EXPECT_TRUE(text.startsWith(QString::fromUtf8("9.4 - Correções diversas.")));
  EXPECT_TRUE(readOnly);
}

} // namespace update_check_test
} // namespace quendor::testing
