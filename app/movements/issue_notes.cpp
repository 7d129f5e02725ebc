#include "app/movements/issue_notes.h"

#include <memory>

namespace quendor {

TReportDescription T19NoteDescription(const TT19NoteSpec& spec) {
  TReportDescription note;
  note.Caption = spec.Caption;
  note.Statement = spec.Statement;
  note.NotFound = spec.NotFound;
  AddNoteNumber(note, spec.Number);
  // The document number of the rows just loaded, for the title.
  auto document = std::make_shared<QString>();
  if (spec.TitleWithDocument)
    note.Hooks.RowsLoaded = [document](TForm960& form) {
      const platform::TField* field = form.ClientDS1().FindField("T19_NF");
      *document = field == nullptr ? QString() : QString::fromStdString(field->AsString());
    };
  note.Hooks.Title = [document, prefix = spec.TitlePrefix, name = spec.Number.Field](TForm960& form) {
    QString title = prefix + NoteNumberText(form.Criteria().Integer(name));
    if (!document->trimmed().isEmpty())
      title += "    Doc. Saída: " + *document;
    return title;
  };
  note.Layout = NoteLayout(spec.Layout);
  return note;
}

void PrepareT19Note(TForm960& form, const TT19NoteSpec& spec, TNoteLookup lookup) {
  PrepareNotePage(form, NoteHeaderHeight(spec.Layout));
  BindNoteLookup(form, spec.Number.Field, std::move(lookup));
}

TNoteNumber IssueNoteNumber(const QString& missing) {
  return {"frNumSaida", " No. Saída ", "Consulta Saídas [F3]", missing};
}

TNoteNumber RequisitionNoteNumber(const QString& missing) {
  return {"frNumRequis", " No. Requisição ", "Consulta Requisições [F3]", missing};
}

TNoteLayoutSpec IssueNoteLayout(const std::string& heading, bool byKit) {
  TNoteLayoutSpec spec;
  spec.DateField = "T19_DATA";
  spec.HeaderLines = {{"Funcionário :", "T16_FUNCIONARIO"}, {"Centro Custo:", "T07_CENTROCUSTO"}};
  spec.Heading = heading;
  spec.NumberField = "T20_NUMMATERIAL";
  if (byKit) {
    spec.KitField = "T20_NumKit";
    spec.KitNameField = "T11_NOMEKIT";
  }
  spec.TotalLabel = "Total da Nota:";
  spec.ObservationFields = {"T19_OBS1", "T19_OBS2"};
  return spec;
}

} // namespace quendor
