/*
 * Builds the description of a printed list of documents with their items, for purchase orders or
 * for requisitions, from one shared recipe. ListTexts supplies what differs: captions, column
 * names and pieces of SQL. DocumentList turns these into the search fields, the statement, the
 * page layout and the export columns, and returns the result without running a query. The pieces
 * depend on each other: the SQL joins up only in the order in which DocumentList adds the lines,
 * and the columns named in the layout must be among those the Select gives.
 */
#include "app/reports/document_lists.h"

namespace quendor {

namespace {

using platform::TTextAlignment;

// What the two lists do not share: names of tables and columns, and the texts.
struct TListTexts {
  // ListTexts fills these members by position, so a member added, removed or moved here needs the
  // same change in both of its lists. Many neighbours share a type, so a swap would compile
  // unnoticed.
  QString Caption;
  QString Title;
  QString NumberField;
  QString NumberCaption;
  QString CheckBoxCaption;
  QString NumberMissing;
  QString PeriodEmpty;
  std::vector<std::string> Select; // up to "... and"
  // One of ByNumber and ByPeriod completes the "and" that Select leaves open. NotConverted brings
  // its own leading "and", because it may be left out.
  std::string ByNumber;
  std::string ByPeriod;
  std::string NotConverted;
  std::string Order;
  std::string Number; // the document's number column
  std::string Date;   // its date column
  std::string Person; // the supplier's or employee's name
  const char* DocumentLabel;
  const char* PersonLabel;
  // One footer line per entry: two for purchase orders, one for requisitions.
  std::vector<std::string> Observations;
  const char* TotalLabel;
  std::string Qtd, Valor, Total; // the item's columns
  std::vector<platform::TExportColumn> Export;
};

// A kind other than PurchaseOrders falls through to the requisitions. In the Select lists,
// neighbouring literals without a comma between them form one entry, so the blank at the end of
// the first literal matters.
TListTexts ListTexts(TDocumentListKind kind) {
  if (kind == TDocumentListKind::PurchaseOrders)
    return {"Relação dos Pedidos de Compras",
            "Pedidos de Compras do Período de ",
            "frNumEntrada",
            " No. Pedido (opcional)   ",
            "Incluir pedidos já transformados em entradas",
            "Número do pedido de compra inexistente.",
            "Não existem pedidos para o período informado.",
            {"Select T17.*, T18.*, T08_Fornecedor , T04_NumOriginal, T04_CodBarra, T04_NomeMaterial, "
             "T04_Unidade, T04_NumMaterial",
             "From T17_ENT1 T17, T18_ENT2 T18, T04_MATE, T08_FORN",
             "Where T17_Exclusao is Null and T17_NumEntrada = T18_NumEntrada and",
             "T17_NumFornec = T08_NumFornec and T18_NumMaterial = T04_NumMaterial and"},
            "T17_NumEntrada = :P0",
            "T17_DataPedido >= :P0 and T17_DataPedido <= :P1",
            "and T17_Entrada <> True",
            "Order By T17_NumEntrada, T04_NomeMaterial",
            "T17_NumEntrada",
            "T17_DataPedido",
            "T08_Fornecedor",
            "Pedido:",
            "Fornecedor:",
            {"T17_OBS1", "T17_OBS2"},
            "Total da Pedido:",
            "T18_Qtd",
            "T18_Valor",
            "T18_Total",
            {{"T17_NumEntrada", "NUMPEDIDO"},
             {"T17_DataPedido", "DATAPEDIDO"},
             {"T08_Fornecedor", "FORNECEDOR"},
             {"T04_NomeMaterial", "NOMEMATERIAL"},
             {"T04_NumMaterial", "NUMMATERIAL"},
             {"T04_Unidade", "UNIDADE"},
             {"T18_Qtd", "QTD"},
             {"T18_Valor", "VALOR"},
             {"T18_Total", "TOTAL"},
             {"T17_Obs1", "OBS1"},
             {"T17_Obs2", "OBS2"}}};
  return {"Relação das Requisições",
          "Requisições do Período de ",
          "frNumSaida",
          " No. Requisição (opcional)   ",
          "Incluir requisições já transformados em saídas",
          "Número da requisição inexistente.",
          "Não existem requisições para o período informado.",
          {"Select T19.*, T20.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, T04_NomeMaterial, "
           "T04_Unidade, T04_NumMaterial",
           "From T19_SAI1 T19, T20_SAI2 T20, T04_MATE, T16_FUNC",
           "Where T19_Exclusao is Null and T19_NumSaida = T20_NumSaida and",
           "T19_NumFunc = T16_NumFunc and T20_NumMaterial = T04_NumMaterial and"},
          "T19_NumSaida = :P0",
          "T19_DataRequis >= :P0 and T19_DataRequis <= :P1",
          "and T19_Saida <> True",
          "Order By T19_NumSaida, T04_NomeMaterial",
          "T19_NumSaida",
          "T19_DataRequis",
          "T16_Funcionario",
          "Requisição:",
          "Funcionário:",
          {"T19_OBS1"},
          "Total da Requisição:",
          "T20_Qtd",
          "T20_Valor",
          "T20_Total",
          {{"T19_NumSaida", "NUMERO"},
           {"T19_DataRequis", "DATAREQUIS"},
           {"T04_NomeMaterial", "NOMEMATERIAL"},
           {"T04_NumMaterial", "NUMMATERIAL"},
           {"T04_Unidade", "UNIDADE"},
           {"T16_Funcionario", "FUNCIONARIO"},
           {"T20_Qtd", "QTD"},
           {"T20_Valor", "VALOR"},
           {"T20_Total", "TOTAL"}}};
}

} // namespace

TReportDescription DocumentList(TDocumentListKind kind) {
  // Not const, because the Select lines and the export columns are moved out below and must not be
  // read after that.
  TListTexts texts = ListTexts(kind);
  // The calls to Field, Sum and Width below address these columns by their index from 0 (3 is the
  // quantity, 5 the total), so a column inserted here shifts those numbers.
  const TColumns columns({{"Nome do Material", 40},
                          {"Número", 7, TTextAlignment::Right},
                          {"Unid.", 5},
                          {"Quantidade", 14, TTextAlignment::Right},
                          {"Unitário", 12, TTextAlignment::Right},
                          {"Total", 14, TTextAlignment::Right}});
  TReportDescription report;
  report.Caption = texts.Caption;
  report.Title = texts.Title;
  report.TitleWithPeriod = true;
  // The statement, the messages and the focus refer to these criteria by name. PeriodCriterion is
  // given no field names; the statement relies on its dates being frData1 and frData2.
  report.Criteria = {NumberCriterion(texts.NumberField, texts.NumberCaption, 0, 999999),
                     PeriodCriterion(30, " Ou no período de: "),
                     CheckBoxCriterion("CheckBox2", texts.CheckBoxCaption, false)};
  report.FirstFocus = texts.NumberField;
  for (std::string& line : texts.Select)
    report.Statement.push_back(Line(std::move(line)));
  // The number field decides between this line and the next, so P0 can stand for the number here
  // and for the first date there. With number 1234 entered the period is ignored; with no number
  // both end dates count as inside it.
  report.Statement.push_back(LineIf(texts.NumberField, texts.ByNumber).Bind("P0", texts.NumberField));
  report.Statement.push_back(
      LineUnless(texts.NumberField, texts.ByPeriod).Bind("P0", "frData1").Bind("P1", "frData2"));
  // This holds for a search by number too: a converted document is listed only with the box
  // ticked.
  report.Statement.push_back(LineUnless("CheckBox2", texts.NotConverted));
  // The document number comes first in the order because the report group breaks on it; a document
  // whose rows were scattered would print in several pieces.
  report.Statement.push_back(Line(texts.Order));
  report.NotFound = texts.PeriodEmpty;
  // With a number entered, this message takes the place of the one about the period.
  report.NotFoundWhen = {{texts.NumberField, texts.NumberMissing}};
  report.NotFoundFocus = texts.NumberField;

  TLayoutSpec& layout = report.Layout;
  TGroupSpec document;
  document.BreakField = texts.Number;
  document.Header.Height = 14;
  document.Header.Elements = {LabelAt(texts.DocumentLabel, 0, 1, 22).Bold(),
                              FieldAt(texts.Number, 23, 1, 14).Bold(),
                              LabelAt("Data:", 40, 1, 10),
                              FieldAt(texts.Date, 51, 1, 20),
                              LabelAt(texts.PersonLabel, 74, 1, 24),
                              FieldAt(texts.Person, 99, 1, 87),
                              columns.Heading(5.5),
                              columns.Dashes(9.5)};
  // `top` moves down one line per observation, and the totals and the band's height follow from
  // it. With two observations the total line stands at 0.5 + 2 * kLineHeight + 0.5, with one
  // observation a line higher.
  double top = 0.5;
  for (const std::string& observation : texts.Observations) {
    document.Footer.Elements.push_back(FieldAt(observation, 0, top, 186));
    top += kLineHeight;
  }
  document.Footer.Elements.push_back(LabelAt(texts.TotalLabel, 0, top + 0.5, columns.Width(0)));
  // Quantity and total are summed; the unit price in column 4 is not, as a sum of prices would
  // mean nothing.
  document.Footer.Elements.push_back(columns.Sum(3, texts.Qtd, top + 0.5).Quantity());
  document.Footer.Elements.push_back(columns.Sum(5, texts.Total, top + 0.5).Value());
  document.Footer.Height = top + 6;
  // The group is copied here, so its header and footer must be complete by now.
  layout.Groups = {document};
  layout.Detail.Height = kLineHeight;
  // The T04 columns serve both kinds, since both statements join T04_MATE; the item's own columns
  // come from the texts.
  layout.Detail.Elements = {columns.Field(0, "T04_NomeMaterial"),  columns.Field(1, "T04_NumMaterial"),
                            columns.Field(2, "T04_Unidade"),       columns.Field(3, texts.Qtd).Quantity(),
                            columns.Field(4, texts.Valor).Value(), columns.Field(5, texts.Total).Value()};
  layout.Summary.Height = 7;
  // The same sums as in the document's footer, but in the summary band, where they cover the whole
  // list.
  layout.Summary.Elements = {RuleAt(0.5), LabelAt("Total Geral:", 0, 1.5, columns.Width(0)),
                             columns.Sum(3, texts.Qtd, 1.5).Quantity(),
                             columns.Sum(5, texts.Total, 1.5).Value()};

  report.OffersExport = true;
  report.ExportColumns = std::move(texts.Export);
  return report;
}

} // namespace quendor
