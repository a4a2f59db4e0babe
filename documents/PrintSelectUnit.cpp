/*
 * Keeps the state behind the print window and turns it into a filled print order. The frame holds
 * a plain pointer to the caller's order: choosing a template writes into order->templ at once,
 * while the file type, the chosen option and the column flags wait for copyChoicesToOrder.
 * closeQuery makes that copy and decides whether the window may close, so a caller reads the order
 * after the run. printListTable takes a list along the whole path, from the rights check through
 * the window to the finished PDF.
 */
#include "documents/PrintSelectUnit.h"

#include "base/LngUnit.h"
#include "base/PgmSetUnit.h"
#include "base/TableUnit.h"
#include "base/UiHooks.h"
#include "data/UserAuthUnit.h"
#include "documents/AfterPDFFrameUnit.h"
#include "documents/DocumentsShellUnit.h"
#include "documents/HtmlEditorFrameUnit.h"
#include "documents/OutputQuittungUnit.h"
#include "documents/SignPadUnit.h"
#include "documents/WordDocOLEUnit.h"

void TPrintSelectFrame::clearWhatOptions() { whatOptions.clear(); }

// The options work like radio buttons: a new checked one first unchecks the others, so the last
// one added as checked wins. Tag 3 of an option that shows fields is stored as 1027, and
// checkedWhat gets the 3 back from the low byte.
void TPrintSelectFrame::addWhatOption(const std::string &caption, int32_t tag, bool enabled, bool showsFields,
                                      bool checked) {
  TWhatOption option;
  option.caption = caption;
  option.tag = (tag & 0xFF) + (showsFields ? showsFieldsFlag : 0);
  option.enabled = enabled;
  option.checked = checked;
  if (checked)
    for (TWhatOption &o : whatOptions) o.checked = false;
  whatOptions.push_back(option);
  // While columns is still null the field list stays hidden; setColumns then settles its
  // visibility from the checked option.
  if (checked) fieldsVisible = (option.tag & showsFieldsFlag) != 0 && columns;
}

void TPrintSelectFrame::setColumns(TTableCols *newColumns) {
  // An empty column list counts as none, so the other methods need only test the pointer.
  columns = newColumns && newColumns->count() > 0 ? newColumns : nullptr;
  fieldChecked.clear();
  if (!columns) {
    fieldsVisible = false;
    return;
  }
  // fieldChecked runs parallel to the columns by index. A null column still gets an entry (false),
  // so the positions keep matching.
  for (int32_t i = 0; i < columns->count(); ++i) {
    const TTableCol *col = columns->col(i);
    fieldChecked.push_back(col && !col->hidden);
  }
  fieldsVisible = true;
  // An option that does not show fields hides the list again.
  for (const TWhatOption &o : whatOptions)
    if (o.checked && !(o.tag & showsFieldsFlag)) fieldsVisible = false;
}

void TPrintSelectFrame::fillTemplateCombo(int64_t selectedTemplateId) {
  templates = order ? listTemplates(order->dsKind, order->transType) : std::vector<TTemplateListItem>();
  // The chosen template, else the first entry (which may be the "no
  // template" entry).
  templateIndex = templates.empty() ? -1 : 0;
  // An id that is not listed leaves the index at the first entry.
  for (size_t i = 0; i < templates.size(); ++i)
    if (templates[i].id != 0 && templates[i].id == selectedTemplateId) templateIndex = static_cast<int32_t>(i);
}

void TPrintSelectFrame::finishLayout() {
  if (!isSignaturePadInstalled()) signPadChecked = false;
  // Reads dsKind and transType from the order and the combo's index, so these have to be set
  // before finishLayout is called.
  templateComboSelect();
}

void TPrintSelectFrame::pdfRadioChange() {
  templateComboEnabled = pdfChecked;
  templateEdBtnEnabled = pdfChecked && templateEdBtnEnabled;
  landscapeEnabled = pdfChecked;
}

void TPrintSelectFrame::checkWhatOption(int32_t index) {
  // An index outside the options keeps the present choice instead of unchecking everything.
  if (index < 0 || index >= static_cast<int32_t>(whatOptions.size())) return;
  for (size_t i = 0; i < whatOptions.size(); ++i) whatOptions[i].checked = static_cast<int32_t>(i) == index;
  const bool shows = (whatOptions[size_t(index)].tag & showsFieldsFlag) != 0;
  if (shows != fieldsVisible) fieldsVisible = shows && columns;
}

int64_t TPrintSelectFrame::selectedTemplateId() const {
  if (templateIndex < 0 || templateIndex >= static_cast<int32_t>(templates.size())) return 0;
  return templates[size_t(templateIndex)].id;
}

void TPrintSelectFrame::templateComboSelect() {
  if (!order) return;
  const int64_t id = selectedTemplateId();
  // Both branches end in prepareTemplateSolution, so solveTemplate below starts from the values of
  // the present choice and not from those of the template chosen before.
  if (id > 0) {
    loadTemplateChoice(order->templ, id);
  } else {
    clearTemplateChoice(order->templ.ds, order->dsKind, order->transType);
    prepareTemplateSolution(order->templ);
  }
  // Word's availability is known at once (the documents are filled without
  // Word), so the window needs no waiting state here.
  windowEnabled = false;
  solveTemplate(order->templ, isWordAvailable(), true, true, true);
  windowEnabled = true;
}

