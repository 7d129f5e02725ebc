// The stock maintenance windows over the real main window, driven as a user drives them: the cost
// increase and the deletion of all movements from their ribbon actions, the recalculation window as the
// file reorganisation shows it; typed values, answered boxes, and the figures read back by SQL.

#include "app/maintenance/Prog051.h"
#include "app/maintenance/recalculation_steps.h"
#include "platform/ui/calc_edit.h"
#include "platform/ui/db_lookup_combo.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/maintenance/stock_documents.h"
#include "tests/support/test_scale.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <stdexcept>

namespace quendor::testing {
namespace maintenance_windows_test {

// Drives the maintenance forms through real key presses and clicks, then reads costs, balances and
// the settings file back. SetUp fills the tables before the main window starts. For the two ribbon
// actions, Through receives the action to trigger and the ordered steps that answer each modal
// window it brings up; the recalculation form is run directly with exec, with a timer to answer
// its message. Failures come from hooks on the shared dm queries, so each hook has to be cleared
// before later work uses the same query.
class MaintenanceWindows : public MainWindowFixture {
protected:
  // Groups 1 and 2 (2 deactivated); materials 1 and 2 in group 1, 3 in group 2, 4 in group 2 and
  // deleted.
  void SetUp() override {
    MainWindowFixture::SetUp();
    PrepareFolder();
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('FERRAGENS', False)");
    Exec("Insert into T06_GRUP (T06_NomeGrupo, T06_Desativado) Values ('TINTAS', True)");
    for (const char* values : {"'PARAFUSO', 1, 10", "'PORCA', 1, 2.5", "'VERNIZ', 2, 4", "'LIXA', 2, 8"})
      Exec(std::string("Insert into T04_MATE (T04_NomeMaterial, T04_NumGrupo, T04_Custo) Values (") + values +
           ")");
    // Material 4 sits in group 2 but is deleted, so its cost of 8 must survive every cost increase
    // below, with a group chosen or not.
    Exec("Update T04_MATE Set T04_Exclusao = '2024-01-02' Where T04_NumMaterial = 4");
    StartActive();
  }
  void TearDown() override {
    // The hooks live on dm, so there is nothing to clear when it does not exist.
    if (dm != nullptr)
      for (auto* query : {&dm->Query1(), &dm->Query2()}) {
        query->BeforeExecute = nullptr;
        query->AfterExecute = nullptr;
      }
    MainWindowFixture::TearDown();
  }

