/*
 * Builds the tree of functions that can be denied to a user, and reads and writes the denials as
 * rows of T02_ACES. BuildMenu makes the tree once, taking most captions from the main window's
 * actions, and DeniedFunctionsMenu hands it out. What links a menu entry to a stored row is the
 * caption text, not the action name, so a changed caption no longer equals the rows saved under
 * the old one. Loading and saving share the data module's Query0, and a save replaces all of the
 * user's rows inside one transaction.
 */
#include "app/core/denied_functions.h"

#include "app/core/data_module.h"
#include "app/core/main_actions.h"
#include "app/core/scratch_query.h"
#include "app/core/transaction_guard.h"

#include <stdexcept>
#include <string>

namespace quendor {

namespace {

// The caption of the main window's action `name`.
QString ActionCaption(const char* name) {
  // Searches the actions in turn; the name must match exactly, including case.
  for (const TMainAction& action : MainActions())
    if (std::string(action.Name) == name)
      return QString::fromUtf8(action.Caption);
  // A mistyped or removed action name ends here, the first time the menu is built, instead of
  // leaving an entry without a caption.
  throw std::logic_error(std::string("no main-window action ") + name);
}

// An area with its own caption and its functions, named by their actions.
TDeniedMenuItem Area(const char* caption, std::initializer_list<const char*> actions) {
  // Starts with no functions; they are added in the order given, which is the order within the
  // area.
  TDeniedMenuItem area{QString::fromUtf8(caption), {}};
  for (const char* action : actions)
    area.Items.push_back({ActionCaption(action), {}});
  return area;
}

// An area whose functions carry captions of their own.
TDeniedMenuItem AreaOfCaptions(const char* caption, std::initializer_list<const char*> captions) {
  // The captions are taken as written, with no look-up in MainActions, so a misspelt one raises no
  // error here, unlike a wrong action name in Area.
  TDeniedMenuItem area{QString::fromUtf8(caption), {}};
  for (const char* text : captions)
    area.Items.push_back({QString::fromUtf8(text), {}});
  return area;
}

// The order of the calls is the order of the areas in the editor. A marked area is stored by its
// caption too, so an area's caption must differ from those of the other areas and of the
// functions.
std::vector<TDeniedMenuItem> BuildMenu() {
  std::vector<TDeniedMenuItem> menu;
  menu.push_back(
      Area("- Cadastros Gerais",
           {"CAD_Grupos_Inc", "CAD_Grupos_Alt", "CAD_Grupos_Exc", "CAD_Material_Inc", "CAD_Material_Alt",
            "CAD_Material_Exc", "CAD_AumentaValorCusto", "CAD_Kit_Inc", "CAD_Kit_Alt", "CAD_Kit_Exc",
            "CAD_CentroCusto_Inc", "CAD_CentroCusto_Alt", "CAD_CentroCusto_Exc", "CAD_Fornecedor_Inc",
            "CAD_Fornecedor_Alt", "CAD_Fornecedor_Exc", "CAD_Funcionario_Inc", "CAD_Funcionario_Alt",
            "CAD_Funcionario_Exc"}));
  // SAI_SaidaPorKit_Inc is listed in this area only; the area of the issues holds its alteration
  // but not its inclusion.
  menu.push_back(Area("- Pedidos", {"PED_PedidoNumero_Inc", "PED_PedidoCodBarra_Inc",
                                    "PED_PedidoNumFabric_Inc", "PED_Pedido_Alt", "PED_Pedido_Exc",
                                    "PED_Pedido_Conv", "PED_Pedido_Desf", "SAI_SaidaPorKit_Inc"}));
  menu.push_back(Area("- Entradas", {"ENT_EntradaNumero_Inc", "ENT_EntradaCodBarra_Inc",
                                     "ENT_EntradaNumFabric_Inc", "ENT_Entrada_Alt", "ENT_Entrada_Exc"}));
  menu.push_back(
      Area("- Requisições", {"REQ_RequisNumero_Inc", "REQ_RequisCodBarra_Inc", "REQ_RequisNumFabric_Inc",
                             "REQ_RequisPorKit_Inc", "REQ_Requisicao_Alt", "REQ_RequisPorKit_Alt",
                             "REQ_Requisicao_Exc", "REQ_Requisicao_Conv", "REQ_Requisicao_Desf"}));
  // The kit issue alteration stands here too, so that it can be denied like the other issue screens.
  menu.push_back(Area("- Saídas", {"SAI_SaidaNumero_Inc", "SAI_SaidaCodBarras_Inc", "SAI_SaidaNumFabric_Inc",
                                   "SAI_Saida_Alt", "SAI_SaidaPorKit_Alt", "SAI_Saida_Exc"}));
  menu.push_back(AreaOfCaptions(
      "- Empréstimos",
      {"Inclusão de Empréstimos - Por Número", "Inclusão de Empréstimos - Por Cód. Barras",
       "Inclusão de Empréstimos - Por Num. Original", "Alteração de Empréstimos", "Exclusão de Empréstimos",
       "Inclusão de Empréstimos - Por Kit", "Alteração de Empréstimos - Por Kit", "Devolução dos Empréstimos",
       "Devolução dos Empréstimos - Por Kit"}));
  // A function at the top level, outside any area: its caption is the action's own and its Items
  // are empty, as with the functions inside the areas.
  menu.push_back({ActionCaption("SIS_Atualiza"), {}});
  menu.push_back(
      Area("- Relatórios Gerais",
           {"REL_Material", "REL_MaterialSimplificado", "REL_MaterialSimplificado2", "REL_RelacaoGrupos",
            "REL_RelacaoCC", "REL_EtiquetaCodBarras", "REL_ComposicaodoKit"}));
  // The supplier reports' area has a caption of its own: with the reorganisation's caption, marking a
  // supplier report would also deny the reorganisation.
  menu.push_back(Area("- Relatórios de Fornecedores",
                      {"REL_FornecedoresResumida", "REL_FornecedoresCompleta", "REL_FornecedoresEtiqueta"}));
  menu.push_back(Area("- Relatórios de Pedidos", {"REL_RelacaoPedidoCompra", "REL_PedidoCompra"}));
  menu.push_back(Area("- Relatórios das Entradas",
                      {"REL3_EntradasPeriodoData", "REL3_EntradasPeriodoMaterial", "REL3_EntradasGrupo",
                       "REL3_EntradasFornecedor", "REL3_EntradasDocumentoEntrada", "REL3_ResumoEntradas",
                       "REL3_RelacaoEntradas", "REL3_NotaEntrada"}));
  menu.push_back(Area("- Relatórios de Requisições",
                      {"REL_RelacaoRequisicao", "REL_NotaRequisicao", "REL_NotaRequisicaoKit"}));
  menu.push_back(Area("- Relatórios das Saídas",
                      {"REL4_SaidaPeriodoData", "REL4_SaidaPeriodoMaterial", "REL4_SaidasGrupo",
                       "REL4_SaidaCC", "REL4_SaidaFuncionario", "REL4_SaidaDocumentoSaida",
                       "REL4_ResumoSaidas", "REL4_NotaSaida", "REL4_SaidaPeriodoKit", "REL4_NotaSaidaKit"}));
  // These texts are data as well as display: the accent in "Kit´s" is part of the string, and an
  // apostrophe in its place would no longer equal rows already stored.
  menu.push_back(
      AreaOfCaptions("- Relatórios de Empréstimos",
                     {"Nota de Empréstimo", "Nota de Empréstimo por Kit", "Empréstimos no Período - Por Data",
                      "Empréstimos no Período - Por Material", "Empréstimos no Período - Por Grupo",
                      "Empréstimos no Período - Por Funcionário", "Empréstimos no Período - Resumo",
                      "Empréstimos no Período - Kit´s de Materiais"}));
  menu.push_back(
      Area("- Relatórios de Estoque", {"REL_EstoqueMinimo", "REL5_Movimentacao", "REL5_MovimentacaoGrupo",
                                       "REL5_CustoEstoque1", "REL5_CustoEstoque2"}));
  menu.push_back(Area("- Relatórios do Inventário", {"REL5_Inventario", "REL5_InventarioLocal"}));
  // The e-mail function of older releases has no action any more, so it has no entry either.
  menu.push_back(
      Area("- Ferramentas", {"FER_AlteraSenha", "FER_CadastroUsuario_Inc", "FER_CadastroUsuario_Alt",
                             "FER_CadastroUsuario_Exc", "FER_Backup", "FER_Restore", "FER_ExcluiTodosLctos",
                             "SIS_Configura", "SIS_Historico", "FER_Reordena", "SIS_Skin"}));
  return menu;
}

} // namespace

const std::vector<TDeniedMenuItem>& DeniedFunctionsMenu() {
  // Built on the first call, not at program start. If BuildMenu throws, the variable stays
  // uninitialised and the next call builds again.
  static const std::vector<TDeniedMenuItem> menu = BuildMenu();
  return menu;
}

// A user without rows gets an empty list, meaning nothing is denied. The statement has no Order
// By, so the texts come as the engine delivers them.
QStringList LoadDeniedFunctions(int user) {
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query, {"Select * From T02_ACES ", "Where ", "T02_NumUsuario = :P00"});
  Param(query, 0).SetAsInteger(user);
  query.Open();
  QStringList texts;
  // Only the caption is read; T02_Acesso is not looked at, so the mere presence of a row counts as
  // a denial.
  for (query.First(); !query.Eof(); query.Next())
    texts << QString::fromStdString(query.FieldByName("T02_Acao").AsString());
  query.Close();
  return texts;
}

