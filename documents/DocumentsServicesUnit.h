#pragma once
// What the settings dialog asks of the documents: the print templates of a
// template family for its combos, and the template editor opened on an
// order of the family whose sample values the editor's preview prints.
//
// A family is a record kind with a transfer kind: the two overviews of a
// person (kind 4, transfer kinds 9 and 8) preview through the handover
// protocol with the sample person's keys; every other family previews a
// single receipt of the sample record.
//
// Rights: the editor checks the right to configure prints itself.

#include <cstdint>
#include <string>
#include <vector>

#include "documents/PrintTemplatesUnit.h"

class TPrintOrder;

// The templates of the family (names with record ids; one entry without a
// record when there is none).
std::vector<TTemplateListItem> listPrintTemplates(int32_t dsKind, int32_t transType);

// Fills order (fresh from its constructor) as the settings dialog prepares
// it for the template editor: the family's kinds, a preview sampler with the
// sample record, the sample person and the logged-in user, and the print
// handler the preview runs. False for a kind that is not a record class.
bool prepareTemplateFamilyOrder(TPrintOrder &order, int32_t dsKind, int32_t transType, int64_t samplePerson,
                                int64_t sampleRecord);

// Opens the template editor on a template of the family (0: a new one) with
// such an order and runs it; the editor's result (1 saved).
int editTemplateOfFamily(int32_t dsKind, int32_t transType, int64_t templateId, int64_t samplePerson,
                         int64_t sampleRecord, const std::string &title);
