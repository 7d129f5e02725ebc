/*
 * Describes the two printed loan notes as data: the number to enter, the statement, the layout and
 * the title. LoanNote assembles them, and both kinds take the same path, with the kit flag
 * choosing texts, joins and the group. The field named by LoanNoteNumber ties the parts together:
 * it feeds :P0 and is read again for the title.
 */
#include "app/movements/loan_note.h"
#include "app/movements/note_fonts.h"

namespace quendor {

namespace {

// The notes print in Courier New 10 pt, whose characters are this wide; the material's name is 9 pt.
constexpr double kChar = 10.0 * 0.6 * 25.4 / 72.0;

// The character columns of the heading: name (51), number (6), unit (5), quantity (12), return (10).
constexpr int kNumberColumn = 52;
// Each column starts one blank after the one before it ends: 52 + 6 + 1 = 59, then 59 + 5 + 1 = 65
// and 65 + 12 + 1 = 78. A changed width moves the columns after it, and the heading and dash
// strings in LoanLayout must be changed to match.
constexpr int kUnitColumn = 59;
constexpr int kQtdColumn = 65;
constexpr int kReturnColumn = 78;
// The kit note's items stand this many characters in from the kit's name.
constexpr int kKitIndent = 2;

TLayoutSpec LoanLayout(TLoanNoteKind kind) {
  const bool kit = kind == TLoanNoteKind::Kit;
  TLayoutSpec layout;
  layout.PageHeading = {
      Pt10(FieldAt("T21_DATA", 164.3, 1.0, 186 - 164.3)).Bold(),
      Pt10(LabelAt("Funcionário:", 0, 15.5, 12 * kChar)).Bold(),
      Pt10(FieldAt("T16_FUNCIONARIO", 13 * kChar, 15.5, 186 - 13 * kChar)).Bold(),
      Pt10(LabelAt(
          kit ? "Kit / Nome do Material                              Número Unid.  Quantidade  Devolução"
              : "Nome do Material                                    Número Unid.  Quantidade  Devolução",
          0, 20.0, 186)),
      Pt10(LabelAt("--------------------------------------------------- ------ ----- ------------ ----------",
                   0, 24.0, 186))};

  // The group breaks when T22_NumKIT changes, so it depends on the statement sorting by kit name
  // before material name.
  if (kit) {
    TGroupSpec group;
    group.BreakField = "T22_NumKIT";
    group.KeepTogether = true;
    group.Header.Height = 5.5;
    TElementSpec name = Pt10(FieldAt("T11_NOMEKIT", 0, 0.5, 51 * kChar)).Named("ppNomeKit").Bold();
    name.Font.Underline = true;
    group.Header.Elements = {name};
    layout.Groups = {group};
  }

  // The indent is added to the left edge and taken off the width, so the name ends at the same
  // place in both notes. With kChar about 2.117 mm, a kit item starts at 4.23 mm and is 107.95 -
  // 4.23 = 103.72 mm wide.
  const double indent = kit ? kKitIndent * kChar : 0;
  layout.Detail.Height = 4.5;
  layout.Detail.Elements = {
      FieldAt("T04_NOMEMATERIAL", indent, 0.3, (kNumberColumn - 1) * kChar - indent),
      Pt10(FieldAt("T22_NUMMATERIAL", kNumberColumn * kChar, 0.3, 6 * kChar)).Right(),
      Pt10(FieldAt("T04_UNIDADE", kUnitColumn * kChar, 0.3, 5 * kChar)),
      Pt10(FieldAt("T22_QTD", kQtdColumn * kChar, 0.3, 12 * kChar)).Named("ppQtd").Right().Quantity(),
      Pt10(FieldAt("T22_DEVOLUCAO", kReturnColumn * kChar, 0.3, 10 * kChar))};

  layout.Summary.Height = 10.0;
  layout.Summary.Elements = {BoldItalic(Pt10(FieldAt("T21_OBS1", 0, 1.0, 186))),
                             BoldItalic(Pt10(FieldAt("T21_OBS2", 0, 5.0, 186)))};
  return layout;
}

} // namespace

// The two descriptions are static, so the returned reference stays valid after the call. They
// share the field name and differ in the message for a missing number.
const TNoteNumber& LoanNoteNumber(TLoanNoteKind kind) {
  static const TNoteNumber single{"frNumEmprest", " No. Empréstimo ", "Consulta Empréstimos [F3]",
                                  "O número do empréstimo deve ser informado."};
  static const TNoteNumber kit{"frNumEmprest", " No. Empréstimo ", "Consulta Empréstimos [F3]",
                               "O número do empréstimo por kit deve ser informado."};
  return kind == TLoanNoteKind::Single ? single : kit;
}

TReportDescription LoanNote(TLoanNoteKind kind) {
  const bool kit = kind == TLoanNoteKind::Kit;
  const QString field = LoanNoteNumber(kind).Field;
  TReportDescription report;
  report.Caption = kit ? "Emissão da Nota de Empréstimo por Kit" : "Emissão da Nota de Empréstimos";
  AddNoteNumber(report, LoanNoteNumber(kind));
  // The joins are inner, so a loan with no item of the wanted kind gives no row at all. T22_NumKit
  // = 0 picks the items lent by themselves; the kit statement instead needs a matching row in
  // T11_KIT1.
  report.Statement = {
      kit ? Line("Select T21.*, T22.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, T04_NomeMaterial, "
                 "T04_Unidade, T11_NomeKit From T21_EMP1 T21, T22_EMP2 T22, T04_MATE, T16_FUNC, T11_KIT1 "
                 "Where "
                 "T21_Exclusao is Null and T21_NumEmprest = T22_NumEmprest and T21_NumFunc = T16_NumFunc and "
                 "T22_NumMaterial = T04_NumMaterial and T22_NumKit = T11_NumKit and T21_NumEmprest = :P0 "
                 "Order "
                 "By T11_NomeKit, T04_NomeMaterial")
          : Line("Select T21.*, T22.*, T16_Funcionario, T04_NumOriginal, T04_CodBarra, T04_NomeMaterial, "
                 "T04_Unidade From T21_EMP1 T21, T22_EMP2 T22, T04_MATE T04, T16_FUNC T16 Where T21_Exclusao "
                 "is "
                 "Null and T21_NumEmprest = T22_NumEmprest and T21_NumFunc = T16_NumFunc and T22_NumMaterial "
                 "= "
                 "T04_NumMaterial and T22_NumKit = 0 and T21_NumEmprest = :P0 Order By T04_NomeMaterial")};
  report.Statement.back().Bind("P0", field);
  report.NotFound = kit ? "Número do empréstimo por kit inexistente." : "Número do empréstimo inexistente.";
  report.Layout = LoanLayout(kind);
  const QString prefix = kit ? "Empréstimo por Kit " : "Empréstimo : ";
  // The hook runs after this function has returned, so it holds its own copies of the prefix and
  // the field name; capturing them by reference would leave it with dead locals.
  report.Hooks.Title = [prefix, field](TForm960& form) {
    return prefix + NoteNumberText(form.Criteria().Integer(field));
  };
  return report;
}

} // namespace quendor
