#include "app/core/data_module.h"

#include "app/core/scratch_query.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <stdexcept>

namespace quendor {

namespace {

TDM* Instance = nullptr;

// A look-up query: its component name, the key that fills it and its statement.
struct TLookupStatement {
  const char* Name;
  const char* Key;
  const char* Statement;
};

// In the order of Lookups_.
const TLookupStatement kLookups[8] = {
    {"LookupGrupo_Inc", "IncluiGrupo",
     "Select T06_NomeGrupo, T06_NumGrupo From T06_GRUP Where T06_Exclusao is Null and "
     "T06_Desativado = False Order By T06_NomeGrupo"},
    {"LookupGrupo_Alt", "AlteraGrupo",
     "Select T06_NomeGrupo, T06_NumGrupo From T06_GRUP Where T06_Exclusao is Null Order By "
     "T06_NomeGrupo"},
    {"LookUpFunc_Inc", "IncluiFuncionario",
     "Select T16_Funcionario, T16_NumFunc, T16_Desativado From T16_FUNC Where "
     "T16_Exclusao is Null and T16_Desativado = False Order By T16_Funcionario"},
    {"LookUpFunc_Alt", "AlteraFuncionario",
     "Select T16_Funcionario, T16_NumFunc, T16_Desativado From T16_FUNC Where "
     "T16_Exclusao is Null Order By T16_Funcionario"},
    {"LookupFornec_Inc", "IncluiFornec",
     "Select T08_Fornecedor, T08_NumFornec, T08_Desativado From T08_FORN Where T08_Exclusao "
     "is Null and T08_Desativado = False Order By T08_Fornecedor"},
    {"LookupFornec_Alt", "AlteraFornec",
     "Select T08_Fornecedor, T08_NumFornec, T08_Desativado From T08_FORN Where T08_Exclusao "
     "is Null Order By T08_Fornecedor"},
    {"LookupCC_Inc", "IncluiCC",
     "Select T07_CentroCusto, T07_NumCC, T07_Desativado From T07_CC Where T07_Exclusao is Null "
     "and T07_Desativado = False Order By T07_CentroCusto"},
    {"LookupCC_Alt", "AlteraCC",
     "Select T07_CentroCusto, T07_NumCC, T07_Desativado From T07_CC Where T07_Exclusao is Null "
     "Order By T07_CentroCusto"},
};

// The remote encryption password's value when Quendor9.ini names none.
constexpr const char* kDefaultRemotePassword = "mirkandules";

} // namespace

TDM& DM() {
  if (Instance == nullptr)
    throw std::logic_error("the data module does not exist");
  return *Instance;
}

bool DMExists() {
  return Instance != nullptr;
}

QString DatabaseAccessMessage(const std::exception& error) {
  return QString::fromUtf8("Ocorreu um erro no acesso ao banco de dados.\rMensagem original: ") +
         QString::fromUtf8(error.what());
}

QString DatabaseQueryMessage(const std::exception& error) {
  return QString::fromUtf8("Ocorreu um erro na consulta ao banco de dados.\rMensagem de erro original: ") +
         QString::fromUtf8(error.what());
}

TDM::TDM(const std::string& dataFolder) {
  if (Instance != nullptr)
    throw std::logic_error("a second data module");
  SetName("DM");
  ProgramFolder_ = QDir::cleanPath(QString::fromStdString(dataFolder)).toStdString();
  if (ProgramFolder_.empty() || ProgramFolder_.back() != '/')
    ProgramFolder_ += '/';
  EnsureSettingsFile();

  Session1_ = std::make_unique<qorvan::TQORVANSession>(this);
  Session1_->SetName("Session1");
  Session1_->SetSessionName("Session1_1");
  Session1_->SetForceBufferFlush(true);

  Database1_ = std::make_unique<qorvan::TQORVANDatabase>(this);
  Database1_->SetName("Database1");
  Database1_->SetSessionName("Session1_1");
  Database1_->SetDatabaseName("Database1");

  T03_CONFIG_ = std::make_unique<qorvan::TQORVANTable>(this);
  T03_CONFIG_->SetName("T03_CONFIG");
  T03_CONFIG_->SetSessionName("Session1_1");
  T03_CONFIG_->SetDatabaseName("Database1");
  T03_CONFIG_->SetTableName("T03_CONF");

  Query0_ = MakeQuery("Query0", false);
  Query1_ = MakeQuery("Query1", false);
  Query2_ = MakeQuery("Query2", false);
  QueryR_ = MakeQuery("QueryR", true);
  for (int i = 0; i < 8; ++i)
    Lookups_[i] = MakeQuery(kLookups[i].Name, true);

  QSettings settings(SettingsFile(), QSettings::IniFormat);
  RemotePassword_ =
      settings.value("Remoto/Senha", QString::fromLatin1(kDefaultRemotePassword)).toString().toStdString();
  Instance = this;
}

TDM::~TDM() {
  // Datasets first, then the database, then the session: each goes while what it names still exists.
  try {
    for (auto& lookup : Lookups_)
      lookup.reset();
    Query0_.reset();
    Query1_.reset();
    Query2_.reset();
    QueryR_.reset();
    T03_CONFIG_.reset();
    Database1_.reset();
    Session1_.reset();
  } catch (...) {
  }
  Instance = nullptr;
}

std::unique_ptr<qorvan::TQORVANQuery> TDM::MakeQuery(const std::string& name, bool readOnly) {
  auto query = std::make_unique<qorvan::TQORVANQuery>(this);
  query->SetName(name);
  query->SetSessionName("Session1_1");
  query->SetDatabaseName("Database1");
  if (readOnly)
    query->SetReadOnly(true);
  return query;
}

QString TDM::SettingsFile() const {
  return ProgramFolderQ() + "Quendor9.ini";
}

void TDM::EnsureSettingsFile() {
  if (QFileInfo::exists(SettingsFile()))
    return;
  QSettings settings(SettingsFile(), QSettings::IniFormat);
  settings.setValue("INDICE/Local", 9);
  settings.sync();
}

void TDM::OpenDataFolder() {
  Database1_->Close();
  Database1_->SetDirectory(ProgramFolder_);
  Session1_->Close();
  Session1_->SetAutoSessionName(true);
  Session1_->Open();
  // Automatic naming may give the session another number than its design name: the datasets follow.
  const std::string name = Session1_->SessionName();
  Database1_->SetSessionName(name);
  T03_CONFIG_->SetSessionName(name);
  for (auto* query : {Query0_.get(), Query1_.get(), Query2_.get(), QueryR_.get()})
    query->SetSessionName(name);
  for (auto& lookup : Lookups_)
    lookup->SetSessionName(name);
  Database1_->Open();
}

int TDM::MyMessage(const QString& message, const QString& buttons, platform::TDialogType type,
                   QWidget* form) {
  QPointer<TAppForm> caller = qobject_cast<TAppForm*>(form);
  std::function<void()> handler;
  if (caller) {
    handler = std::move(caller->OnActivate);
    caller->OnActivate = nullptr;
  }
  int result = platform::kResultOK;
  try {
    QWidget* over = MainWindow_ ? MainWindow_.data() : form;
    // A modal dialog in front of the main window is the box's owner, so the box stays above it.
    if (QWidget* modal = QApplication::activeModalWidget())
      over = modal;
    result = platform::MessageDialog(over, message, buttons, type);
  } catch (...) {
    if (caller)
      caller->OnActivate = std::move(handler);
    throw;
  }
  if (form != nullptr)
    form->setWindowOpacity(1.0);
  if (caller) {
    caller->OnActivate = std::move(handler);
    HoldActivation(caller);
  }
  return result;
}

// The activation that follows a modal window reaches the main window after the window is gone, when
// the window system gives the focus back: however long that takes on a busy machine, it is the one
// held. A main window that is already active again has no activation coming, so nothing is held
// that a later tab switch or return to the program would lose.
void TDM::HoldActivation(TAppForm* form) {
  if (form == nullptr || form->window()->isActiveWindow()) {
    HeldForm_.clear();
    return;
  }
  HeldForm_ = form;
}

bool TDM::TakeHeldActivation(TAppForm* form) {
  if (HeldForm_.isNull())
    return false;
  const bool held = HeldForm_.data() == form;
  HeldForm_.clear();
  return held;
}

void TDM::PreencheDBlookup(const std::string& key) {
  for (int i = 0; i < 8; ++i) {
    if (key != kLookups[i].Key)
      continue;
    qorvan::TQORVANQuery& query = *Lookups_[i];
    if (query.Active()) {
      query.Close();
      query.Open();
    } else {
      FillQuery(query, {kLookups[i].Statement});
      query.Open();
    }
    return;
  }
}

} // namespace quendor