void TPrintSelectFrame::templateEdBtnClick() {
  if (!order || userAuth->isForbidden(rightConfigurePrints)) return;
  templateEdBtnEnabled = false;
  copyChoicesToOrder();
  windowVisible = false;
  // Whatever the editor's result, the list is read again: the editor may
  // have deleted the chosen template (it then cleared the order's choice),
  // and a deleted one must not stay on offer.
  runTemplateEditor(selectedTemplateId(), order, std::string());
  // The id comes from the order, not from the old combo index, which may stand for another entry
  // in the new list.
  fillTemplateCombo(order->templ.ds.id);
  templateComboSelect();
  templateEdBtnEnabled = true;
  windowVisible = true;
}

int32_t TPrintSelectFrame::checkedWhat() const {
  for (const TWhatOption &o : whatOptions)
    if (o.checked) return o.tag & 0xFF;
  return 0;
}

void TPrintSelectFrame::copyChoicesToOrder() {
  if (!order) return;
  order->what = static_cast<uint8_t>(checkedWhat());
  order->landscape = landscapeChecked;
  // The spreadsheet wins over Word, and PDF is what remains. That is why preselectListExport need
  // not clear wordChecked.
  order->fileType = excelChecked ? ftSpreadsheet : wordChecked ? ftWord : ftPdf;
  // The pad boxes can still be checked while another file type is chosen, so they count for PDF
  // only.
  order->signWithPad = order->fileType == ftPdf && signPadChecked;
  order->signAutostart = order->fileType == ftPdf && signAutostartChecked;
  // Writes straight into the caller's columns, but only while the field list is shown; otherwise
  // their hidden flags stay as they were.
  if (fieldsVisible && columns) {
    for (int32_t i = 0; i < columns->count() && i < static_cast<int32_t>(fieldChecked.size()); ++i)
      if (TTableCol *col = columns->col(i)) col->hidden = !fieldChecked[size_t(i)];
  }
}

void TPrintSelectFrame::preselectListExport() {
  excelChecked = true;
  pdfChecked = false;
  if (order) order->exportFolder = getPgmSet().dataFolder;
}

bool TPrintSelectFrame::closeQuery(int modalResult) {
  // The copy comes first because the checks below read fileType. It is also made when the window
  // is cancelled.
  copyChoicesToOrder();
  if (!order || (modalResult != mrOk && modalResult != mrYes)) return true;
  // Removes the name left by an earlier confirmation, so exportFile is filled only when a
  // spreadsheet is confirmed now.
  order->exportFile.clear();
  if (order->fileType == ftWord && !order->templ.useWord) {
    uiHooks().showMessage(TMsgKind::Error, "", getPhraseByIDCR(282));
    return false;
  }
  if (order->fileType == ftSpreadsheet) {
    std::string file = order->baseName;
    // The folder is put only before a bare name and joined without a separator, so it has to end
    // in a slash: "/data/" and "Keys" give "/data/Keys".
    if (!order->exportFolder.empty() && file.find('/') == std::string::npos) file = order->exportFolder + file;
    if (!documentsShell().exportSaveDialog(file) || file.empty()) return false;
    order->exportFile = file;
  }
  return true;
}

std::unique_ptr<TPrintSelectFrame> createPrintSelectWindow(TPrintOrder *order, bool allowSignPad) {
  if (!documentsShell().haveWindows()) return nullptr;
  // The frame only references the order, which therefore has to outlive it.
  auto frame = std::make_unique<TPrintSelectFrame>(order);
  if (!allowSignPad || !documentsShell().signaturePadEnabled()) frame->signPadChecked = false;
  return frame;
}

int runPrintSelectWindow(TPrintSelectFrame &frame) { return documentsShell().runPrintSelect(frame); }

void printListTable(TTable *table) {
  if (!table || userAuth->isForbidden(rightPrintAndExport)) return;
  TPrintOrder order;
  order.guid = newGuid();
  auto frame = createPrintSelectWindow(&order, false);
  if (!frame) return;
  // Has to be set before finishLayout, which passes it to clearTemplateChoice. The template list
  // is not filled here, so selectedTemplateId gives 0 and the order goes on without a template
  // record.
  order.transType = ttList;
  frame->clearWhatOptions();
  frame->pdfChecked = true;
  frame->excelEnabled = false;
  frame->landscapeChecked = true;
  frame->templateEdBtnEnabled = false;
  if (TTableRow *header = table->firstHeaderRow()) header->copyCaptionsTo(table->cols.get());
  frame->setColumns(table->cols.get());
  frame->finishLayout();
  if (runPrintSelectWindow(*frame) != mrOk) return;
  uiHooks().beginWait(order.exportFile.empty() ? "Ausdruck läuft ..." : "Export läuft ...", false);
  std::string html;
  // The page is built after the window has closed, when the columns carry the hidden flags the
  // user chose.
  table->toHtmlPage(html, table->title);
  bool ok = false;
  if (!html.empty()) {
    TResultRec result;
    ok = renderPrintOrderToPdf(result, html, &order) == rOk;
  }
  uiHooks().endWait();
  if (ok) {
    afterOutput(&order);
    showAfterPdfFrame(&order);
  }
}
