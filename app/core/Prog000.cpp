/*
 * Carries the main window from creation to the end of the program. Creation claims the single
 * instance, tests the data folder, builds the ribbon, tabs and status bar, prepares the tables and
 * only then sets Created_, without which showing and activation do nothing. Each ribbon action
 * ends in RunAction, where its name leads to a specially prepared window, a tab or a modal dialog.
 * vFlag, raised by the first successful backup, switches the overlay on and stops further backup
 * attempts, while the data module's vProgramaAberto is lowered whenever all tabs are closed at
 * once.
 */
#include "app/core/Prog000.h"

#include "app/core/Prog001.h"
#include "app/core/Prog015.h"
#include "app/core/Prog016.h"
#include "app/core/Prog070.h"
#include "app/core/Prog080.h"
#include "app/core/Prog090.h"
#include "app/core/data_folder_check.h"
#include "app/core/data_module.h"
#include "app/core/data_tables.h"
#include "app/core/main_actions.h"
#include "app/core/program_end.h"
#include "app/core/scratch_query.h"
#include "app/core/shared_routines.h"
#include "app/core/single_instance.h"
#include "app/core/table_upgrade.h"
#include "app/maintenance/Prog052.h"
#include "platform/ui/action_list.h"
#include "platform/ui/document_tabs.h"
#include "platform/ui/enter_as_tab.h"
#include "platform/ui/modal_watcher.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/visual_styles.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMap>
#include <QMdiArea>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace quendor {

namespace {

// The actions whose windows the main window prepares itself (closing every tab, giving a file name or
// a table list, placing the window); every other action opens what its form registered.
const char* const kBackup = "FER_Backup";
const char* const kRestore = "FER_Restore";
const char* const kReorganise = "FER_Reordena";
const char* const kAbout = "SIS_Sobre";
const char* const kChangePassword = "FER_AlteraSenha";

// Where a run of menu items of one kind ends: inclusion, alteration, exclusion and conversion items
// stand between separators.
QString OperationKind(const QString& action) {
  // The result serves only to compare neighbouring items. A name ending in "_Conv" does not end in
  // "_Con", so it falls through to the next test and forms a kind of its own.
  for (const char* kind : {"_Inc", "_Alt", "_Exc", "_Con"})
    if (action.endsWith(kind))
      return kind;
  if (action.endsWith("_Conv") || action.endsWith("_Desf"))
    return "_Conv";
  // Searched anywhere in the name, but after the suffixes: a name that contains "Devolucao" and
  // ends in "_Inc" counts as "_Inc".
  if (action.contains("Devolucao"))
    return "_Dev";
  return "other";
}

// Shows a modal window's centre over the main window's centre.
void CentreOn(QWidget* window, const QWidget* over) {
  // The size must be settled before the offset is taken. With the main window's centre at (500,
  // 400) and a 300 x 200 window, the top left corner lands at (350, 300).
  window->adjustSize();
  const QRect frame = over->frameGeometry();
  window->move(frame.center() - QPoint(window->width() / 2, window->height() / 2));
}

// Uses the available area, which leaves out the task bar. Without a primary screen the window is
// sized but not moved.
void CentreOnScreen(QWidget* window) {
  window->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window->move(screen->availableGeometry().center() - QPoint(window->width() / 2, window->height() / 2));
}

} // namespace

TForm000::TForm000(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Form000");
  setWindowTitle("Quendor 9");
  // The client area of a 1024 x 768 screen, centred on it; a larger screen gives the same start size.
  resize(1008, 691);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  FormCreate();
}

// The data module keeps a plain pointer to this window, so it is cleared here, but only while it
// still names this one.
TForm000::~TForm000() {
  if (DMExists() && DM().MainWindow() == this)
    DM().SetMainWindow(nullptr);
}

// Gives null when creation stopped before the action list was built.
QAction* TForm000::Action(const QString& name) const {
  return Action1_ != nullptr ? Action1_->Find(name) : nullptr;
}