  static void ClickLater(QWidget* form, const char* name) {
    auto* button = form->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    // The click is queued so that the current step can return first. A direct click would open the
    // message box inside the step, which would then wait for a box that only the next step
    // answers.
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
  }
  static void TypeValue(QWidget* form, const char* name, const QString& text) {
    auto* edit = form->findChild<platform::TCalcEdit*>(name);
    ASSERT_NE(edit, nullptr) << name;
    // A widget has the keyboard focus only while its window is active, so activation comes before
    // setFocus and both are waited for.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, qorvan::test::HangGuardMs()));
    edit->setFocus();
    // The edit shows its plain value when the focus arrives: type only after that.
    ASSERT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, qorvan::test::HangGuardMs()));
    // Clears the old value first, so that the typed text replaces it and is not added to it.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    TypeText(edit, text);
  }
  // Picks the group by keyboard: Home goes to the first entry, then Down moves on until the text
  // matches. TINTAS is one Down after FERRAGENS. The loop is bounded by the number of entries, so
  // an absent name ends in the failed assertion and not in an endless loop.
  static void ChooseGroup(QWidget* form, const QString& name) {
    auto* combo = form->findChild<platform::TDBLookupComboBox*>("frNUMGRUPO");
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != name; ++i)
      QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), name);
  }
  static TModalScript::TStep Escape(const QString& form) {
    return Window(form, [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  }

  // Answers the next message box with OK, recording its text, whatever other modal window (the
  // recalculation's own) is active before it.
  static void AnswerBoxWhenShown(TBoxLog& log) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, ticks, &log] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Only polls that find no box are counted. At 5 ms each, the 2000th gives up after about 10
      // seconds; nothing is recorded then, and the caller's check of the log fails.
      if (box == nullptr && ++*ticks < 2000)
        return;
      // Stopped before the box is answered, so that no further tick can answer it a second time.
      // The timer has no parent and deletes itself.
      timer->stop();
      timer->deleteLater();
      if (box != nullptr)
        Box(log)(box);
    });
    timer->start();
  }

  // The column `column` of every material, in the order of their numbers.
  std::vector<std::string> Column(const std::string& column) {
    std::vector<std::string> rows =
        Rows("Select T04_NumMaterial, " + column + " From T04_MATE Order By T04_NumMaterial");
    // Removes only the material number: "2|2,5" becomes "2,5", and with three columns asked for
    // "1|0|0|10" becomes "0|0|10".
    for (std::string& row : rows)
      row.erase(0, row.find('|') + 1);
    return rows;
  }

  QByteArray Ini() const {
    QFile file(dm->SettingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(MaintenanceWindows, CostIncreaseRefusesZeroAsksAndChangesTheChosenGroup) {
  TBoxLog log;
  QStringList groups;
  // One opening of the form covers three attempts: OK with no percentage is refused, 10 % on
  // TINTAS is confirmed, and -50 % without a group is declined. The form stays open after each, so
  // Escape has to end the run.
  Through({Window("Form035",
                  [&](QWidget* form) {
                    EXPECT_EQ(form->windowTitle(), "Aumenta Valor dos Materiais - Por Grupo");
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log),
           Window("Form035",
                  [&](QWidget* form) {
                    QWidget* percent = form->findChild<QWidget*>("frPercentual");
                    // After the refusal the focus must be back on the percentage.
                    EXPECT_EQ(form->focusWidget(), percent);
                    auto* combo = form->findChild<QComboBox*>("frNUMGRUPO");
                    for (int i = 0; i < combo->count(); ++i)
                      groups << combo->itemText(i);
                    TypeValue(form, "frPercentual", "10");
                    ChooseGroup(form, "TINTAS");
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log, QMessageBox::Yes), Box(log),
           Window("Form035",
                  [&](QWidget* form) {
                    // No group now: the question names every item, and No leaves the costs.
                    auto* combo = form->findChild<QComboBox*>("frNUMGRUPO");
                    combo->setFocus();
                    QTest::keyClick(combo, Qt::Key_Delete);
                    TypeValue(form, "frPercentual", "-50");
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log, QMessageBox::No), Escape("Form035")},
          [&] { window->Action("CAD_AumentaValorCusto")->trigger(); });

  // The deactivated group TINTAS is offered as well.
  EXPECT_EQ(groups, (QStringList{"FERRAGENS", "TINTAS"}));
  EXPECT_EQ(log.Texts,
            (std::vector<QString>{
                QString::fromUtf8("O percentual a ser aplicado não pode ser zero."),
                QString::fromUtf8("Confirma a atualização dos valores de custo de todos os itens do "
                                  "grupo informado ?"),
                QString::fromUtf8("Atualização efetuada com sucesso."),
                QString::fromUtf8("Confirma a atualização dos valores de custo de todos os itens ?"),
            }));
  // Only material 3 changes, 4 * 1.1 = 4.4. Had the declined -50 % been applied, material 1 would
  // show 5.
  EXPECT_EQ(Column("T04_Custo"), (std::vector<std::string>{"10", "2,5", "4,4", "8"}));

  // Every group, 2 decimals: 10 * 0.875 = 8.75, 2.5 * 0.875 = 2.1875 -> 2.19.
  log.Texts.clear();
  Through({Window("Form035",
                  [&](QWidget* form) {
                    // Typed with a decimal comma. It works on the costs left by the first run, so
                    // material 3 goes from 4.4 to 3.85.
                    TypeValue(form, "frPercentual", "-12,5");
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log, QMessageBox::Yes), Box(log), Escape("Form035")},
          [&] { window->Action("CAD_AumentaValorCusto")->trigger(); });
  EXPECT_EQ(log.Texts.back(), QString::fromUtf8("Atualização efetuada com sucesso."));
  EXPECT_EQ(Column("T04_Custo"), (std::vector<std::string>{"8,75", "2,19", "3,85", "8"}));
}

TEST_F(MaintenanceWindows, CostIncreaseFailureSaysSoAndChangesNothing) {
  dm->Query0().AfterExecute = [](qorvan::TQORVANQuery& query) {
    // Statements that touch no row pass, so the failure strikes once the costs have been updated,
    // and the old costs read at the end show that the update was undone.
    if (query.RowsAffected() > 0)
      throw std::runtime_error("falha injetada");
  };
  TBoxLog log;
  Through({Window("Form035",
                  [&](QWidget* form) {
                    TypeValue(form, "frPercentual", "10");
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log, QMessageBox::Yes), Box(log), Escape("Form035")},
          [&] { window->Action("CAD_AumentaValorCusto")->trigger(); });
  dm->Query0().AfterExecute = nullptr;
  EXPECT_EQ(log.Texts.back(), QString::fromUtf8("Ocorreu um erro na gravação dos dados. Tente novamente."));
  EXPECT_EQ(Column("T04_Custo"), (std::vector<std::string>{"10", "2,5", "4", "8"}));
}

TEST_F(MaintenanceWindows, DeletionOfAllMovementsAsksErasesAndStampsOnlyWhenDone) {
  TStockDocuments documents;
  documents.Receipt({Item(1, 5, 2)});
  documents.Issue({Item(1, 2, 2)});
  documents.Loan({Item(2, 1)});
  const QByteArray iniBefore = Ini();
  // Union All keeps one row for each table. A plain Union would merge equal counts, and here all
  // six are the same after the deletion.
  const std::string movements =
      "Select Count(*) From T17_ENT1 Union All Select Count(*) From T18_ENT2 Union All "
      "Select Count(*) From T19_SAI1 Union All Select Count(*) From T20_SAI2 Union All "
      "Select Count(*) From T21_EMP1 Union All Select Count(*) From T22_EMP2";
  const std::vector<std::string> posted = Rows(movements);

  // A failure at the last statement, then No: nothing erased, no stamp.
  dm->Query2().AfterExecute = [](qorvan::TQORVANQuery&) { throw std::runtime_error("falha injetada"); };
  TBoxLog log;
  // The first Yes meets the injected failure and the form stays open; the second attempt is
  // declined at the question.
  Through({Window("Form045",
                  [&](QWidget* form) {
                    EXPECT_EQ(
                        form->windowTitle(),
                        QString::fromUtf8("Exclui Pedidos, Entradas, Requisições, Saídas e Empréstimos "));
                    ClickLater(form, "BotaoOK");
                  }),
           Box(log, QMessageBox::Yes), Box(log),
           Window("Form045", [&](QWidget* form) { ClickLater(form, "BotaoOK"); }), Box(log, QMessageBox::No),
           Escape("Form045")},
          [&] { window->Action("FER_ExcluiTodosLctos")->trigger(); });
  dm->Query2().AfterExecute = nullptr;
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           "Confirma esta operação ? ",
                           QString::fromUtf8("Ocorreu um erro na exclusão dos lançamentos. Tente novamente."),
                           "Confirma esta operação ? ",
                       }));
  EXPECT_EQ(Rows(movements), posted);
  // Material 1 has 5 received less 2 issued, which is 3; material 2 has nothing received and 1
  // lent, which is -1.
  EXPECT_EQ(Column("T04_EstqAtual"), (std::vector<std::string>{"3", "-1", "0", "0"}));
  EXPECT_EQ(Ini(), iniBefore);

  log.Texts.clear();
  // No Escape step here: after a successful deletion the form has to close by itself, unlike
  // Form035.
  Through({Window("Form045", [&](QWidget* form) { ClickLater(form, "BotaoOK"); }), Box(log, QMessageBox::Yes),
           Box(log)},
          [&] { window->Action("FER_ExcluiTodosLctos")->trigger(); });
  EXPECT_EQ(log.Texts.back(), QString::fromUtf8("Operação realizada com sucesso."));
  EXPECT_EQ(Rows(movements), (std::vector<std::string>(6, "0")));
  // Balances and average costs become 0 while the last costs stay as SetUp inserted them.
  EXPECT_EQ(Column("T04_EstqAtual, T04_CustoMedio, T04_Custo"),
            (std::vector<std::string>{"0|0|10", "0|0|2,5", "0|0|4", "0|0|8"}));
  EXPECT_TRUE(QString::fromUtf8(Ini()).contains(QString::fromUtf8("Data=Movimentação excluída em ")));
}

TEST_F(MaintenanceWindows, RecalculationWindowWorksOnItsOwnAndClosesItself) {
  TStockDocuments documents;
  documents.Receipt({Item(1, 10, 2), Item(2, 4, 3)});
  documents.Receipt({Item(1, 30, 4)});
  documents.Issue({Item(1, 3, 2)});
  documents.Loan({Item(1, 2)});
  // Sets figures that no document supports, so that a recalculated value can be told from one left
  // alone.
  Exec("Update T04_MATE Set T04_EstqAtual = 50, T04_CustoMedio = 9");
  const std::string figures =
      "Select T04_NumMaterial, T04_EstqAtual, T04_CustoMedio From T04_MATE Order By T04_NumMaterial";

  // A failure at the last average cost: its message, and every figure as it was.
  auto count = std::make_shared<int>(0);
  dm->Query2().BeforeExecute = [count](qorvan::TQORVANQuery&) {
    // Query2 writes one average cost for each material with entries, here 1 and 2, so the second
    // statement is the last write, after the balances were recalculated.
    if (++*count == 2)
      throw std::runtime_error("falha injetada");
  };
  TBoxLog log;
  {
    AnswerBoxWhenShown(log);
    TForm051 form(window.get());
    // The form ends with Accepted after a failure too; only the message tells the two outcomes
    // apart.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
  }
  dm->Query2().BeforeExecute = nullptr;
  EXPECT_EQ(log.Texts, (std::vector<QString>{
                           QString::fromUtf8("Ocorreu um erro na gravação do custo médio do material.")}));
  EXPECT_EQ(Rows(figures), (std::vector<std::string>{"1|50|9", "2|50|9", "3|50|9", "4|50|9"}));

  TForm051 form(window.get());
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form.size(), QSize(440, 121));
  // Nothing answers windows this time, so exec returns only because the form closes itself.
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(form.Label1->text(), QString::fromUtf8("Recalculando custo médio"));
  // The bar shows the last phase, average costs, with one step for each of the two materials that
  // have receipts.
  EXPECT_EQ(form.ProgressBar1->maximum(), 2);
  EXPECT_EQ(form.ProgressBar1->value(), 2);
  // 1: 40 received, 3 issued, 2 lent; (10 * 2 + 30 * 4) / 40 = 3.5. 2: 4 at 3. 3 and the deleted 4: nothing,
  // 9 kept.
  EXPECT_EQ(Rows(figures), (std::vector<std::string>{"1|35|3,5", "2|4|3", "3|0|9", "4|0|9"}));
}

} // namespace maintenance_windows_test
} // namespace quendor::testing
