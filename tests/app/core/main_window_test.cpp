// The main window through its real start: a new data folder gets its tables, the presentation or the
// login shows, denied functions grey out, the daily backup runs once a day, actions open their forms
// in tabs (one per caption) or as modal windows, and a second copy of the program is refused.

#include "app/core/Prog000.h"
#include "app/core/app_form.h"
#include "app/core/form_registry.h"
#include "app/core/program_end.h"
#include "app/core/single_instance.h"
#include "platform/ui/action_list.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/ribbon.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/maintenance/maintenance_test_support.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QToolButton>
#include <optional>
#include <unistd.h>

namespace quendor::testing {
namespace main_window_test {

QString TodaysBackup() {
  return "b9QN-" + QDate::currentDate().toString("yyyy-MM-dd") + ".bkp";
}

// The text of the automatic backup's success box for today's file in `folder`.
QString DailyBackupText(const QString& folder) {
  return "Backup diário realizado com sucesso.\r\rO nome do arquivo gerado foi " + TodaysBackup() +
         "\rNa pasta " + folder +
         "\r\rCopie este arquivo para um pendrive para se prevenir\rde qualquer problema que possa "
         "ocorrer\r\rÉ sua responsabilidade manter uma cópia do backup em outro local";
}

// A tab form for actions whose real forms come with later windows: it counts its activations.
class TProbeForm : public TAppForm {
public:
  explicit TProbeForm(QWidget* parent) : TAppForm(parent) {
    setObjectName("ProbeForm");
    OnActivate = [this] { ++Activations; };
  }
  int Activations = 0;
};

// Registers a form for an action for the life of the object, then puts back what was there.
class TTemporaryForm {
public:
  TTemporaryForm(const QString& action, TOpenAs openAs, TFormFactory create) : Action_(action) {
    if (const TFormEntry* entry = FindForm(action))
      Previous_ = *entry;
    RegisterForm(action, openAs, std::move(create));
  }
  ~TTemporaryForm() {
    if (Previous_)
      RegisterForm(Action_, Previous_->OpenAs, Previous_->Create);
    else
      RegisterForm(Action_, TOpenAs::Tab, [](QWidget*) { return std::unique_ptr<QWidget>(); });
  }

private:
  QString Action_;
  std::optional<TFormEntry> Previous_;
};

class MainWindowTest : public MainWindowFixture {
protected:
  // Runs `sql` with a query of the test's own on the data folder.
  void Exec(const std::string& sql) { ExecSql(*dm, sql); }
  int Count(const std::string& sql) { return std::stoi(SqlRows(*dm, sql).at(0)); }
};

TEST_F(MainWindowTest, FirstStartCreatesTheTablesShowsThePresentationAndMakesTheDailyBackup) {
  // The new folder has no date of a weekly reorganisation: it runs before the presentation, its
  // windows closing themselves.
  FreshFolder = true;
  TBoxLog log;
  {
    TModalWatch watch([](QWidget* modal, int) {
      if (modal->objectName() == "Form080")
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    Start({});
    ASSERT_FALSE(watch.Names().empty());
    EXPECT_EQ(watch.Names().front(), "Form052");
    EXPECT_NE(std::find(watch.Names().begin(), watch.Names().end(), "Form080"), watch.Names().end());
    log.Texts = watch.Boxes();
  }
  EXPECT_EQ(SqlRows(*dm, "Select T03_UltReordena From T03_CONF"),
            std::vector<std::string>{QDate::currentDate().toString("dd/MM/yyyy").toStdString()});

  for (const QString& table : DataTableNames())
    EXPECT_TRUE(QFileInfo::exists(Folder() + table + ".dat")) << table.toStdString();
  EXPECT_EQ(Count("Select Count(*) From T03_CONF"), 1);
  EXPECT_EQ(Count("Select Count(*) From T01_USUA"), 0);
  EXPECT_EQ(QSettings(Folder() + "Quendor9.ini", QSettings::IniFormat).value("INDICE/Local").toInt(), 9);

  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_EQ(log.Texts[0], DailyBackupText(Folder() + "Backup"));
  EXPECT_TRUE(QFileInfo::exists(Folder() + "Backup/" + TodaysBackup()));
  EXPECT_TRUE(window->vFlag);

  EXPECT_EQ(window->windowTitle(), "Quendor 9.4 [] ");
  EXPECT_EQ(dm->vCabecalho, "Quendor 9.4");
  EXPECT_EQ(window->Ribbon1()->tabText(window->Ribbon1()->currentIndex()), "Principal");
  auto* status = window->findChild<QStatusBar*>("StatusBar1");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->findChild<QLabel*>("StatusBar1_Panel0")->text(), "Pasta: " + Folder());
  EXPECT_EQ(status->findChild<QLabel*>("StatusBar1_Panel2")->text(),
            QDate::currentDate().toString("dd/MM/yyyy"));
  EXPECT_EQ(window->Action1()->Actions().size(), 119);
  EXPECT_FALSE(window->Action("FER_AlteraSenha")->isVisible());
  // Settings of the new folder reach the data module.
  EXPECT_EQ(dm->vCasasDecVal, 2);
  EXPECT_EQ(dm->vCasasDecQtd, 2);
  EXPECT_TRUE(dm->vAvisoEstMin);
  EXPECT_TRUE(dm->vCheckRelat);

  // What a person sees, kept beside the suite.
  QDir().mkpath(QUENDOR_APP_OUTPUT_DIR);
  EXPECT_TRUE(window->grab().save(QString(QUENDOR_APP_OUTPUT_DIR) + "/main_window.png"));
}

TEST_F(MainWindowTest, ASecondStartOnTheSameDayMakesNoBackupAndChangesNoTable) {
  PrepareFolder();
  TBoxLog first;
  Start({Presentation(), Box(first)});
  window.reset();
  const QByteArray backup = [&] {
    QFile file(Folder() + "Backup/" + TodaysBackup());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
  }();
  ASSERT_FALSE(backup.isEmpty());

  TBoxLog second;
  Start({Presentation()});
  EXPECT_TRUE(second.Texts.empty());
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QFile again(Folder() + "Backup/" + TodaysBackup());
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  EXPECT_EQ(again.readAll(), backup);
}

TEST_F(MainWindowTest, AnActionOpensItsTabOncePerCaptionAndTwoActionsOpenTwoTabs) {
  TTemporaryForm groups("CAD_Grupos_Inc", TOpenAs::Tab,
                        [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  TTemporaryForm employees("CAD_Funcionario_Inc", TOpenAs::Tab,
                           [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  TBoxLog log;
  Start({Presentation(), Box(log)});

  // Through the ribbon as a person would: the menu of the button, then its item.
  auto* button = window->Ribbon1()->findChild<QToolButton*>("MenuBotaoGrupos");
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  QStringList items;
  for (QAction* item : button->menu()->actions())
    items << (item->isSeparator() ? QString("-") : item->text());
  EXPECT_EQ(items, QStringList({"Inclusão do Grupo de Materiais", "-", "Alteração do Grupo de Materiais", "-",
                                "Exclusão do Grupo de Materiais"}));
  button->menu()->actions().first()->trigger();
  window->Action("CAD_Grupos_Inc")->trigger();
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions(), QStringList({"Inclusão do Grupo de Materiais"}));

  window->Action("CAD_Funcionario_Inc")->trigger();
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions(),
            QStringList({"Inclusão do Grupo de Materiais", "Inclusão de Funcionários"}));
  window->Action("CAD_Grupos_Inc")->trigger();
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->ActiveDocument()->windowTitle(), "Inclusão do Grupo de Materiais");
  EXPECT_EQ(window->AdvOfficeMDITabSet1()->Captions().size(), 2);
}

// The main window coming back to the front after a message box must not run the activation work of
// the form that asked; a later activation (another tab chosen and this one again) runs it.
TEST_F(MainWindowTest, TheActivationAfterAMessageBoxDoesNotRunTheFormsHandler) {
  TTemporaryForm groups("CAD_Grupos_Inc", TOpenAs::Tab,
                        [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  TTemporaryForm employees("CAD_Funcionario_Inc", TOpenAs::Tab,
                           [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  TBoxLog log;
  Start({Presentation(), Box(log)});
  window->Action("CAD_Grupos_Inc")->trigger();
  auto* form = dynamic_cast<TProbeForm*>(window->AdvOfficeMDITabSet1()->ActiveDocument());
  ASSERT_NE(form, nullptr);
  const int before = form->Activations;

  // The window system takes the main window to the back for the box and gives it the front again.
  auto reactivate = [this] {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(window.get(), &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window.get(), &activate);
  };
  AnswerNextBox(log, QMessageBox::Ok);
  EXPECT_EQ(dm->MyMessage("Teste", "OK", platform::TDialogType::Information, form), platform::kResultOK);
  reactivate();
  EXPECT_EQ(form->Activations, before);
  ASSERT_TRUE(form->OnActivate) << "the box gave the handler back";

  // Only the activation that follows the box is held: the next one runs the handler.
  reactivate();
  EXPECT_EQ(form->Activations, before + 1);
  window->Action("CAD_Funcionario_Inc")->trigger();
  window->Action("CAD_Grupos_Inc")->trigger();
  EXPECT_EQ(form->Activations, before + 2);
}

TEST_F(MainWindowTest, ModalActionsOpenTheirWindowsAndFreeThemAfterwards) {
  TBoxLog log;
  Start({Presentation(), Box(log)});
  // The settings window proposes this picture when none is set; present, it opens without a message.
  QPixmap picture(20, 20);
  picture.fill(Qt::blue);
  ASSERT_TRUE(picture.save(Folder() + "foto1.jpg", "JPG"));
  struct Case {
    const char* Action;
    const char* Window;
  };
  for (const Case& c : {Case{"SIS_Configura", "Form010"}, Case{"SIS_Skin", "Form090"},
                        Case{"SIS_Sobre", "Form080"}, Case{"FER_Restore", "Form016"}}) {
    SCOPED_TRACE(c.Action);
    QPointer<QWidget> shown;
    TModalScript script({Window(c.Window, [&](QWidget* modal) {
      shown = modal;
      QTest::keyClick(modal, Qt::Key_Escape);
    })});
    window->Action(c.Action)->trigger();
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_TRUE(shown.isNull()) << "the window was not freed";
  }
}

TEST_F(MainWindowTest, BackupByHandClosesEveryTabFirst) {
  TTemporaryForm groups("CAD_Grupos_Inc", TOpenAs::Tab,
                        [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  TBoxLog log;
  Start({Presentation(), Box(log)});
  window->Action("CAD_Grupos_Inc")->trigger();
  ASSERT_EQ(window->AdvOfficeMDITabSet1()->Captions().size(), 1);

  bool tabsOpenMeanwhile = true;
  bool programOpenMeanwhile = true;
  QString proposedName;
  TModalScript script({Window("Form015", [&](QWidget* modal) {
    tabsOpenMeanwhile = !window->AdvOfficeMDITabSet1()->Captions().isEmpty();
    programOpenMeanwhile = dm->vProgramaAberto;
    if (auto* name = modal->findChild<QLineEdit*>("frArquivo"))
      proposedName = name->text();
    modal->close();
  })});
  window->Action("FER_Backup")->trigger();
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_FALSE(tabsOpenMeanwhile);
  EXPECT_FALSE(programOpenMeanwhile);
  EXPECT_TRUE(dm->vProgramaAberto);
  EXPECT_EQ(proposedName, TodaysBackup());
}

TEST_F(MainWindowTest, ModalActionsShowTheOverlayOnceTheFirstActivationIsDone) {
  TBoxLog log;
  Start({Presentation(), Box(log)});
  bool overlayShown = false;
  TModalScript script({Window("Form080", [&](QWidget* modal) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == "Form001")
        overlayShown = top->isVisible();
    QTest::keyClick(modal, Qt::Key_Escape);
  })});
  window->Action("SIS_Sobre")->trigger();
  EXPECT_EQ(script.Remaining(), 0u);
  EXPECT_TRUE(overlayShown);
}

TEST_F(MainWindowTest, LoginAppliesTheUsersDeniedFunctionsExactly) {
  PrepareFolder();
  Exec("Update T03_CONF Set T03_PedeSenha2 = True");
  Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha, T01_Desativado) Values ('MARIA', 'SEGREDO', False)");
  const int user = Count("Select T01_NumUsuario From T01_USUA");
  for (const char* denied : {"Exclusão de Materiais", "Registro de Inventário", "Exclusão  de Materiais"})
    Exec("Insert Into T02_ACES (T02_NumUsuario, T02_Acao, T02_Acesso) Values (" + std::to_string(user) +
         ", '" + denied + "', 'N')");

  bool overlayDuringLogin = true;
  TBoxLog log;
  Start({Window("Form070",
                [&](QWidget* modal) {
                  overlayDuringLogin = false;
                  for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == "Form001" && top->isVisible())
                      overlayDuringLogin = true;
                  TypeText(modal->findChild<QLineEdit*>("frNome"), "maria");
                  TypeText(modal->findChild<QLineEdit*>("frSenha"), "segredo");
                  modal->findChild<QPushButton*>("BotaoOK")->click();
                }),
         Box(log)});

  EXPECT_FALSE(ProgramEndRequested());
  EXPECT_FALSE(overlayDuringLogin);
  EXPECT_EQ(dm->vNumUsuario, user);
  EXPECT_EQ(dm->vUsuario, "MARIA");
  EXPECT_TRUE(window->Action("FER_AlteraSenha")->isVisible());
  QStringList disabled;
  for (QAction* action : window->Action1()->Actions())
    if (!action->isEnabled())
      disabled << action->objectName();
  disabled.sort();
  EXPECT_EQ(disabled, QStringList({"CAD_Material_Exc", "REL5_Inventario"}));

  // A denied action opens nothing, even when asked for directly.
  TTemporaryForm probe("CAD_Material_Exc", TOpenAs::Tab,
                       [](QWidget* parent) { return std::make_unique<TProbeForm>(parent); });
  window->RunAction("CAD_Material_Exc");
  window->Action("CAD_Material_Exc")->trigger();
  EXPECT_TRUE(window->AdvOfficeMDITabSet1()->Captions().isEmpty());
}

TEST_F(MainWindowTest, ThreeRefusedLoginsEndTheProgramWithoutABackup) {
  PrepareFolder();
  Exec("Update T03_CONF Set T03_PedeSenha2 = True");
  Exec("Insert Into T01_USUA (T01_Usuario, T01_Senha, T01_Desativado) Values ('MARIA', 'SEGREDO', False)");
  TBoxLog log;
  auto wrongTry = [](QWidget* modal) {
    auto* name = modal->findChild<QLineEdit*>("frNome");
    name->clear();
    TypeText(name, "MARIA");
    auto* password = modal->findChild<QLineEdit*>("frSenha");
    password->clear();
    TypeText(password, "ERRADA");
    modal->findChild<QPushButton*>("BotaoOK")->click();
  };
  // The login stays open across its refusals; each refusal's box is answered, then the next try.
  TModalScript script({Window("Form070", [&](QWidget* modal) {
    QPointer<QWidget> login = modal;
    for (int attempt = 0; attempt < 3 && login; ++attempt) {
      if (attempt < 2)
        AnswerNextBox(log, QMessageBox::Ok);
      wrongTry(login);
    }
  })});
  window = std::make_unique<TForm000>();
  QSignalSpy done(window.get(), &TForm000::StartUpDone);
  window->show();
  ASSERT_TRUE(done.wait(20000));
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_EQ(log.Texts, std::vector<QString>(2, "Usuário inexistente ou senha inválida."));
  EXPECT_FALSE(QFileInfo::exists(Folder() + "Backup/" + TodaysBackup()));
  EXPECT_FALSE(window->vFlag);
}

TEST_F(MainWindowTest, ASecondCopyIsRefusedAndTouchesNoTable) {
  TSingleInstance first(Folder().toStdString());
  ASSERT_TRUE(first.Acquired());
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  window = std::make_unique<TForm000>();
  EXPECT_FALSE(window->Created());
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_EQ(log.Texts,
            std::vector<QString>{
                "Este programa já está sendo executado no seu computador.\rVeja na sua barra de tarefas."});
  EXPECT_TRUE(QDir(Folder()).entryList({"*.dat"}, QDir::Files).isEmpty());
}

// Makes a folder and the files in it refuse writing for the life of the object. Tests run as root,
// whom permission bits do not stop: the immutable attribute does (where the file system has it); for
// another user the permission bits suffice.
class TReadOnlyFolder {
public:
  explicit TReadOnlyFolder(const QString& folder) : Folder_(folder) {
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
      Files_ << entry.filePath();
    if (::geteuid() != 0) {
      for (const QString& file : Files_)
        QFile::setPermissions(file, QFile::ReadOwner);
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
      Made_ = true;
    } else {
      Made_ = Attribute("+i");
    }
  }
  ~TReadOnlyFolder() {
    if (::geteuid() != 0) {
      QFile::setPermissions(Folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
      for (const QString& file : Files_)
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    } else {
      Attribute("-i");
    }
  }
  bool Made() const { return Made_; }

private:
  bool Attribute(const QString& change) {
    return QProcess::execute("chattr", QStringList{change, Folder_} + Files_) == 0;
  }

  QString Folder_;
  QStringList Files_;
  bool Made_ = false;
};

TEST_F(MainWindowTest, AFolderThatCannotBeWrittenIsSaidOnceAtStartAndNoWindowOpens) {
  PrepareFolder();
  TReadOnlyFolder readOnly(Folder());
  if (!readOnly.Made())
    GTEST_SKIP() << "the folder cannot be made read-only here (no chattr)";
  {
    QFile probe(Folder() + "probe.dat");
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the folder still takes new files";
  }
  TBoxLog log;
  AnswerNextBox(log, QMessageBox::Ok);
  window = std::make_unique<TForm000>();
  EXPECT_FALSE(window->Created());
  EXPECT_TRUE(ProgramEndRequested());
  EXPECT_EQ(log.Texts, std::vector<QString>{QString::fromUtf8("Não é possível gravar na pasta de dados ") +
                                            QDir::cleanPath(Folder()) +
                                            QString::fromUtf8("\rVerifique as permissões de acesso desta "
                                                              "pasta e execute o programa novamente.")});
  for (const QString& text : log.Texts)
    EXPECT_FALSE(text.contains("11013")) << text.toStdString();
}

TEST_F(MainWindowTest, AMissingPictureShowsNothingAndAPictureInTheFolderIsShown) {
  PrepareFolder();
  Exec("Update T03_CONF Set T03_ArqFoto = 'naoexiste.jpg'");
  TBoxLog log;
  Start({Presentation(), Box(log)});
  EXPECT_FALSE(window->Image1()->isVisible());
  // The daily backup's box is the only one: a missing picture says nothing.
  ASSERT_EQ(log.Texts.size(), 1u);
  EXPECT_TRUE(log.Texts[0].startsWith("Backup diário realizado com sucesso."));
  window.reset();

  QPixmap picture(40, 30);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(Folder() + "paisagem.png"));
  Exec("Update T03_CONF Set T03_ArqFoto = 'paisagem.png'");
  Start({Presentation()});
  EXPECT_TRUE(window->Image1()->isVisible());
}

// A folder of an earlier release: the start gives its tables the later columns with their defaults
// and the Portuguese locale, reads the settings through them, and a second start changes no file.
TEST_F(MainWindowTest, TheStartUpgradesTablesOfAnEarlierReleaseOnceAndUsesTheirNewSettings) {
  dm->OpenDataFolder();
  Exec("Create Table T03_CONF (T03_Rodape VARCHAR(60), T03_MarSup INTEGER Locale Code 1033)");
  Exec("Insert Into T03_CONF (T03_Rodape, T03_MarSup) Values ('RODAPE ANTIGO', 15)");
  Exec("Create Table T06_GRUP (T06_NumGrupo AUTOINC, T06_NomeGrupo VARCHAR(30), T06_Exclusao DATE, "
       "Primary Key (T06_NumGrupo) Locale Code 1033)");
  Exec("Insert Into T06_GRUP (T06_NomeGrupo) Values ('FERRAMENTAS')");
  CreateMissingTables(*dm);

  // The earlier release's settings have no date of a weekly reorganisation: it runs before the
  // presentation, its windows closing themselves, so a watch answers whatever comes to the front.
  {
    TModalWatch watch([](QWidget* modal, int) {
      if (modal->objectName() == "Form080")
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    Start({});
    EXPECT_EQ(watch.Names().front(), "Form052");
  }
  EXPECT_EQ(dm->vRodape, "RODAPE ANTIGO");
  EXPECT_EQ(dm->vMargemSuperior, 15);
  EXPECT_EQ(dm->vCasasDecVal, 2);
  EXPECT_EQ(dm->vCasasDecQtd, 2);
  EXPECT_TRUE(dm->vAvisoEstMin);
  EXPECT_EQ(Count("Select Count(*) From T06_GRUP Where T06_Desativado = False"), 1);
  for (const char* table : {"T03_CONF", "T06_GRUP"}) {
    qorvan::TQORVANTable component;
    component.SetTableName((Folder() + table + ".dat").toStdString());
    EXPECT_EQ(component.LocaleID(), 1046) << table;
  }
  window.reset();

  auto digest = [this](const char* table) {
    QFile file(Folder() + table + ".dat");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  };
  const QByteArray settings = digest("T03_CONF");
  const QByteArray groups = digest("T06_GRUP");
  Start({Presentation()});
  window.reset();
  EXPECT_EQ(digest("T03_CONF"), settings);
  EXPECT_EQ(digest("T06_GRUP"), groups);
}

TEST(NarrowScreen, TheResolutionMessageShowsOnceAndTheStartGoesOn) {
  if (QGuiApplication::primaryScreen()->size().width() >= 1024)
    GTEST_SKIP() << "runs on the 1000-pixel screen of app_narrow_screen";
  SetProgramEndAction([] {});
  qorvan::test::TempDir folder;
  {
    TDM dm(folder.Path().string());
    TBoxLog log;
    AnswerNextBox(log, QMessageBox::Ok);
    TForm000 window;
    EXPECT_TRUE(window.Created());
    ASSERT_EQ(log.Texts.size(), 1u);
    EXPECT_EQ(
        log.Texts[0],
        "A resolução de vídeo mínima exigida pelo Quendor 9 é de 1024 x 768\rEste computador está com a "
        "resolução inferior ao necessário:\rLargura: 1000\rAltura: 700\rEsta diferença poderá provocar que "
        "parte das janelas não sejam exibidas corretamente.\r\rVocê deseja que a janela de configuração de "
        "vídeo do windows será aberta para que possa realizar esta alteração ?");
  }
  SetProgramEndAction(nullptr);
}

} // namespace main_window_test
} // namespace quendor::testing