// The claim is made on the program folder, and its holder is kept in a member so that it outlives
// this call. On refusal the caller must stop, because the end of the program has already been
// requested.
bool TForm000::VerificaInstanciaUnica() {
  Instance_ = std::make_unique<TSingleInstance>(DM().ProgramFolder());
  if (Instance_->Acquired())
    return true;
  DM().MyMessage("Este programa já está sendo executado no seu computador.\rVeja na sua barra de tarefas.",
                 "OK", platform::TDialogType::Error, nullptr);
  EndProgram();
  return false;
}

// Every early return leaves Created_ false and the widgets unbuilt, which is why showEvent and
// FormActivate test that flag first.
void TForm000::FormCreate() {
  DM().SetMainWindow(this);
  if (!VerificaInstanciaUnica())
    return;
  // Nothing works on a folder that refuses writing: said once here, before any table is read.
  if (!DataFolderWritable(DM().ProgramFolderQ())) {
    DM().MyMessage(DataFolderReadOnlyMessage(DM().ProgramFolderQ()), "OK", platform::TDialogType::Error,
                   nullptr);
    EndProgram();
    return;
  }

  // Only informs: on an 800 x 600 screen the message appears and creation then goes on.
  if (QScreen* screen = QGuiApplication::primaryScreen();
      screen != nullptr && screen->size().width() < 1024) {
    const QSize size = screen->size();
    DM().MyMessage(
        "A resolução de vídeo mínima exigida pelo Quendor 9 é de 1024 x 768\rEste computador está com a "
        "resolução inferior ao necessário:\rLargura: " +
            QString::number(size.width()) + "\r" + "Altura: " + QString::number(size.height()) + "\r" +
            "Esta diferença poderá provocar que parte das janelas não sejam exibidas corretamente." + "\r\r" +
            "Você deseja que a janela de configuração de vídeo do windows será aberta para que possa "
            "realizar "
            "esta alteração ?",
        "OK", platform::TDialogType::Error, nullptr);
  }

  TDM& dm = DM();
  dm.vProgramaAberto = true;
  vFlag = false;
  dm.vVersao = "9.4";
  dm.vDataVersao = "Jan/2023";
  dm.vCabecalho = "Quendor " + dm.vVersao;
  setWindowTitle(dm.vCabecalho + " [" + dm.vCliente + "] ");

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Ribbon1_ = new platform::TRibbon(central, "Ribbon1");
  Action1_ = new platform::TActionList(this, "Action1");
  for (const TMainAction& action : MainActions()) {
    QAction* added =
        Action1_->Add(action.Name, QString::fromUtf8(action.Caption), QString::fromUtf8(action.Category));
    // Copied into the lambda by value because the connection outlives the loop. Going through
    // RunAction keeps the test for denied functions in one place.
    const QString name = action.Name;
    connect(added, &QAction::triggered, this, [this, name] { RunAction(name); });
  }
  // Stays hidden until FormShow finds that the settings ask for a login. The result of the look-up
  // is used untested, so the action has to be in the table added above.
  Action(kChangePassword)->setVisible(false);
  // Has to follow the loop above, since the buttons look their actions up by name.
  BuildRibbon();
  layout->addWidget(Ribbon1_);
  Tabs_ = new platform::TDocumentTabs(central, "AdvOfficeMDITabSet1");
  // The tab bar's buttons sit together at the right end of the ribbon's row of page tabs, which is
  // empty there: no line of the window's height goes to them.
  Ribbon1_->setCornerWidget(Tabs_->CreateTabButtons(Ribbon1_), Qt::TopRightCorner);
  layout->addWidget(Tabs_, 1);
  connect(Tabs_, &platform::TDocumentTabs::DocumentActivated, this, &TForm000::OnDocumentActivated);
  // A child of the tab area's viewport with no layout to size it, so PlacePicture sets its
  // geometry by hand.
  Image1_ = new QLabel(Tabs_->viewport());
  Image1_->setObjectName("Image1");
  Image1_->setAlignment(Qt::AlignCenter);
  Image1_->hide();
  setCentralWidget(central);
  Ribbon1_->SetActivePage("AdvToolBarPager11");
  BuildStatusBar();
  // The keyboard rules of the whole window, tab forms included: Enter and Down act as Tab, Up goes
  // back; grids keep their keys, a look-up combo with its list open keeps Enter.
  new platform::TEnterAsTab(this, true);

  ModalWatcher_ = new platform::TModalWatcher(this);
  Overlay_ = std::make_unique<TForm001>(this);
  connect(ModalWatcher_, &platform::TModalWatcher::ModalBegin, this, [this](QWidget* window) {
    // Before the first backup the start-up dialogs appear without dimming. The overlay is itself a
    // window, so it is kept from triggering its own display.
    if (!vFlag || window == Overlay_.get())
      return;
    Overlay_->Display();
    // The overlay goes under the modal window, never over it.
    window->raise();
  });
  // When modal windows are nested, closing an inner one leaves the overlay up; it goes only when
  // the depth is back to 0.
  connect(ModalWatcher_, &platform::TModalWatcher::ModalEnd, this, [this](QWidget*) {
    if (vFlag && ModalWatcher_->Depth() == 0)
      Overlay_->hide();
  });

  dm.OpenDataFolder();
  // The settings table stands for the whole set: without it the folder counts as new, and the
  // tables are created before the upgrade and the read below need them.
  const bool newFolder = !QFileInfo::exists(dm.ProgramFolderQ() + "T03_CONF.dat");
  if (newFolder)
    CreateMissingTables(dm);

  // The upgrade never stops the start: a table it cannot upgrade is used as it is.
  try {
    // vFlag is still false here, so the callback answers false throughout this upgrade.
    TTableUpgrade(dm, [this] { return vFlag; }).NovosCamposNasTabelas();
  } catch (...) {
  }

  qorvan::TQORVANTable& config = dm.T03_CONFIG();
  // Opened just to read the style number and closed again, because FormShow opens the same table
  // for itself.
  config.Open();
  dm.vSkin = config.FieldByName("T03_Skin").AsInteger();
  config.Close();
  {
    // Built but never shown: only its selected style is wanted, after vSkin has been filled. The
    // block frees it at once.
    TForm090 styles(this);
    platform::ApplyVisualStyle(styles.SelectedStyle());
  }
  // Set last, so a return or an exception on the way here leaves the window marked as not created.
  Created_ = true;
}

