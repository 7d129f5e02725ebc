#pragma once

// TDM, the application's data module: created before any window and alive until the program ends. It
// owns the database session and database through which every form reaches the tables of the data
// folder, the component on the settings table, the four scratch queries and the eight look-up queries,
// and the application-wide state (logged-in user, version texts, mirrors of the settings). It also
// gives the program's only message box and fills the look-up lists.
//
// One per process, reached through DM() between its construction and destruction. UI thread only. The
// scratch queries are plain shared objects with roles (Query0 settings, upgrade, login, maintenance and
// reports; Query1 controllers, look-ups and small updates; Query2 the result lists of the alteration
// and exclusion screens; QueryR the searches of the look-up dialogs): two uses that overlap take
// different queries.

#include "app/core/app_form.h"
#include "engine/components/database.h"
#include "engine/components/query.h"
#include "engine/components/session.h"
#include "engine/components/table.h"
#include "platform/data/component.h"
#include "platform/ui/message_box.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <string>

namespace quendor {

class TDM : public platform::TComponent {
public:
  // `dataFolder` is the folder of the tables; the module makes sure Quendor9.ini exists there.
  explicit TDM(const std::string& dataFolder);
  ~TDM() override;

  // The data folder with a trailing '/': every file of the program is found from it.
  const std::string& ProgramFolder() const { return ProgramFolder_; }
  QString ProgramFolderQ() const { return QString::fromStdString(ProgramFolder_); }
  // Quendor9.ini in the data folder.
  QString SettingsFile() const;

  qorvan::TQORVANSession& Session1() { return *Session1_; }
  qorvan::TQORVANDatabase& Database1() { return *Database1_; }
  qorvan::TQORVANTable& T03_CONFIG() { return *T03_CONFIG_; }
  qorvan::TQORVANQuery& Query0() { return *Query0_; }
  qorvan::TQORVANQuery& Query1() { return *Query1_; }
  qorvan::TQORVANQuery& Query2() { return *Query2_; }
  qorvan::TQORVANQuery& QueryR() { return *QueryR_; }
  qorvan::TQORVANQuery& LookupGrupo_Inc() { return *Lookups_[0]; }
  qorvan::TQORVANQuery& LookupGrupo_Alt() { return *Lookups_[1]; }
  qorvan::TQORVANQuery& LookUpFunc_Inc() { return *Lookups_[2]; }
  qorvan::TQORVANQuery& LookUpFunc_Alt() { return *Lookups_[3]; }
  qorvan::TQORVANQuery& LookupFornec_Inc() { return *Lookups_[4]; }
  qorvan::TQORVANQuery& LookupFornec_Alt() { return *Lookups_[5]; }
  qorvan::TQORVANQuery& LookupCC_Inc() { return *Lookups_[6]; }
  qorvan::TQORVANQuery& LookupCC_Alt() { return *Lookups_[7]; }

  // Points the database and the session at the data folder and opens them: the database is
  // disconnected, the session deactivated, given automatic naming, activated, and the database
  // connected again. The session keeps the engine's private temporary folder for its temporary tables
  // (query results): in the data folder, those of a copy that was killed would stay there for good.
  void OpenDataFolder();

  // Shows `message` modally over the main window and returns the button pressed: kResultOK (1),
  // kResultYes (6) or kResultNo (7). `buttons` "OK" in any case gives one OK button, anything else Yes
  // and No. When `form` is a tab form (TAppForm), its activation handler is held off while the box is
  // shown and while the main window comes back to the front after it. `form` may be null or a dialog.
  int MyMessage(const QString& message, const QString& buttons, platform::TDialogType type, QWidget* form);

  // Opens, or refreshes, the look-up query of `key` ("IncluiGrupo", "AlteraGrupo", "IncluiFuncionario",
  // "AlteraFuncionario", "IncluiFornec", "AlteraFornec", "IncluiCC", "AlteraCC"); any other key does
  // nothing. Engine failures reach the caller.
  void PreencheDBlookup(const std::string& key);

  // The window message boxes are centred on (the main window, once it exists).
  void SetMainWindow(QWidget* window) { MainWindow_ = window; }
  QWidget* MainWindow() const { return MainWindow_; }

  // True while the activation that follows a message box must not run the form's handler; the main
  // window asks before running a form's activation, and the answer is given once.
  bool TakeHeldActivation(TAppForm* form);
  // Holds off the activation that follows a modal window of `form` closing (a box, a search dialog),
  // as TakeHeldActivation answers it.
  void HoldActivation(TAppForm* form);

  // Application-wide state.
  bool vProgramaAberto = false;
  bool vAvisoEstMin = false;
  bool vCheckRelat = false;
  int vMargemSuperior = 0;
  int vCasasDecVal = 0;
  int vCasasDecQtd = 0;
  QString vRodape;
  QString vPastaAlternat;
  QString vArqFoto;
  int vSkin = 0;
  int vNumUsuario = 0;
  QString vUsuario;
  int vConsulta1 = 0;
  QString vVersao;
  QString vDataVersao;
  QString vCabecalho;
  QString vCliente;

  // The remote password of Session1 (used only by remote sessions; the application's session is
  // local). A setting of Quendor9.ini ([Remoto] Senha), never shown or logged.
  const std::string& RemotePassword() const { return RemotePassword_; }

private:
  void EnsureSettingsFile();
  std::unique_ptr<qorvan::TQORVANQuery> MakeQuery(const std::string& name, bool readOnly);

  std::string ProgramFolder_;
  std::string RemotePassword_;
  std::unique_ptr<qorvan::TQORVANSession> Session1_;
  std::unique_ptr<qorvan::TQORVANDatabase> Database1_;
  std::unique_ptr<qorvan::TQORVANTable> T03_CONFIG_;
  std::unique_ptr<qorvan::TQORVANQuery> Query0_, Query1_, Query2_, QueryR_;
  std::unique_ptr<qorvan::TQORVANQuery> Lookups_[8];
  QPointer<QWidget> MainWindow_;
  QPointer<TAppForm> HeldForm_;
};

// The one data module (it must exist).
TDM& DM();
bool DMExists();

// "Ocorreu um erro no acesso ao banco de dados.\rMensagem original: " + the message: the text of a
// database failure caught by a form.
QString DatabaseAccessMessage(const std::exception& error);
// "Ocorreu um erro na consulta ao banco de dados.\rMensagem de erro original: " + the message: a
// failure of a list, look-up or note query.
QString DatabaseQueryMessage(const std::exception& error);

} // namespace quendor