// Deletes first and inserts afterwards, so rows left out of `captions` disappear. An empty list
// runs only the delete and leaves the user with nothing denied. With two captions for user 3 it
// runs one delete and two inserts, each (3, caption, "N"). A caption given twice is inserted
// twice.
void SaveDeniedFunctions(int user, const QStringList& captions) {
  // Must stand before the delete, so that the removal of the old rows and the new inserts belong
  // to the same transaction.
  TTransactionGuard guard(DM().Database1());
  qorvan::TQORVANQuery& query = DM().Query0();
  FillQuery(query, {"Delete From T02_ACES ", "Where ", "T02_NumUsuario = :P00"});
  Param(query, 0).SetAsInteger(user);
  query.ExecSQL();
  // The statement is set once and run again for each caption with new parameter values.
  // T02_NUMACESSO is not named, as the auto-increment column numbers the rows itself.
  FillQuery(query, {"Insert Into T02_ACES  (T02_NumUsuario ,     T02_Acao       ,     T02_Acesso      )  ",
                    "Values               ", "(:P00, :P01, :P02 )  "});
  for (const QString& caption : captions) {
    Param(query, 0).SetAsInteger(user);
    // Stored as UTF-8, the form in which LoadDeniedFunctions turns it back, so accented captions
    // compare equal after a round trip.
    Param(query, 1).SetAsString(caption.toStdString());
    Param(query, 2).SetAsString("N");
    query.ExecSQL();
  }
  // Reached only when every insert has succeeded; an exception from the engine leaves the function
  // before it.
  guard.Commit();
}

} // namespace quendor