// Groups come into being when a button first names them, so the order of the button tables also
// sets the order of the groups on a page.
void TForm000::BuildRibbon() {
  QWidget* principal = Ribbon1_->AddPage("AdvToolBarPager11", "Principal");
  QWidget* reports = Ribbon1_->AddPage("AdvPage1", "Relatórios");
  QWidget* tools = Ribbon1_->AddPage("AdvToolBarPager12", "Ferramentas");
  QMap<QString, QWidget*> pages{
      {"AdvToolBarPager11", principal}, {"AdvPage1", reports}, {"AdvToolBarPager12", tools}};
  QMap<QString, QGroupBox*> groups;
  // Returns the existing group or creates it on first use. The key joins page and caption, so
  // "Sistema" on three pages gives three separate groups, one of them under "AdvPage1/Sistema".
  auto group = [&](const char* page, const char* caption) {
    const QString key = QString(page) + "/" + QString::fromUtf8(caption);
    if (!groups.contains(key))
      groups[key] = Ribbon1_->AddGroup(pages[page], QString::fromUtf8(caption));
    return groups[key];
  };
  for (const TMenuButton& button : MenuButtons()) {
    QList<QAction*> items;
    QString lastKind;
    for (const char* name : button.Actions) {
      const QString kind = OperationKind(name);
      // A null item stands for a separator. Kinds _Inc, _Inc, _Alt give two items, a separator and
      // the third item; the test for an empty list prevents a separator at the top.
      if (!items.isEmpty() && kind != lastKind)
        items << nullptr;
      lastKind = kind;
      items << Action(name);
    }
    Ribbon1_->AddMenuButton(group(button.Page, button.Group), button.Name, QString::fromUtf8(button.Caption),
                            items);
  }
  for (const TActionButton& button : ActionButtons())
    Ribbon1_->AddActionButton(group(button.Page, button.Group), button.Name, Action(button.Action));
  // The buttons of the update, the reorganisation and the style show their glyph only.
  const QMap<QString, QStyle::StandardPixmap> glyphs{{"BotaoAtualiza", QStyle::SP_BrowserReload},
                                                     {"BotaoReordena", QStyle::SP_FileDialogDetailedView},
                                                     {"BotaoSkin", QStyle::SP_DesktopIcon}};
  // Buttons are found by object name, and a name that is not on the ribbon is skipped.
  for (auto it = glyphs.begin(); it != glyphs.end(); ++it)
    if (auto* glyphButton = Ribbon1_->findChild<QToolButton*>(it.key())) {
      glyphButton->setIcon(style()->standardIcon(it.value()));
      glyphButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }

  QToolButton* help = Ribbon1_->AddButton(group("AdvToolBarPager11", "Sistema"), "MenuBotaoAjuda", "Ajuda",
                                          "Acesso ao manual do programa.");
  connect(help, &QToolButton::clicked, this,
          [] { OpenDocument(DM().ProgramFolderQ() + "Help9.exe", QString()); });
  const struct {
    const char* Page;
    const char* Name;
  } exits[] = {{"AdvToolBarPager11", "MenuBotaoSair"},
               {"AdvPage1", "MenuBotaoSair1"},
               {"AdvToolBarPager12", "MenuBotaoSair3"}};
  for (const auto& exit : exits) {
    QToolButton* button = Ribbon1_->AddButton(group(exit.Page, "Sistema"), exit.Name, "Sair",
                                              "Encerra a execução do programa.");
    // Ends through close(), so these buttons take the same path through closeEvent as the window's
    // own close button.
    connect(button, &QToolButton::clicked, this, &QWidget::close);
  }
}

