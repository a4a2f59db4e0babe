/*
 * Hands the documents' functions to the handover and the settings dialog through global pointers
 * and callbacks. Both entry points install the windows first and the services second;
 * installDocuments binds one given form, installDocumentsForProgram passes a function that is
 * asked for the form later.
 */
#include "documents/ui/DocumentsServicesUi.h"

#include "documents/DocumentsServicesUnit.h"
#include "documents/PrintSelectEinzelquittungUnit.h"
#include "documents/ui/DocumentsShellUi.h"
#include "handover/ReceiptServices.h"
#include "base/LngUnit.h"
#include "shell/SettingsUnit.h"
#include "shell/UnitVT100Win.h"
#include "shell/ui/Unit1.h"

namespace {

void listTemplatesForCombo(int32_t dsKind, int32_t transType, TListEntries &out) {
  out.clear();
  for (const TTemplateListItem &item : listPrintTemplates(dsKind, transType)) out.push_back({item.name, item.id});
}

// Switching off clears the same three entries that switching on fills, so none is left behind.
void installServices(bool on) {
  if (!on) {
    receiptServices = nullptr;
    printTemplateLister = nullptr;
    settingsWindows.editTemplate = nullptr;
    return;
  }
  installDocumentsReceiptServices();
  printTemplateLister = listTemplatesForCombo;
  settingsWindows.editTemplate = [](const TTemplateFamily &family, int64_t templateId, int64_t samplePerson,
                                    int64_t sampleRecord) {
    // The caption is translated at each call, not once at installation.
    editTemplateOfFamily(family.datasetKind, family.templateType, templateId, samplePerson, sampleRecord,
                         translateText(family.caption, lngGerman).text);
  };
}

TContentForm *programMainForm() { return vaultraForm.data(); }

}  // namespace

void installDocuments(TContentForm *mainForm) {
  installDocumentWindows(mainForm);
  installServices(mainForm != nullptr);
}

void installDocumentsForProgram() {
  installDocumentWindowsOn(programMainForm);
  installServices(true);
}