// The texts are taken once at creation; nothing in this class refreshes them later.
void TForm000::BuildStatusBar() {
  StatusBar1_ = new QStatusBar(this);
  StatusBar1_->setObjectName("StatusBar1");
  const QString texts[3] = {"Pasta: " + DM().ProgramFolderQ(),
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                            QDate::currentDate().toString("dd/MM/yyyy")};
  const int widths[3] = {500, 120, 50};
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel(texts[i], StatusBar1_);
    panel->setObjectName(QString("StatusBar1_Panel%1").arg(i));
    panel->setMinimumWidth(widths[i]);
    StatusBar1_->addWidget(panel);
  }
  setStatusBar(StatusBar1_);
}

void TForm000::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Show events come again, for instance after the window was hidden, but the start-up must run
  // once, and not at all after a stopped creation.
  if (Shown_ || !Created_)
    return;
  Shown_ = true;
  // The first showing runs inside the main loop, so a login refused there can end it.
  QTimer::singleShot(0, this, [this] {
    // Whatever the start-up raises, it is over when this block is left.
    struct TStartUpScope {
      TForm000& Window;
      // While this flag is up, changeEvent ignores activations. The login and other dialogs move
      // the activation back and forth, which would otherwise queue a backup before the start-up
      // reaches it.
      explicit TStartUpScope(TForm000& window) : Window(window) { Window.StartUpRunning_ = true; }
      // Runs on an exception too. The flag falls before the signal, so a slot already sees the
      // start-up as finished.
      ~TStartUpScope() {
        Window.StartUpRunning_ = false;
        emit Window.StartUpDone();
      }
    } scope(*this);
    // A refused login requests the end of the program in here, and the backup is then skipped.
    FormShow();
    if (!ProgramEndRequested())
      FormActivate();
  });
}

void TForm000::FormShow() {
  // The weekly reorganisation runs first, while no tab is open yet.
  TForm052(this).FormCreate();
  // The settings table stays open from the login question to the settings read after it.
  qorvan::TQORVANTable& config = DM().T03_CONFIG();
  config.Open();
  // The destructor closes the table on every way out, including the return after a refused login
  // and an exception.
  struct TCloseTable {
    qorvan::TQORVANTable& Table;
    ~TCloseTable() { Table.Close(); }
  } closeConfig{config};
  if (config.FieldByName("T03_PedeSenha2").AsBoolean()) {
    Action(kChangePassword)->setVisible(true);
    bool loggedIn = false;
    {
      // The block destroys the login window before the outcome is acted on.
      TForm070 login(this);
      login.exec();
      loggedIn = login.LoggedIn();
    }
    if (!loggedIn) {
      // The login may have requested the end already; it is not requested twice.
      if (!ProgramEndRequested())
        EndProgram();
      return;
    }
    ApplyDeniedFunctions();
  } else {
    TForm080 about(this);
    CentreOnScreen(&about);
    about.exec();
  }
  LoadSettings(config);
  // Lets pending layout and resize events run first, so PlacePicture reads the tab area's settled
  // size.
  QCoreApplication::processEvents();
  ShowPicture();
}

// Denials are matched by caption, not by action name: changing a caption in the action table
// detaches it from the rows stored for it. A disabled action is also refused by RunAction.
void TForm000::ApplyDeniedFunctions() {
  qorvan::TQORVANQuery& query = DM().Query1();
  FillQuery(query, {"Select * From T02_ACES Where T02_NumUsuario = :P00"});
  Param(query, 0).SetAsInteger(DM().vNumUsuario);
  query.Open();
  for (query.First(); !query.Eof(); query.Next())
    Action1_->DisableByCaption(QString::fromStdString(query.FieldByName("T02_Acao").AsString()));
}

// The table must be open on its record; the caller opens and closes it. The values go into the
// data module, where the other screens find them.
void TForm000::LoadSettings(qorvan::TQORVANTable& config) {
  TDM& dm = DM();
  dm.vMargemSuperior = config.FieldByName("T03_MarSup").AsInteger();
  dm.vRodape = QString::fromStdString(config.FieldByName("T03_Rodape").AsString());
  dm.vArqFoto = QString::fromStdString(config.FieldByName("T03_ArqFoto").AsString());
  dm.vCasasDecVal = config.FieldByName("T03_CasasDecV").AsInteger();
  dm.vCasasDecQtd = config.FieldByName("T03_CasasDecQ").AsInteger();
  dm.vPastaAlternat = QString::fromStdString(config.FieldByName("T03_PastaBackup").AsString());
  dm.vCheckRelat = config.FieldByName("T03_Relatorio").AsBoolean();
  dm.vAvisoEstMin = config.FieldByName("T03_AvisoEstMin").AsBoolean();
  // Kept in no mirror but acted on at once, so the shortcut is requested at each start while the
  // option is set.
  const bool shortcut = config.FieldByName("T03_CriarIcone").AsBoolean();
  if (shortcut)
    CreateDesktopShortcut("Quendor 9");
}

void TForm000::ShowPicture() {
  // A name of blanks only counts as none. "foto1.jpg" is accepted, while "fotos/foto1.jpg" hides
  // the picture.
  const QString name = DM().vArqFoto.trimmed();
  // The picture is a plain file name inside the data folder.
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == "..") {
    Image1_->hide();
    return;
  }
  QPixmap picture;
  // A missing or unreadable picture is no reason to disturb the start, so the label is hidden
  // without a message.
  if (!picture.load(DM().ProgramFolderQ() + name)) {
    Image1_->hide();
    return;
  }
  Image1_->setPixmap(picture);
  PlacePicture();
  Image1_->show();
}

// The pointers can be null because resizeEvent does not look at Created_.
void TForm000::PlacePicture() {
  if (Image1_ != nullptr && Tabs_ != nullptr)
    Image1_->setGeometry(Tabs_->viewport()->rect());
}

void TForm000::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  PlacePicture();
}

// Makes the automatic backup by calling the form's OK handler directly, without showing the
// dialog. Does nothing once a backup has succeeded.
void TForm000::FormActivate() {
  if (vFlag || !Created_)
    return;
  QCoreApplication::processEvents();
  try {
    TForm015 backup(this);
    backup.frArquivo->setText(TForm015::BackupFileName(QDate::currentDate()));
    // Has to be set before the handler below runs.
    backup.vBackupAutomatico = true;
    backup.BotaoOKClick();
    // Reached only when the handler returned without an exception; otherwise vFlag stays false and
    // a later activation tries again.
    vFlag = true;
  } catch (const std::exception& error) {
    // The exception may have left a busy cursor set; it is taken back before the message waits for
    // the user.
    QApplication::restoreOverrideCursor();
    DM().MyMessage(DatabaseAccessMessage(error), "OK", platform::TDialogType::Error, nullptr);
  }
}

// The attempt is queued so that it runs after the activation event is done. If two are queued and
// the first succeeds, the second returns at FormActivate's test of vFlag.
void TForm000::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Every later activation tries the daily backup again until one has worked.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && Shown_ && !vFlag && !StartUpRunning_ &&
      !ProgramEndRequested())
    QTimer::singleShot(0, this, [this] { FormActivate(); });
}

// The specially prepared names are tested before the form registry, so they win over an entry of
// the same name.
void TForm000::RunAction(const QString& name) {
  QAction* action = Action(name);
  // A denied function stays denied whoever asks for it.
  if (action == nullptr || !action->isEnabled())
    return;
  if (name == kBackup) {
    RunWithTabsClosed([this] {
      TForm015 backup(this);
      backup.frArquivo->setText(TForm015::BackupFileName(QDate::currentDate()));
      backup.exec();
    });
    return;
  }
  if (name == kRestore) {
    RunWithTabsClosed([this] {
      TForm016 restore(this);
      // A table named "X" goes into the list as "X.dat". The list must be complete before the
      // dialog runs.
      for (const QString& table : DataTableNames())
        restore.vListaTabelas << table + ".dat";
      restore.exec();
    });
    return;
  }
  if (name == kAbout) {
    TForm080 about(this);
    CentreOn(&about, this);
    about.exec();
    return;
  }
  // An action for which no form is registered does nothing, without a message.
  const TFormEntry* entry = FindForm(name);
  if (entry == nullptr)
    return;
  // The window comes from the registry like any other, but it runs with every tab closed.
  if (name == kReorganise) {
    RunWithTabsClosed([this, entry] { OpenModal(entry->Create); });
    return;
  }
  // The action's text becomes the tab's title, and the title identifies the tab: two actions with
  // the same text would share one.
  if (entry->OpenAs == TOpenAs::Tab)
    AbreFormularioNaAba(action->text(), entry->Create);
  else
    OpenModal(entry->Create);
}

// The window belongs to this call and is freed when the dialog ends, also on an exception,
// although the main window is its parent.
void TForm000::OpenModal(const TFormFactory& create) {
  std::unique_ptr<QWidget> window = create(this);
  auto* dialog = qobject_cast<QDialog*>(window.get());
  // A plain widget would be destroyed on return without having been shown, so a wrong registration
  // fails loudly instead.
  if (dialog == nullptr)
    throw std::logic_error("a modal action's window must be a dialog: " + window->objectName().toStdString());
  dialog->exec();
}

// The factory is captured by reference, so the lambda is valid only during this call and must not
// be stored.
QWidget* TForm000::AbreFormularioNaAba(const QString& caption, const TFormFactory& create) {
  return Tabs_->OpenInTab(caption, [&create] { return create(nullptr); });
}

// Other widgets and a null form are passed over. When the data module reports a held activation
// for the form, its FormActivate is not run here.
void TForm000::OnDocumentActivated(QWidget* form) {
  auto* appForm = qobject_cast<TAppForm*>(form);
  if (appForm == nullptr || DM().TakeHeldActivation(appForm))
    return;
  appForm->FormActivate();
}

// The flag goes down before the tabs close, so a closing form can tell this from a single tab
// being closed. The function is run before returning, so callers may capture locals.
void TForm000::RunWithTabsClosed(const std::function<void()>& run) {
  DM().vProgramaAberto = false;
  Tabs_->CloseAll();
  try {
    run();
  } catch (...) {
    // The flag is restored before the exception travels on to the caller.
    DM().vProgramaAberto = true;
    throw;
  }
  DM().vProgramaAberto = true;
}

void TForm000::closeEvent(QCloseEvent* event) {
  // Whatever a tab does while it closes, the program ends.
  DM().vProgramaAberto = false;
  // Tabs go before the database, since a closing form may still use it. Separate try blocks make
  // sure that a failure among the tabs does not keep the database from being closed.
  try {
    Tabs_->CloseAll();
  } catch (...) {
  }
  try {
    DM().Database1().Close();
  } catch (...) {
  }
  event->accept();
  // The overlay is a top-level window without a parent, so it would not disappear along with the
  // main window.
  if (Overlay_)
    Overlay_->hide();
  EndProgram();
}

} // namespace quendor
